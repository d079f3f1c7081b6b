// The requests the content filters stopped on each tab's page: kept in the
// tab's record, said on the status strip when the page on show has loaded,
// and in the page info's blocking row.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavrel {

struct Program;

// The sender's page has stopped this many requests so far.
void on_requests_blocked(Program& p, int32_t count);
// The sender's view committed a new page: its count starts again.
void on_blocked_requests_page_committed(Program& p);
// The load of the tab on show just ended: says its count on the strip and
// returns true, or returns false when there is nothing to say.
bool say_blocked_requests_at_load_end(Program& p);
// Another tab came on show: a count on the strip becomes that tab's, or goes.
void blocked_count_follows_tab(Program& p);
// What the view's page has stopped so far (0 for a view of no tab).
int32_t blocked_requests_of_view(Program& p, ControlRef view);
// The strip's words for a count.
std::string blocked_requests_text(int32_t count);

}  // namespace tavrel
