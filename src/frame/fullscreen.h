// The window over the whole screen with the page on show alone in it: the
// user's F11 and a page's element fullscreen. The title bar, toolbar, tab
// strip and frame step aside (the runtime hides them for the window's
// Fullscreen); leaving puts back the window's place, size and maximised
// state exactly as they were.
#pragma once

#include "platform/types.h"

namespace tavrel {

struct Program;

// F11: in, or out (a page in fullscreen leaves it too).
void toggle_fullscreen(Program& p);
// Out of fullscreen, however it came; nothing when not in it.
void leave_fullscreen(Program& p);
// Esc: out of fullscreen if in it; false when there was nothing to leave.
bool leave_fullscreen_on_escape(Program& p);
// The sender's page entered (true) or left (false) its element fullscreen;
// input and click_age_ms as PageFullscreen carries them. An entry the user
// did not ask for (see page_may_enter) is refused.
void on_page_fullscreen(Program& p, bool entered, int32_t input = PageInput::Unknown, int32_t click_age_ms = -1);
// Wired to Program::tab_on_show_changed: a page in fullscreen that is no
// longer the one on show (another tab chosen, its tab closed) leaves it.
void fullscreen_follows_tab(Program& p);

}  // namespace tavrel
