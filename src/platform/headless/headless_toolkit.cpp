/*
 * Carries out toolkit calls without a desktop: requests are noted as short texts, and questions
 * are answered from values held in memory. What concerns one control goes to its HeadlessRecord,
 * and program-wide services go to the platform behind owner. Posted events wait in a queue until
 * loop_step hands them to the runtime one at a time; idle work runs once that queue is empty. Tab
 * strip geometry is worked out afresh by strip_layout at each question, which also corrects the
 * strip's scroll position. The runtime must be attached before events are delivered, and owner set
 * before the services that read it without a check.
 */
#include "platform/headless/headless_toolkit.h"

#include <algorithm>
#include <stdexcept>

#include "platform/common/gbk.h"
#include "platform/common/session_format.h"

namespace tavrel {

namespace {

constexpr int32_t kHeaderHeight = 20;
// Headers begin this far from the strip's left edge, so the same amount comes off view_right to
// get the width they can use.
constexpr int32_t kFirstHeaderLeft = 2;
// Taken from the right end of the header row only when the headers do not all fit.
constexpr int32_t kScrollArrowsWidth = 32;

// The cast is unchecked. It holds because make_record builds a HeadlessRecord; a plain Control
// passed here would be undefined behaviour.
HeadlessRecord& rec(Control& c) { return static_cast<HeadlessRecord&>(c); }

// A web view that records what it is asked and reports the location a test set.
class HeadlessEngineView : public EngineView {
public:
    explicit HeadlessEngineView(HeadlessRecord& view) : view_(view) {}
    void navigate(const std::string& address) override { view_.web_calls.push_back("navigate " + address); }
    void go_back() override { view_.web_calls.push_back("go_back"); }
    void go_forward() override { view_.web_calls.push_back("go_forward"); }
    void go_home() override { view_.web_calls.push_back("go_home"); }
    void reload() override { view_.web_calls.push_back("reload"); }
    void reload_bypassing_cache() override { view_.web_calls.push_back("reload_bypassing_cache"); }
    void stop() override { view_.web_calls.push_back("stop"); }
    void accept_new_window(uint64_t request) override {
        view_.web_calls.push_back("accept_new_window " + std::to_string(request));
    }
    // A page that does not ask lets the view go at once, and nothing is logged. With page_asks
    // set, the call is logged and false means the answer comes later; no CloseAnswered is raised
    // from here.
    bool try_close() override {
        if (!view_.page_asks) return true;
        view_.web_calls.push_back("try_close");
        return false;
    }
    void end_page() override { view_.web_calls.push_back("end_page"); }
    // Plain questions such as this one leave no trace in web_calls, so a test's expected log lists
    // requests alone.
    std::string history_state() override { return view_.history; }
    void restore_history(const std::string& state, const std::string& address) override {
        view_.web_calls.push_back("restore " + state + " " + address);
    }
    void show_held_page(const std::string& address) override { view_.web_calls.push_back("held " + address); }
    void find_in_page(const std::string& text, int32_t step) override {
        view_.web_calls.push_back("find " + std::to_string(step) + " " + text);
    }
    void end_find() override { view_.web_calls.push_back("end_find"); }
    void set_zoom(int32_t percent) override { view_.web_calls.push_back("zoom " + std::to_string(percent)); }
    void print_page() override { view_.web_calls.push_back("print"); }
    void open_inspector() override { view_.web_calls.push_back("inspector"); }
    // The entry goes into this view's log but names the other view's address, as in "source of "
    // followed by the page's location.
    void show_source_of(EngineView& page) override { view_.web_calls.push_back("source of " + page.location_address()); }
    void fetch_source_of(const std::string& address) override { view_.web_calls.push_back("fetch source of " + address); }
    void save_page() override { view_.web_calls.push_back("save page"); }
    void leave_fullscreen() override { view_.web_calls.push_back("leave_fullscreen"); }
    // Reports success, but the engine object and its address and title stay as they were.
    bool sleep() override {
        view_.web_calls.push_back("sleep");
        return true;
    }
    bool keeps_awake() override { return view_.keeps_awake; }
    void set_muted(bool muted) override { view_.web_calls.push_back(muted ? "mute" : "unmute"); }
    Platform::PageCertificate page_certificate() override { return view_.certificate; }
    void set_autoplay(int32_t policy) override { view_.web_calls.push_back("autoplay " + std::to_string(policy)); }
    void fill_saved_login(const std::string& origin) override { view_.web_calls.push_back("fill " + origin); }
    void set_blocking(bool on) override { view_.web_calls.push_back(on ? "blocking on" : "blocking off"); }
    std::string location_address() override { return address; }
    std::string location_title() override { return title; }

    // Written by set_location alone. navigate only logs, so after it the view still reports the
    // old location until a test sets a new one.
    std::string address, title;

private:
    HeadlessRecord& view_;  // the record owns the view
};

}  // namespace

// A bordered window 300 wide has 294 inside; without a border the whole width counts.
int32_t HeadlessToolkit::client_width(Control& window) { return window.width - (window.border ? 6 : 0); }

// The border and caption together take 29, so a bordered window 200 high leaves 171.
int32_t HeadlessToolkit::client_height(Control& window) { return window.height - (window.border ? 29 : 0); }

void HeadlessToolkit::set_window_opacity(Control& window, int32_t alpha) { rec(window).opacity = alpha; }

void HeadlessToolkit::create_control(Control& control) {
    // Controls of other kinds keep a null engine. The view holds a reference to the record, so it
    // must not outlive it.
    if (control.kind == Kind::WebView) control.engine = std::make_unique<HeadlessEngineView>(rec(control));
}

void HeadlessToolkit::set_location(Control& view, const std::string& address, const std::string& title) {
    // Makes the engine if the view has none yet, so that a location can be set at any time. The
    // cast below relies on engines being made only as HeadlessEngineView in this toolkit.
    if (!view.engine) view.engine = std::make_unique<HeadlessEngineView>(rec(view));
    auto& engine = static_cast<HeadlessEngineView&>(*view.engine);
    engine.address = address;
    engine.title = title;
}

// True means out holds the value worked out now; false leaves out untouched. Only tab strips that
// are not windows have such values here.
bool HeadlessToolkit::read_live(Control& c, Prop prop, PropValue& out) {
    if (c.kind != Kind::TabStrip || c.is_window) return false;
    switch (prop) {
        case Prop::HeaderHeight: out = kHeaderHeight; return true;
        case Prop::PageWidth: out = c.width - 4; return true;
        // The header row and 4 more come off the height: a strip 200 high has a page of 176.
        case Prop::PageHeight: out = c.height - kHeaderHeight - 4; return true;
        // This read can change the strip, because strip_layout writes the corrected scroll
        // position back.
        case Prop::HeaderScroll: out = strip_layout(c).first; return true;
        default: return false;
    }
}

// Whatever the program asks to repaint counts as a change on screen.
void HeadlessToolkit::redraw(Control&) { rt_->note_change(); }

void HeadlessToolkit::draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The pen colour is copied with the line, so changing it later does not recolour lines already
    // drawn.
    rec(canvas).lines.push_back({x1, y1, x2, y2, canvas.pen_colour});
}

// Only the latest text is kept; the two style flags are dropped.
void HeadlessToolkit::set_tooltip(Control& control, const std::string& text, bool, bool) {
    rec(control).tooltip = text;
}

// --- the tab strip ---------------------------------------------------------------------

HeadlessToolkit::StripLayout HeadlessToolkit::strip_layout(Control& c) {
    // Example: three captions that gbk_length counts as 10 are 55 wide each, 167 in total with the
    // left margin. In a strip 200 wide with no reserve they fit and view_right is 200. At 150 wide
    // they do not, so view_right is 118 and 116 remain for headers: the last two fit (110), and
    // the furthest first header is 1.
    StripLayout l;
    int32_t total = kFirstHeaderLeft;
    for (const StripTab& tab : c.tabs) {
        l.widths.push_back(5 * gbk_length(tab.caption) + 5);
        total += l.widths.back();
    }
    const int32_t end = c.width - c.header_reserve;
    // An exact fit needs no arrows. The reserve at the right is taken off before the comparison,
    // so it can bring the arrows on by itself.
    l.view_right = total <= end ? end : end - kScrollArrowsWidth;
    // The furthest the headers scroll: the last header just fits.
    const int32_t n = int32_t(l.widths.size());
    // Walks back from the last header while the widths still fit. When all headers fit it reaches
    // 0, so such a strip cannot stay scrolled.
    int32_t last_first = n, used = 0;
    while (last_first > 0 && used + l.widths[size_t(last_first - 1)] <= l.view_right - kFirstHeaderLeft)
        used += l.widths[size_t(--last_first)];
    // If even the last header is too wide the walk never starts and last_first is still n; this
    // brings it back to the last valid index. The inner max gives 0 for an empty strip, which
    // keeps the clamp's bounds in order.
    last_first = std::min(last_first, std::max(0, n - 1));
    l.first = std::clamp(c.first_header, 0, last_first);
    // The corrected value replaces the requested one, so a position past the end is forgotten and
    // does not return when the strip grows.
    c.first_header = l.first;
    return l;
}

int32_t HeadlessToolkit::first_header(Control& strip) { return strip_layout(strip).first; }

Rect HeadlessToolkit::tab_rect(Control& c, int32_t position) {
    // A position without a tab gives an empty rectangle, which also guards the index into widths
    // below.
    if (position < 0 || position >= int32_t(c.tabs.size())) return {};
    const StripLayout l = strip_layout(c);
    int32_t left = kFirstHeaderLeft;
    // At most one of the two loops runs. With widths of 55 and header 1 shown first, header 2
    // starts at 57 and the scrolled-away header 0 at -53. Nothing is clipped here; tab_view_rect
    // tells which part is visible.
    for (int32_t i = l.first; i < position; ++i) left += l.widths[size_t(i)];
    for (int32_t i = position; i < l.first; ++i) left -= l.widths[size_t(i)];
    // Side 1 puts the header row at the bottom, at 180 in a strip 200 high; other values put it at
    // the top.
    const int32_t top = c.header_side == 1 ? c.height - kHeaderHeight : 0;
    return {left, top, l.widths[size_t(position)], kHeaderHeight};
}

Rect HeadlessToolkit::tab_view_rect(Control& c) {
    const int32_t top = c.header_side == 1 ? c.height - kHeaderHeight : 0;
    // The last but one argument is a width, not a right edge: a view_right of 118 gives 116,
    // starting at 2.
    return {kFirstHeaderLeft, top, strip_layout(c).view_right - kFirstHeaderLeft, kHeaderHeight};
}

// --- handles, loop, services -------------------------------------------------------------

NativeHandle HeadlessToolkit::native_handle(Control& c) { return (NativeHandle(c.ref.window) << 20) | c.ref.control; }

// Undoes native_handle, which keeps the control's number in the low 20 bits and the window's above
// them. Window 3, control 5 is 3145733. A control number of 1048576 or more would spill into the
// window's part.
Control* HeadlessToolkit::control_for_handle(NativeHandle handle) {
    return rt_->find({uint32_t(handle >> 20), uint32_t(handle & 0xfffff)});
}

// Inside a batch, only the innermost count decides. If three events were queued at the start and a
// handler posts a fourth, this turns false after three steps and the fourth waits for a later
// round.
bool HeadlessToolkit::events_pending() {
    return !queue_.empty() && (batches_.empty() || batches_.back() > 0);
}

// Delivers one event, or runs the idle work if no event waits. False means there was nothing to
// do; it returns at once whatever the argument says.
bool HeadlessToolkit::loop_step(bool) {
    if (!queue_.empty()) {
        // Counted before the handler runs, because a handler that processes events opens a batch
        // of its own and back() would then be another count.
        if (!batches_.empty() && batches_.back() > 0) --batches_.back();
        // The event is copied and removed before it is raised, so a nested loop_step cannot
        // deliver it twice and handlers may post freely.
        Event e = queue_.front();
        queue_.pop_front();
        // The sender may have been destroyed while the event waited. The event is then dropped,
        // but the step still counts as work done.
        if (Control* c = rt_->find(e.sender)) rt_->raise(*c, e.kind, e.a, e.b, e.c, e.text, e.request);
        return true;
    }
    if (idle_.empty()) return false;
    // The list is emptied before any of it runs. Work that posts more idle work fills the new
    // list, which waits for a later step and does not disturb this loop.
    auto work = std::move(idle_);
    idle_.clear();
    for (auto& fn : work) fn();
    return true;
}

std::string HeadlessToolkit::registry_key(RegistryRoot root, const std::string& path) {
    // Any root other than CurrentUser gets the HKCR prefix. A test that fills or reads the
    // registry map directly must use keys of this form.
    return (root == RegistryRoot::CurrentUser ? "HKCU\\" : "HKCR\\") + path;
}

std::string HeadlessToolkit::read_registry_text(RegistryRoot root, const std::string& key_path,
                                                const std::string& fallback) {
    // The fallback serves a missing key only; a stored empty text is returned as it is.
    auto it = owner->registry.find(registry_key(root, key_path));
    return it == owner->registry.end() ? fallback : it->second;
}

void HeadlessToolkit::write_registry_value(RegistryRoot root, const std::string& key_path, const std::string& text) {
    owner->registry[registry_key(root, key_path)] = text;
}

// The download calls share one log, so their order can be checked. They raise no events; a test
// posts those itself.
void HeadlessToolkit::take_download(uint64_t id) { owner->download_calls.push_back("take " + std::to_string(id)); }

void HeadlessToolkit::cancel_download(uint64_t id) {
    owner->download_calls.push_back("cancel " + std::to_string(id));
}

void HeadlessToolkit::retry_download(uint64_t id) { owner->download_calls.push_back("retry " + std::to_string(id)); }

void HeadlessToolkit::open_download(uint64_t id, bool folder) {
    owner->download_calls.push_back((folder ? "folder " : "open ") + std::to_string(id));
}

void HeadlessToolkit::unknown_control(ControlRef ref) {
    // Throwing makes a test fail at the point where the program uses a control that does not
    // exist.
    throw std::out_of_range("no such control " + std::to_string(ref.window) + ":" + std::to_string(ref.control));
}

// Time stands still here: process_events' time budget never cuts a test's
// queue short, however slow the build.
// The runtime's own tests use this toolkit without a platform around it.
double HeadlessToolkit::now_seconds() { return owner ? owner->clock : 0; }

// Without a platform the default state is returned, whose amounts are -1 for unknown.
Platform::MemoryState HeadlessToolkit::memory_state() { return owner ? owner->memory : Platform::MemoryState{}; }

std::vector<std::string> HeadlessToolkit::free_sessions() {
    std::vector<std::string> ids;
    // The order comes from session_order, while sessions decides what still exists: an id whose
    // text was removed stays in the order list and is passed over here.
    for (const auto& id : owner->session_order) {
        const auto& other = owner->sessions_held_elsewhere;
        if (id == owner->session_held || std::find(other.begin(), other.end(), id) != other.end()) continue;
        if (owner->sessions.count(id)) ids.push_back(id);
    }
    return ids;
}

std::string HeadlessToolkit::read_session(const std::string& id) {
    auto it = owner->sessions.find(id);
    SessionData parsed;
    // Parsing serves only as a check and its result is thrown away; the caller gets the stored
    // text unchanged. Missing and unparsable sessions both read as empty.
    return it != owner->sessions.end() && parse_session(it->second, parsed) ? it->second : std::string();
}

bool HeadlessToolkit::hold_session(const std::string& id) {
    const auto& other = owner->sessions_held_elsewhere;
    // One session is held at a time: once one is held, a second call fails even for the same id.
    if (!owner->session_held.empty() || std::find(other.begin(), other.end(), id) != other.end()) return false;
    // An empty id becomes "new", since an empty session_held means that none is held. No text is
    // stored until write_session.
    owner->session_held = id.empty() ? "new" : id;
    return true;
}

void HeadlessToolkit::write_session(const std::string& text, bool final) {
    // Without a held session the text is dropped and not logged.
    if (owner->session_held.empty()) return;
    owner->sessions[owner->session_held] = text;
    // sessions keeps the latest text alone, while this log keeps each write in order, the last
    // ones marked "final ".
    owner->session_writes.push_back((final ? "final " : "") + text);
}



Platform::PermissionAsk HeadlessToolkit::permission_request(uint64_t id) {
    // Looking does not use the question up; it waits until answer_permission erases it.
    auto it = owner->permission_asks.find(id);
    return it == owner->permission_asks.end() ? Platform::PermissionAsk{} : it->second;
}

void HeadlessToolkit::answer_permission(uint64_t id, bool allow) {
    // Answered once, as an engine's request is: a second answer finds nothing.
    if (!owner->permission_asks.erase(id)) return;
    owner->permission_answers.push_back(std::string(allow ? "allow " : "deny ") + std::to_string(id));
}

void HeadlessToolkit::answer_permission_query(uint64_t id, int32_t state) {
    // Not matched against permission_asks, so any id is logged, for example "query 4 -1".
    owner->permission_answers.push_back("query " + std::to_string(id) + " " + std::to_string(state));
}

Platform::FavouritesFile HeadlessToolkit::read_site_permissions() { return owner->site_permissions_file; }

bool HeadlessToolkit::write_site_permissions(const std::string& text) {
    // A file marked unreadable refuses the write before anything is logged or changed.
    if (!owner->site_permissions_file.ok) return false;
    owner->site_permissions_writes.push_back(text);
    owner->site_permissions_file.text = text;
    // After a successful write, the next read no longer reports a damaged file that was moved
    // aside.
    owner->site_permissions_file.set_aside.clear();
    return true;
}

Platform::FavouritesFile HeadlessToolkit::read_favourites() { return owner->favourites_file; }

bool HeadlessToolkit::write_favourites(const std::string& text) {
    // The second switch lets a test make writes fail while reads still succeed.
    if (!owner->favourites_file.ok || owner->favourites_refuse_writes) return false;
    owner->favourites_writes.push_back(text);
    owner->favourites_file.text = text;
    owner->favourites_file.set_aside.clear();
    return true;
}

void HeadlessToolkit::show_menu(Control& below, const std::vector<Platform::MenuItem>& items) {
    owner->menu = items;
    // Kept as a reference by number, not a pointer, so it stays harmless if the control is
    // destroyed. The user's pick is not simulated here.
    owner->menu_below = below.ref;
}

void HeadlessToolkit::open_user_file(int32_t purpose, const std::string& title) {
    owner->file_calls.push_back("open " + std::to_string(purpose) + " " + title);
}

void HeadlessToolkit::save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                                     const std::string& bytes) {
    owner->file_calls.push_back("save " + std::to_string(purpose) + " " + title + " " + name);
    // The log line leaves the bytes out; they are kept here, and each save replaces those of the
    // one before.
    owner->saved_bytes = bytes;
}

// --- the history: a list in memory -------------------------------------------------

namespace {

// The match is exact as to case, and an empty text matches each entry.
bool holds(const HistoryEntry& e, const std::string& text) {
    return e.title.find(text) != std::string::npos || e.address.find(text) != std::string::npos;
}

}  // namespace

void HeadlessToolkit::history_visit(const std::string& address, const std::string& title) {
    owner->history_calls.push_back("visit " + address + "|" + title);
    // A repeated visit raises the count and leaves the stored title, time and place in the list
    // alone. A new address goes to the end.
    for (auto& e : owner->history) {
        if (e.address == address) {
            ++e.visits;
            return;
        }
    }
    owner->history.push_back({address, title, 0, 1});
}

void HeadlessToolkit::history_title(const std::string& address, const std::string& title) {
    owner->history_calls.push_back("title " + address + "|" + title);
    // An address that was never visited adds no entry, though the call is still logged.
    for (auto& e : owner->history)
        if (e.address == address) e.title = title;
}

std::vector<HistoryEntry> HeadlessToolkit::history_suggest(const std::string& text, int32_t limit) {
    std::vector<HistoryEntry> out;
    // Matches come in stored order until the limit is reached; a limit of 0 or less gives none.
    for (const auto& e : owner->history)
        if (int32_t(out.size()) < limit && holds(e, text)) out.push_back(e);
    return out;
}

std::vector<HistoryEntry> HeadlessToolkit::history_list(const std::string& text, int32_t limit) {
    std::vector<HistoryEntry> out;
    for (const auto& e : owner->history)
        if (int32_t(out.size()) < limit && (text.empty() || holds(e, text))) out.push_back(e);
    return out;
}

void HeadlessToolkit::history_remove(const std::string& address) {
    owner->history_calls.push_back("remove " + address);
    // Needs the exact address; one that is not there removes nothing.
    std::erase_if(owner->history, [&](const HistoryEntry& e) { return e.address == address; });
}

void HeadlessToolkit::history_remove_range(int64_t from_ms, int64_t to_ms) {
    owner->history_calls.push_back("range " + std::to_string(from_ms) + " " + std::to_string(to_ms));
    // The start is included and the end is not: from 100 to 200 removes a page visited at 100 and
    // keeps one at 200.
    std::erase_if(owner->history,
                  [&](const HistoryEntry& e) { return e.last_visit_ms >= from_ms && e.last_visit_ms < to_ms; });
}

void HeadlessToolkit::set_developer_tools(bool on) { owner->developer_tools = on; }

void HeadlessToolkit::clear_browsing_data(int32_t what, int32_t seconds) {
    owner->history_calls.push_back("clear " + std::to_string(what) + " " + std::to_string(seconds));
    // Only a full clearing (0 seconds) with the History bit empties the list. A clearing of the
    // last 3600 seconds is logged and removes nothing.
    if ((what & ClearData::History) && seconds == 0) owner->history.clear();
}

void HeadlessToolkit::show_notification(uint64_t id, const std::string& site) {
    // Notifications, site data and bring_forward write to the same log, so a test sees their order
    // among one another.
    owner->identity_calls.push_back("notify " + std::to_string(id) + " " + site);
}

void HeadlessToolkit::drop_notification(uint64_t id) { owner->identity_calls.push_back("drop " + std::to_string(id)); }

void HeadlessToolkit::count_site_data(const std::string& host) { owner->identity_calls.push_back("count " + host); }

void HeadlessToolkit::clear_site_data(const std::string& host) { owner->identity_calls.push_back("clear " + host); }

int32_t HeadlessToolkit::login_store_state() { return owner->login_store; }

Platform::LoginOffer HeadlessToolkit::login_offer(uint64_t id) {
    auto it = owner->login_offers.find(id);
    return it == owner->login_offers.end() ? Platform::LoginOffer{} : it->second;
}

// An id can be answered once; later answers find no offer and are not logged.
void HeadlessToolkit::answer_login_offer(uint64_t id, bool save) {
    auto it = owner->login_offers.find(id);
    if (it == owner->login_offers.end()) return;
    owner->login_calls.push_back((save ? "save " : "forget ") + std::to_string(id));
    // The login is copied out of the offer before the offer is erased below, since the iterator is
    // no longer valid after that. Saving the same origin and user twice adds two entries.
    if (save) owner->logins.push_back({it->second.origin, it->second.user});
    owner->login_offers.erase(it);
}

void HeadlessToolkit::list_saved_logins() { owner->login_calls.push_back("list"); }

std::vector<Platform::SavedLogin> HeadlessToolkit::saved_logins() { return owner->logins; }

void HeadlessToolkit::remove_saved_login(const Platform::SavedLogin& login) {
    owner->login_calls.push_back("remove " + login.origin + " " + login.user);
    // Removes each entry with the same origin and user, so duplicates go together.
    std::erase(owner->logins, login);
}

void HeadlessToolkit::reveal_saved_password(const Platform::SavedLogin& login) {
    owner->login_calls.push_back("reveal " + login.origin + " " + login.user);
}

// Goes into the login log, in order with the keyring calls.
void HeadlessToolkit::set_spell_checking(bool on) { owner->login_calls.push_back(on ? "spelling 1" : "spelling 0"); }

void HeadlessToolkit::bring_forward(Control& window) {
    owner->identity_calls.push_back("forward " + std::to_string(window.ref.window));
}

}  // namespace tavrel
