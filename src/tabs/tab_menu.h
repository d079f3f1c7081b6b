// The menu of a tab's header (a right-click): reload, duplicate, pin, mute,
// close, close the others, close those to the right, reopen the last closed.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

// A right-click on the header at position (0-based): its menu shows.
void on_tab_menu_requested(Program& p, int32_t position);
// The user's pick from a menu; false when the pick is not the tab menu's.
bool on_tab_menu_chosen(Program& p, int32_t id);

}  // namespace tavrel
