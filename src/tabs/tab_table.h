// The tab table: one record per open tab, in tab-strip order.
//
// Invariants (hold whenever no tab operation is running, from the end of
// open_first_tab on; checked in debug builds by check_tab_invariants when the
// outermost operation that changes them ends):
//   1. the table has n >= 1 entries and the strip has n headers;
//   2. entry i (1-based) belongs to strip position i - 1;
//   3. entry i's browser carries the tag "i", its close button the tag "i - 1";
//   4. current_tab names an entry (1 <= current_tab <= n), and the strip shows
//      its header, position current_tab - 1, as the selected one;
//   5. after a selection, exactly one browser is visible: current_tab's.
// Handlers find their tab only through these tags, so every change of order
// renumbers them. In the middle of an operation the table and the strip may
// briefly disagree (an entry is gone while its header is still there); a
// selection event raised then is synced again by the operation itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace tavrel {

struct Program;

struct TabRecord {
    ControlRef browser;          // the tab's web view clone
    int32_t loading = 0;         // 1: Stop and the progress label show while it is current
    int32_t can_go_forward = 0;
    int32_t can_go_back = 0;
    int32_t secure = 0;          // 1: its page came over a valid secure connection
    ControlRef close_button;     // the tab's close-button clone
    // 1 once the tab has been on a page with an address of its own; from
    // then on the box follows it wherever it goes, about:blank included.
    int32_t had_address = 0;
    // How this tab is to close once its page agrees (a CloseWay); None while
    // no close waits for the page's answer.
    int32_t close_asked = 0;
};

// 1-based, like the tags and current_tab that index it.
class TabTable {
public:
    TabTable() : entries_(1) {}  // one zero-filled record until the first tab exists
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    bool has(int32_t i) const { return i >= 1 && i <= count(); }
    TabRecord& at(int32_t i) { return entries_.at(static_cast<size_t>(i - 1)); }
    const TabRecord& at(int32_t i) const { return entries_.at(static_cast<size_t>(i - 1)); }
    void put(int32_t i, const TabRecord& r) { at(i) = r; }
    void append(const TabRecord& r) { entries_.push_back(r); }
    void remove(int32_t i) { entries_.erase(entries_.begin() + (i - 1)); }
    void clear() { entries_.clear(); }

    // Tab operations running, nested: a strip write inside one operation can
    // run the selection handling, which is an operation of its own.
    int32_t operations_running = 0;

private:
    std::vector<TabRecord> entries_;
};

// The built-in home page: the configured host followed by "/?pj", no scheme.
std::string home_page_address(Program& p);

void open_first_tab(Program& p, const std::string& address);
int32_t open_tab(Program& p);
void discard_tab(Program& p, int32_t position);
void close_tab(Program& p, int32_t position);
void renumber_tab_tags(Program& p);
void dispose_tab_browser(Program& p, const TabRecord& record);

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
