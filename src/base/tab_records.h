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

// A tab's identity: given when its record enters the table and never
// changed or reused while the program runs, whatever moves or closes.
struct TabId {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    friend bool operator==(TabId a, TabId b) { return a.value == b.value; }
    friend bool operator!=(TabId a, TabId b) { return a.value != b.value; }
};

// What of a tab changed, for TabObserver::tab_changed (bits).
enum TabWhat : uint32_t {
    kTabTitle = 1,       // its page's title
    kTabPinned = 2,      // pinned or unpinned
    kTabSound = 4,       // its page began or stopped playing sound, or was muted or unmuted
};

// Told once a change of the tabs is complete (at the end of the outermost
// tab operation, in the order the changes happened), never half-way: the
// table, the strip and the selection agree whenever a call arrives.
class TabObserver {
public:
    virtual ~TabObserver() = default;
    virtual void tab_inserted(TabId tab, int32_t index) {}
    virtual void tab_removed(TabId tab, int32_t index) {}
    virtual void tab_moved(TabId tab, int32_t from, int32_t to) {}
    virtual void tab_changed(TabId tab, uint32_t what) {}
    virtual void selection_changed(TabId now, TabId before) {}
    // After the last of the changes handed over in one turn: what follows
    // the tabs as a whole is done once here, however many tabs came or went.
    virtual void changes_done() {}
};

struct TabRecord {
    TabId id;                    // given by the table
    TabId opener;                // the tab on show when it was opened from one, else none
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
    // 1: kept at the start of the strip with a narrow header, and not
    // closed by "close other tabs".
    int32_t pinned = 0;
    int32_t playing_audio = 0;   // 1 while its page plays sound (the engine says)
    int32_t muted = 0;           // 1: its page's sound is silenced, across sleep and restore
    // The requests the content filters stopped on its page since it
    // committed, and 1 once the status strip has said so for this page.
    int32_t blocked_requests = 0;
    int32_t blocked_said = 0;
    // What the title bar calls the tab while its page has given no title:
    // what its header said as it opened (the saved title of a restored
    // tab). Emptied by the page's first title, from then on its own.
    std::string untitled_name;
    // The reader view: 1 once its page, loaded to the end, was found to read
    // as an article (ArticleChecked), back to 0 when the next load starts.
    int32_t article = 0;
    // 1 while its view shows the reader page of its article (ReaderViewChanged).
    int32_t reader_view = 0;
};

// The tab model: the tabs in strip order (1-based, like current_tab that
// indexes it), each with its identity, the selected one and each one's
// opener. Changes are queued as they are made and handed to the observers
// when no tab operation runs any more (deliver), so an observer never sees
// a table half-way through an open, a close or a move.
class TabTable {
public:
    TabTable() : entries_(1) { entries_[0].id = next_id(); }  // one zero-filled record until the first tab exists
    int32_t count() const { return static_cast<int32_t>(entries_.size()); }
    bool has(int32_t i) const { return i >= 1 && i <= count(); }
    TabRecord& at(int32_t i) { return entries_.at(static_cast<size_t>(i - 1)); }
    const TabRecord& at(int32_t i) const { return entries_.at(static_cast<size_t>(i - 1)); }
    // A record put in place of another is a new tab unless it keeps that one's id.
    void put(int32_t i, const TabRecord& r) {
        const TabId old = at(i).id;
        at(i) = r;
        if (!at(i).id) at(i).id = next_id();
        if (at(i).id != old) {
            queue({Change::Removed, old, i, i, 0});
            queue({Change::Inserted, at(i).id, i, i, 0});
        }
    }
    void append(const TabRecord& r) { insert(count() + 1, r); }
    void remove(int32_t i) {
        const TabId id = at(i).id;
        entries_.erase(entries_.begin() + (i - 1));
        queue({Change::Removed, id, i, i, 0});
    }
    void insert(int32_t i, const TabRecord& r) {
        auto it = entries_.insert(entries_.begin() + (i - 1), r);
        if (!it->id) it->id = next_id();
        queue({Change::Inserted, it->id, i, i, 0});
    }
    // Moves the record at from to place to (both 1-based, within the table).
    void move(int32_t from, int32_t to) {
        if (from == to || !has(from) || !has(to)) return;
        TabRecord r = std::move(entries_[static_cast<size_t>(from - 1)]);
        entries_.erase(entries_.begin() + (from - 1));
        entries_.insert(entries_.begin() + (to - 1), std::move(r));
        queue({Change::Moved, at(to).id, from, to, 0});
    }
    void clear() { entries_.clear(); }

    // The place of a tab, 0 when it is not (or no longer) in the table.
    int32_t index_of(TabId id) const {
        for (int32_t i = 1; id && i <= count(); ++i)
            if (at(i).id == id) return i;
        return 0;
    }
    // The tab whose web view or close button this is: every event a tab's
    // control raises finds its tab this way. 0: none (a template, a tab gone).
    int32_t index_of_control(ControlRef c) const {
        for (int32_t i = 1; i <= count(); ++i)
            if (at(i).browser == c || at(i).close_button == c) return i;
        return 0;
    }
    TabRecord* find(TabId id) { return index_of(id) ? &at(index_of(id)) : nullptr; }

    TabId selected() const { return selected_; }
    void select(TabId id) {
        if (id == selected_) return;
        queue({Change::Selected, id, 0, 0, 0, selected_});
        selected_ = id;
    }
    void changed(TabId id, uint32_t what) {
        if (id) queue({Change::Changed, id, 0, 0, what});
    }

    void add_observer(std::unique_ptr<TabObserver> o) { observers_.push_back(std::move(o)); }
    // Hands the queued changes to the observers, oldest first; changes the
    // observers make meanwhile follow in the same turn.
    void deliver() {
        if (delivering_) return;
        delivering_ = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{delivering_};
        while (!queue_.empty()) {
            std::vector<Change> batch;
            batch.swap(queue_);
            for (const Change& c : batch)
                for (auto& o : observers_) send(*o, c);
            if (queue_.empty())
                for (auto& o : observers_) o->changes_done();
        }
    }
    // True when changes wait for the end of the running operation.
    bool has_queued() const { return !queue_.empty(); }

    TabId menu_tab;  // the tab whose header's menu shows, until the pick
    // The strip position the pointer is over (-1: none). A place, not a tab:
    // headers that move under a still pointer leave it where it is.
    int32_t hovered = -1;

    // Tab operations running, nested: a strip write inside one operation can
    // run the selection handling, which is an operation of its own.
    int32_t operations_running = 0;

private:
    struct Change {
        enum Kind { Inserted, Removed, Moved, Changed, Selected } kind;
        TabId id;
        int32_t from = 0, to = 0;
        uint32_t what = 0;
        TabId before{};
    };
    TabId next_id() { return TabId{++last_id_}; }
    void queue(const Change& c) {
        // Several changes of one tab between two deliveries arrive as one call.
        if (c.kind == Change::Changed)
            for (Change& q : queue_)
                if (q.kind == Change::Changed && q.id == c.id) {
                    q.what |= c.what;
                    return;
                }
        queue_.push_back(c);
        // Outside any operation a change is complete as made.
        if (operations_running == 0) deliver();
    }
    static void send(TabObserver& o, const Change& c) {
        switch (c.kind) {
            case Change::Inserted: o.tab_inserted(c.id, c.to); break;
            case Change::Removed: o.tab_removed(c.id, c.from); break;
            case Change::Moved: o.tab_moved(c.id, c.from, c.to); break;
            case Change::Changed: o.tab_changed(c.id, c.what); break;
            case Change::Selected: o.selection_changed(c.id, c.before); break;
        }
    }

    std::vector<TabRecord> entries_;
    std::vector<Change> queue_;
    std::vector<std::unique_ptr<TabObserver>> observers_;
    TabId selected_;
    uint32_t last_id_ = 0;
    bool delivering_ = false;
};

}  // namespace tavrel
