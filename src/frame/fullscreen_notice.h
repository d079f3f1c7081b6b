// The notice that comes with every entry into fullscreen: whose page now
// covers the screen, and how to leave. A page in fullscreen can draw a
// whole fake browser; this small window of the browser's own, over it for a
// few seconds, is what tells the two apart.
#pragma once

#include <string>

namespace tavrel {

struct Program;

// Shows the notice at the top of the screen for the page of this host ("":
// a page without one), from now on for a few seconds.
void show_fullscreen_notice(Program& p, const std::string& host);
void hide_fullscreen_notice(Program& p);
void on_fullscreen_notice_created(Program& p);
void on_fullscreen_notice_timer(Program& p);

}  // namespace tavrel
