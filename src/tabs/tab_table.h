// The tab table: one record per open tab, in tab-strip order (the model,
// TabTable in base/tab_records.h).
//
// Invariants (hold whenever no tab operation is running, from the end of
// open_first_tab on; checked in debug builds by check_tab_invariants when the
// outermost operation that changes them ends):
//   1. the table has n >= 1 entries and the strip has n headers;
//   2. entry i (1-based) belongs to strip position i - 1;
//   3. each entry has an identity, a web view and a close button of its own,
//      and the pinned entries come first;
//   4. current_tab names an entry (1 <= current_tab <= n), the model selects
//      that entry, and the strip shows its header, position current_tab - 1,
//      as the selected one;
//   5. after a selection, exactly one browser is visible: current_tab's.
// Handlers find their tab through the control that raised the event
// (TabTable::index_of_control), so no order change touches a control. In the
// middle of an operation the table and the strip may briefly disagree (an
// entry is gone while its header is still there); a selection event raised
// then is synced again by the operation itself.
#pragma once

#include <cstdint>
#include <string>

#include "base/tab_records.h"
#include "platform/types.h"

namespace tavrel {

struct Program;

// The built-in home page: the configured host followed by "/?pj", no scheme.
std::string home_page_address(Program& p);

// load false: the tab is made but loads nothing (a restored session fills it).
void open_first_tab(Program& p, const std::string& address, bool load = true);
// batch: one of many tabs opened together; the caller fits the captions
// (fit_captions_to_strip) and places the close buttons once for all.
int32_t open_tab(Program& p, bool batch = false);
void discard_tab(Program& p, int32_t position);
void close_tab(Program& p, int32_t position);
// The tab whose web view or close button sent the running event: its place
// (1-based, 0 when none) and its identity.
int32_t event_tab_index(Program& p);
TabId event_tab(Program& p);
void dispose_tab_browser(Program& p, const TabRecord& record);
// Opens a tab on the address and shows it.
void open_in_new_tab(Program& p, const std::string& address);
// A link the user asked for in a new tab: shown at once, or loading behind
// the tab on show (which keeps the address box).
void open_link_in_new_tab(Program& p, const std::string& address, bool show);
// The page's own script closed its window (the sender is its web view).
void on_page_closed(Program& p);

// Event handlers.
void on_new_tab_clicked(Program& p);
void on_close_current_tab_clicked(Program& p);
void on_tab_close_button_clicked(Program& p);
void on_tab_strip_tab_close(Program& p, int32_t position);

// Debug check of the invariants above; returns an empty text when they hold.
std::string check_tab_invariants(Program& p);

// Marks a tab operation for the length of a scope. When the outermost one
// ends, builds with TAVREL_CHECK_INVARIANTS check the invariants above and
// report a violation through the runtime's error report.
class TabOperation {
public:
    explicit TabOperation(Program& p);
    ~TabOperation();
    TabOperation(const TabOperation&) = delete;
    TabOperation& operator=(const TabOperation&) = delete;

private:
    Program& p_;
};

}  // namespace tavrel
