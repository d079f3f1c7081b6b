// The window's session: its tabs saved as they change, brought back at the
// next start, and the recently closed tabs.
#pragma once

#include <string>

#include "base/program.h"

namespace tavrel {

// Where the "restore the last tabs after a clean exit" choice is stored
// ("0": start with the home page; anything else: restore).
constexpr const char* kRestoreSessionKey = "kst\\restoresession\\";

// Picks the session this window takes over and opens the first tab(s):
// - without an address, the newest session no running instance holds that
//   did not end cleanly is restored; failing that the newest that did, if
//   the stored choice says so (its closed tabs come along either way);
// - with an address, a new session: one not yet restored stays for the
//   next start without an address.
// Replaces open_first_tab at start-up.
void start_session(Program& p, const std::string& address);

// Hands the session to the store when it changed in a way the user would
// miss. Called after every event; does nothing while a tab operation runs.
void save_session(Program& p);
// The program ends in order: the last session, marked clean, on the disk.
void end_session(Program& p);

// What an event means for the session beyond what save_session reads (a
// load that starts or ends).
void note_session_event(Program& p, const Event& e);

// What a tab is now, as the session keeps it: its address, title and
// history (a sleeping tab's saved ones).
SessionTab tab_snapshot(Program& p, const TabRecord& r);
// For a saved tab that showed a page's source: has the view show that
// source again, the page asked for anew, and returns true; false for any
// other address.
bool show_saved_source(Program& p, ControlRef view, const std::string& address);

// A tab brought back but not yet loaded loads now (it is on show).
void wake_tab(Program& p, int32_t index);
// The caption title of a tab: its page's, or the saved one while asleep.
std::string tab_title(Program& p, int32_t index);

// The tab at index is about to close: it joins the closed tabs.
void remember_closed_tab(Program& p, int32_t index);
// Ctrl+Shift+T: the most recently closed tab comes back at its place.
void reopen_closed_tab(Program& p);

}  // namespace tavrel
