#include "frame/fullscreen.h"

#include "base/program.h"
#include "frame/layout.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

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

void enter_fullscreen(Program& p, ControlRef page) {
    FullscreenState& f = p.fullscreen;
    if (page.control) f.page = page;
    else f.by_user = true;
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

void on_page_fullscreen(Program& p, bool entered) {
    const ControlRef view = p.ui.event_sender();
    if (entered) {
        enter_fullscreen(p, view);
        return;
    }
    FullscreenState& f = p.fullscreen;
    if (!f.active || !(f.page == view)) return;
    f.page = {};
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
        return;
    }
    leave_fullscreen(p);
}

}  // namespace tavrel
