#include "frame/fullscreen.h"

#include "base/program.h"
#include "frame/fullscreen_notice.h"
#include "frame/layout.h"
#include "page/zoom.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// How long after a page's fullscreen ends only a click on the page lets a
// page back in: a page that re-enters on the next key would make Esc useless.
constexpr double kReentryGuardSeconds = 5;

Rect window_rect(Program& p) {
    const ControlRef w = p.main_window;
    return {p.ui.get_int(w, Prop::Left), p.ui.get_int(w, Prop::Top), p.ui.get_int(w, Prop::Width),
            p.ui.get_int(w, Prop::Height)};
}

// Size before place, as a restore does: the layout runs once for the new
// size while the window still sits where it was.
void put_window(Program& p, const Rect& r) {
    const ControlRef w = p.main_window;
    p.ui.set_int(w, Prop::Width, r.width);
    p.ui.set_int(w, Prop::Height, r.height);
    p.ui.set_int(w, Prop::Left, r.left);
    p.ui.set_int(w, Prop::Top, r.top);
}

// The web view of a tab still open, or none: a closed tab's view is gone.
bool view_of_open_tab(Program& p, ControlRef view) {
    if (!p.tab_table || view.control == 0) return false;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == view) return true;
    return false;
}

void focus_page(Program& p) {
    if (p.tab_table && p.tabs().has(p.current_tab)) p.ui.focus(p.tabs().at(p.current_tab).browser);
}

std::string host_on_show(Program& p, ControlRef page) {
    if (page.control == 0 && p.tab_table && p.tabs().has(p.current_tab)) page = p.tabs().at(p.current_tab).browser;
    return page.control ? address_host(p.ui.get_text(page, Prop::LocationAddress)) : std::string();
}

void note_page_left(Program& p) { p.fullscreen.page_left_at = p.ui.now_seconds(); }

// Whether the user's last input on the view can stand for asking its page
// into fullscreen. A modifier alone (the Ctrl of Ctrl+W), Esc or F11 never
// does: those keys are the browser's. Soon after a page left fullscreen,
// only a click made since then does.
bool page_may_enter(Program& p, int32_t input, int32_t click_age_ms) {
    if (input == PageInput::BareKey) return false;
    const double since_left = p.ui.now_seconds() - p.fullscreen.page_left_at;
    if (since_left >= kReentryGuardSeconds) return true;
    return input == PageInput::Click && click_age_ms >= 0 && click_age_ms / 1000.0 < since_left;
}

void enter_fullscreen(Program& p, ControlRef page) {
    FullscreenState& f = p.fullscreen;
    if (page.control) f.page = page;
    else f.by_user = true;
    // Every entry says whose page covers the screen now, also a page's own
    // inside the user's F11.
    show_fullscreen_notice(p, host_on_show(p, page));
    if (f.active) return;

    f.active = true;
    f.before = window_rect(p);
    f.restore_rect = *p.restore_rect;
    f.maximised = *p.maximised_size;
    p.ui.set_int(p.main_window, Prop::Fullscreen, 1);
    put_window(p, {0, 0, p.ui.screen_width(), p.ui.screen_height()});
    // Also when the window had the screen's size already and no size event ran.
    handle_main_window_resize(p);
    // The address box the focus may have been in is out of sight; keys go
    // to the page, whose unused Esc then comes back here.
    focus_page(p);
}

}  // namespace

void leave_fullscreen(Program& p) {
    FullscreenState& f = p.fullscreen;
    if (!f.active) return;
    const ControlRef page = f.page;
    const FullscreenState saved = f;
    f = FullscreenState{};
    f.page_left_at = page.control ? p.ui.now_seconds() : saved.page_left_at;
    hide_fullscreen_notice(p);
    // Its leave-fullscreen comes back as an event that then finds nothing to do.
    if (view_of_open_tab(p, page)) p.ui.leave_page_fullscreen(page);
    // On record before the window moves: the place handling snaps a window
    // of the maximised size back onto the work area.
    *p.restore_rect = saved.restore_rect;
    *p.maximised_size = saved.maximised;
    put_window(p, saved.before);
    handle_main_window_resize(p);
    p.ui.set_int(p.main_window, Prop::Fullscreen, 0);
}

void toggle_fullscreen(Program& p) {
    if (p.fullscreen.active) leave_fullscreen(p);
    else enter_fullscreen(p, {});
}

bool leave_fullscreen_on_escape(Program& p) {
    if (!p.fullscreen.active) return false;
    leave_fullscreen(p);
    return true;
}

void on_page_fullscreen(Program& p, bool entered, int32_t input, int32_t click_age_ms) {
    const ControlRef view = p.ui.event_sender();
    if (entered) {
        if (page_may_enter(p, input, click_age_ms)) enter_fullscreen(p, view);
        else p.ui.leave_page_fullscreen(view);  // asked inside the event: the engine never goes in
        return;
    }
    FullscreenState& f = p.fullscreen;
    if (!f.active || !(f.page == view)) return;
    f.page = {};
    note_page_left(p);
    // The user's own fullscreen outlasts the page's.
    if (!f.by_user) leave_fullscreen(p);
}

void fullscreen_follows_tab(Program& p) {
    FullscreenState& f = p.fullscreen;
    if (!f.active || f.page.control == 0) return;
    if (p.tab_table && p.tabs().has(p.current_tab) && p.tabs().at(p.current_tab).browser == f.page) return;
    if (f.by_user) {
        if (view_of_open_tab(p, f.page)) p.ui.leave_page_fullscreen(f.page);
        f.page = {};
        note_page_left(p);
        return;
    }
    leave_fullscreen(p);
}

}  // namespace tavrel
