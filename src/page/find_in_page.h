// Find in page: the strip between the toolbar and the tab strip, its text,
// the match count ("3/17") and the steps through the matches of the tab on
// show. The engine highlights the matches and goes round past either end.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

// The strip's row height while it shows (0 while hidden): the layout
// lowers the tab strip by it.
int32_t find_strip_height(const Program& p);
// Lays the strip's controls out in its row, from left to right.
void place_find_strip(Program& p, int32_t left, int32_t top, int32_t width);

// Ctrl+F: the strip shows, its box takes the focus with its text selected,
// and a text already there is looked for in the tab on show.
void open_find(Program& p);
// Esc, the close button: the strip goes, the highlights with it; the match
// last found stays selected in the page, which takes the focus.
void close_find(Program& p);
// F3 / Enter (1), Shift+F3 / Shift+Enter (-1): the next or previous match.
// Without a text yet, the strip opens for one.
void find_step(Program& p, int32_t direction);
// Esc in the page: the strip closes if it shows. False when it did not show.
bool close_find_if_shown(Program& p);

// The text "i/n" the strip shows: "" before anything is looked for,
// "无匹配" when nothing matches.
std::string find_count_text(const Program& p);

// Events.
void on_find_box_key(Program& p, int32_t key, int32_t modifiers);
void on_find_box_char(Program& p);
void on_find_timer_tick(Program& p);
void on_find_matches(Program& p, int32_t count);
// The tab on show changed: the search moves to it.
void find_follow_tab(Program& p);

}  // namespace tavrel
