// The history window (Ctrl+H): the visited pages, newest first, searched by
// title or address; a click opens one in a new tab; an entry or a whole day
// can be deleted.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

void open_history_window(Program& p);
void on_history_window_created(Program& p);
void refresh_history_window(Program& p);
void on_history_window_clicked(Program& p, uint32_t control);
void on_history_window_mouse_down(Program& p, uint32_t control);
void on_history_search_char(Program& p, int32_t code);

// The local day that holds the moment, as [from, to) in milliseconds since the epoch.
void local_day_bounds(int64_t ms, int64_t& from, int64_t& to);
// "12-16 14:05": the moment in local time.
std::string local_time_text(int64_t ms);

}  // namespace tavrel
