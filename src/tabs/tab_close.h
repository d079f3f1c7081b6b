// Closing that asks the page first. Every way of closing a tab and the exit
// button ask the tab's page (its "leave this page?" question) before the
// close routines of the tab table run; a page without a question closes at
// once. A page cannot keep itself open: closing the same tab again while its
// question shows closes it without asking.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

enum class CloseWay : int32_t {
    None = 0,
    Tab = 1,      // close_tab: a tab's close button, the strip's own close
    Discard = 2,  // discard_tab: the title bar's close-current button
    Exit = 3,     // the exit button
};

// Closes the tab at the 0-based strip position the way given, once its page agrees.
void request_tab_close(Program& p, int32_t position, CloseWay way);
// Ends the program once every page agrees; a second call while a page asks ends it at once.
void request_exit(Program& p);
// A page's answer to the question (the sender is its web view).
void on_close_answered(Program& p, bool leave);

}  // namespace tavrel
