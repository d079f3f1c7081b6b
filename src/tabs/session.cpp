#include "tabs/session.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/page_text.h"
#include "base/text.h"
#include "tabs/navigation.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// A page found loading at this many starts in a row is not loaded again by
// itself: it may be what takes the program down.
constexpr int32_t kHeldAfterStarts = 2;

ControlRef tab_strip(Program& p) { return p.main(main_form::高级选择夹_网页); }

SessionBook& book(Program& p) {
    if (!p.session_book) p.session_book = std::make_unique<SessionBook>();
    return *p.session_book;
}

bool restore_after_clean_exit(Program& p) {
    return p.ui.read_registry_text(RegistryRoot::CurrentUser, kRestoreSessionKey, "1") != "0";
}

}  // namespace

bool show_saved_source(Program& p, ControlRef view, const std::string& address) {
    if (!is_page_source_address(address)) return false;
    // The engine's history holds only the page made from the source, which
    // it cannot load again: the page is asked for once more instead.
    p.ui.fetch_page_source(view, page_of_source_address(address));
    return true;
}

SessionTab tab_snapshot(Program& p, const TabRecord& r) {
    SessionTab t;
    if (r.pending) {
        t = *r.pending;
        t.busy = 0;
    } else {
        t.address = p.ui.get_text(r.browser, Prop::LocationAddress);
        t.title = p.ui.get_text(r.browser, Prop::LocationTitle);
        t.history = p.ui.history_state(r.browser);
        t.busy = r.busy;
        t.starts = r.loading_starts;
    }
    t.pinned = r.pinned;
    t.muted = r.muted;
    return t;
}

namespace {

SessionTab snapshot(Program& p, const TabRecord& r) { return tab_snapshot(p, r); }

// Cheap to make on every event; it changes whenever a save could.
std::string fingerprint(Program& p) {
    std::string f = std::to_string(p.current_tab) + "|" + std::to_string(book(p).closed.size());
    TabTable& table = p.tabs();
    for (int32_t i = 1; i <= table.count(); ++i) {
        const TabRecord& r = table.at(i);
        f += "|" + std::to_string(r.pinned) + std::to_string(r.muted);
        if (r.pending) {
            f += "p" + r.pending->address;
            continue;
        }
        f += std::to_string(r.busy) + p.ui.get_text(r.browser, Prop::LocationAddress) + "\n" +
             p.ui.get_text(r.browser, Prop::LocationTitle);
    }
    return f;
}

void hand_to_store(Program& p, SessionData data, bool final) {
    SessionBook& b = book(p);
    data.clean = final ? 1 : 0;
    std::string text = format_session(data);
    b.last = std::move(data);
    if (text == b.last_text && !final) return;
    b.last_text = text;
    p.ui.write_session(text, final);
}

// Sets the header of a tab that has no page yet to the saved title.
void show_saved_header(Program& p, int32_t index, const std::string& title) {
    const ControlRef strip = tab_strip(p);
    p.ui.set_tab_caption(strip, index - 1, make_tab_caption(p, title, index - 1));
    p.ui.set_tab_hint(strip, index - 1, page_text_for_display(title));
    p.tabs().at(index).untitled_name = title;
}

void load_saved(Program& p, const TabRecord& r, const SessionTab& t) {
    if (show_saved_source(p, r.browser, t.address)) return;
    if (t.starts >= kHeldAfterStarts && !t.address.empty()) {
        p.ui.show_held_page(r.browser, t.address);
    } else if (t.address.empty() && t.history.empty()) {
        p.ui.navigate(r.browser, address_to_load(p, home_page_address(p)));
    } else {
        p.ui.restore_history(r.browser, t.history, t.address);
    }
}

void restore_tabs(Program& p, const SessionData& data) {
    const int32_t n = static_cast<int32_t>(data.tabs.size());
    open_first_tab(p, {}, false);
    for (int32_t i = 2; i <= n; ++i) open_tab(p);
    TabTable& table = p.tabs();
    for (int32_t i = 1; i <= n && i <= table.count(); ++i) {
        SessionTab t = data.tabs[static_cast<size_t>(i - 1)];
        // A page still loading when the program died counts one start more.
        t.starts = t.busy ? t.starts + 1 : 0;
        t.busy = 0;
        table.at(i).loading_starts = t.starts;
        // Pinned tabs were saved first; a file that says otherwise pins none after an unpinned one.
        table.at(i).pinned = t.pinned && (i == 1 || table.at(i - 1).pinned) ? 1 : 0;
        table.at(i).muted = t.muted;
        if (t.muted) p.ui.set_muted(table.at(i).browser, true);
        if (t.pinned || t.muted) table.changed(table.at(i).id, kTabPinned | kTabSound);
        table.at(i).pending = std::make_shared<const SessionTab>(std::move(t));
        show_saved_header(p, i, table.at(i).pending->title);
    }
    const int32_t current = std::clamp(data.current, 1, table.count());
    select_tab(p, current);
    fit_tab_page(p, current);
    wake_tab(p, current);
    refresh_selected_tab(p);
}

}  // namespace

void start_session(Program& p, const std::string& address) {
    SessionBook& b = book(p);
    // A private instance holds no session: it restores none, removes none
    // and leaves none behind (nor the held page's count of starts).
    if (p.ui.private_browsing()) {
        b.active = false;
        open_first_tab(p, address.empty() ? own_page_address("private") : address);
        return;
    }
    std::string taken;
    SessionData data;
    bool restore = false;
    // Sessions that ended in order and are not the one taken: nothing in
    // them will be restored, so they go (one is left per start otherwise).
    std::vector<std::string> ended;
    if (address.empty()) {
        std::string clean_id;
        SessionData clean_data;
        for (const std::string& id : p.ui.free_sessions()) {
            SessionData d;
            if (!parse_session(p.ui.read_session(id), d)) continue;
            if (!d.clean) {
                taken = id;
                data = std::move(d);
                restore = true;
                break;
            }
            if (clean_id.empty()) {
                clean_id = id;
                clean_data = std::move(d);
            } else {
                ended.push_back(id);
            }
        }
        if (taken.empty() && !clean_id.empty()) {
            taken = clean_id;
            data = std::move(clean_data);
            restore = restore_after_clean_exit(p);
        }
    }
    // Another instance may have taken it since it was listed.
    if (!taken.empty() && !p.ui.hold_session(taken)) {
        taken.clear();
        restore = false;
    }
    b.active = !taken.empty() || p.ui.hold_session({});
    if (!taken.empty()) b.closed = data.closed;

    for (const std::string& id : ended) p.ui.remove_session(id);

    if (restore) restore_tabs(p, data);
    else open_first_tab(p, address);
    save_session(p);
}

void save_session(Program& p) {
    if (!p.session_book || !p.session_book->active || !p.tab_table) return;
    // Half-way through an operation the table and its views disagree.
    if (p.tabs().operations_running > 0 || p.suppress_tab_sync || p.current_tab < 1) return;
    // Once the window is going, its tabs are: the last save stands.
    if (!p.ui.window_exists(p.main_window)) return;
    SessionBook& b = book(p);
    std::string f = fingerprint(p);
    if (f == b.fingerprint) return;
    b.fingerprint = std::move(f);
    SessionData data;
    data.current = p.current_tab;
    TabTable& table = p.tabs();
    for (int32_t i = 1; i <= table.count(); ++i) data.tabs.push_back(snapshot(p, table.at(i)));
    data.closed = b.closed;
    hand_to_store(p, std::move(data), false);
}

void end_session(Program& p) {
    if (!p.session_book || !p.session_book->active || p.session_book->last.tabs.empty()) return;
    SessionBook& b = book(p);
    SessionData data = b.last;
    for (auto& t : data.tabs) t.busy = 0;
    hand_to_store(p, std::move(data), true);
    b.active = false;
}

void note_session_event(Program& p, const Event& e) {
    if (e.kind != EventKind::DownloadBegin && e.kind != EventKind::DownloadComplete) return;
    if (!p.tab_table) return;
    const int32_t n = event_tab_index(p);
    if (!p.tabs().has(n)) return;
    TabRecord& r = p.tabs().at(n);
    if (e.kind == EventKind::DownloadBegin) {
        r.busy = 1;
    } else {
        r.busy = 0;
        r.loading_starts = 0;
    }
}

void wake_tab(Program& p, int32_t index) {
    if (!p.tab_table || !p.tabs().has(index)) return;
    TabRecord& r = p.tabs().at(index);
    if (!r.pending) return;
    const std::shared_ptr<const SessionTab> t = std::move(r.pending);
    r.pending.reset();
    load_saved(p, r, *t);
}

std::string tab_title(Program& p, int32_t index) {
    const TabRecord& r = p.tabs().at(index);
    if (r.pending) return r.pending->title;
    return p.ui.get_text(r.browser, Prop::LocationTitle);
}

void remember_closed_tab(Program& p, int32_t index) {
    if (!p.session_book || !p.tabs().has(index)) return;
    SessionBook& b = book(p);
    SessionTab t = snapshot(p, p.tabs().at(index));
    t.place = index;
    t.busy = 0;
    t.starts = 0;
    b.closed.push_back(std::move(t));
    if (b.closed.size() > kClosedTabsKept) b.closed.erase(b.closed.begin());
}

void reopen_closed_tab(Program& p) {
    if (!p.session_book || p.session_book->closed.empty()) return;
    SessionBook& b = book(p);
    const SessionTab t = std::move(b.closed.back());
    b.closed.pop_back();

    TabTable& table = p.tabs();
    p.suppress_tab_sync = 1;
    const int32_t n = open_tab(p);
    // The new record and header move from the end to the tab's old place
    // (or the first place after the pinned tabs).
    const TabId id = table.at(n).id;
    move_tab(p, n, std::clamp(t.place, 1, n));
    if (t.pinned) pin_tab(p, table.index_of(id), true);
    const int32_t place = table.index_of(id);
    if (t.muted) mute_tab(p, place, true);
    show_saved_header(p, place, t.title);
    load_saved(p, table.at(place), t);
    select_tab(p, place);
    fit_tab_page(p, place);
    p.suppress_tab_sync = 0;
    refresh_selected_tab(p);
}

}  // namespace tavrel
