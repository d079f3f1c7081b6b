// The small window along the bottom of the page that fades the status text
// in and out.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

void on_status_window_created(Program& p);
void place_status_window(Program& p);
void set_status_opacity(Program& p, int32_t alpha);
void start_fade_in(Program& p);
void start_fade_out(Program& p);
void on_fade_timer_tick(Program& p);
void on_status_text_change(Program& p, const std::string& text);
// Shows a message of the browser's own in the status window (not page text:
// shown as given).
void show_status_notice(Program& p, const std::string& text);
// Full strength (opaque) for a message that must be seen at a glance; the
// strip's usual, lighter top otherwise. A strip on show takes it at once.
void set_status_strength(Program& p, bool full);
// A page's popups were blocked: said whichever tab the page is in, since the
// one popup let through has usually become the tab on show.
void on_popups_blocked(Program& p, int32_t count);

}  // namespace tavrel
