// Sleeping tabs: a background tab's page is let go (its engine view, and with
// it its web process) while the tab keeps its header, hint, address, title
// and history; selecting it brings the page back (wake_tab, session.h). A tab
// restored from a session is the same kind of sleeping tab: TabRecord::pending
// holds what it is to load.
//
// A background tab sleeps once it has not been on show for the idle time
// (stored in minutes; a fraction is taken as such), and, while the system
// runs low on memory, the tabs shown longest ago sleep first, one per look,
// until there is room again. Never: the tab on show, a loading tab, one
// whose close waits for its page, one whose page plays sound or was typed
// into since it loaded (Platform::page_keeps_awake).
#pragma once

#include <cstdint>

#include "base/program.h"

namespace tavrel {

// "0": tabs never sleep; anything else (or nothing stored): they do.
constexpr const char* kSleepTabsKey = "kst\\sleeptabs\\";
// Minutes a background tab waits before it sleeps; default 15.
constexpr const char* kSleepMinutesKey = "kst\\sleepminutes\\";
constexpr double kDefaultSleepMinutes = 15;

// Whether the tab's page sleeps (or has not been loaded since a restore).
bool tab_asleep(Program& p, int32_t index);
// Puts the tab's page to sleep if nothing holds it awake; true when it sleeps
// now (or did already).
bool sleep_tab(Program& p, int32_t index);

// Reads the stored choice again and starts or stops the looks at the tabs.
void start_tab_sleep(Program& p);
// The sleep timer's tick: sleeps what is due and sets the next look.
void on_sleep_timer(Program& p);

// Around every event: the tab on show is stamped as seen now (before the
// event, so that the tab a selection leaves counts as shown until then).
void note_tab_on_show(Program& p);
// After every event: each header dimmed exactly while its tab sleeps.
void show_sleep_looks(Program& p);

}  // namespace tavrel
