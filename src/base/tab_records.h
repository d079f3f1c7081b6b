// The tab table's records: part of the program's state, so they sit in the
// floor; the routines that keep the table's invariants are in tabs/tab_table.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/session_format.h"

#include "platform/types.h"

namespace tavrel {

struct TabRecord {
    ControlRef browser;          // the tab's web view clone
    int32_t loading = 0;         // 1: Stop and the progress label show while it is current
    int32_t can_go_forward = 0;
    int32_t can_go_back = 0;
    int32_t connection = 0;      // the Connection its page came over (page_identity.h)
    int32_t identity = 0;        // the PageIdentity its address box shows
    ControlRef close_button;     // the tab's close-button clone
    // 1 once the tab has been on a page with an address of its own; from
    // then on the box follows it wherever it goes, about:blank included.
    int32_t had_address = 0;
    // 1 while it shows a page of the browser's own under a page's address
    // (a failed load's, a held one): no visit, and its title is not the
    // address's.
    int32_t error_page = 0;
    // How this tab is to close once its page agrees (a CloseWay); None while
    // no close waits for the page's answer.
    int32_t close_asked = 0;
    // 1 while its page does not answer (PageUnresponsive).
    int32_t unresponsive = 0;
    // A tab brought back from a saved session that has not been on show
    // yet: what it is to load when it first is. Null once it has loaded.
    std::shared_ptr<const SessionTab> pending;
    // 1 from the start of a load to its end: saved, so that a page that
    // takes the program down while loading is not loaded again and again.
    int32_t busy = 0;
    // Starts in a row at which this tab's page was found still loading.
    int32_t loading_starts = 0;
    // The page's zoom in percent, as last given to its view.
    int32_t zoom = 100;
    // 1: a page's script opened this tab (its new window), so the page's
    // own window.close() may close it; tabs the user opened stay.
    int32_t opened_by_page = 0;
    // The address its page last committed under: the site its identity,
    // its page info and its notifications speak of.
    std::string page_address;
    // When the tab was last on show (Platform::now_seconds); below 0 until
    // the first event after it was made, which counts as its first showing.
    double shown_at = -1;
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
    void insert(int32_t i, const TabRecord& r) { entries_.insert(entries_.begin() + (i - 1), r); }
    void clear() { entries_.clear(); }

    // Tab operations running, nested: a strip write inside one operation can
    // run the selection handling, which is an operation of its own.
    int32_t operations_running = 0;

private:
    std::vector<TabRecord> entries_;
};

}  // namespace tavrel
