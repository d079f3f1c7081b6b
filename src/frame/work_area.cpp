#include "frame/work_area.h"

#include "base/program.h"
#include "frame/layout.h"
#include "page/status_window.h"
#include "tabs/tab_close.h"
#include "tabs/tab_strip.h"

namespace tavrel {

namespace {

constexpr int32_t kStateNormal = 0;
constexpr int32_t kStateMinimised = 2;

}  // namespace

Rect compute_work_area(Program& p) {
    const int32_t sw = p.ui.screen_width();
    const int32_t sh = p.ui.screen_height();
    const EdgeRect bar = p.ui.native().taskbar_rect();

    // Each test is checked on its own and the last one that holds decides:
    // a bar covering a whole corner satisfies two of them.
    Rect area{};
    bool found = false;
    if (bar.top <= 0 && bar.left <= 0 && bar.right >= sw) {  // along the top
        area = {0, bar.bottom, sw, sh - bar.bottom};
        found = true;
    }
    if (bar.left <= 0 && bar.right >= sw && bar.bottom >= sh) {  // along the bottom
        area = {0, 0, sw, bar.top};
        found = true;
    }
    if (bar.top <= 0 && bar.left <= 0 && bar.bottom >= sh) {  // down the left
        area = {bar.right, 0, sw - bar.right, sh};
        found = true;
    }
    if (bar.top <= 0 && bar.right >= sw && bar.bottom >= sh) {  // down the right
        area = {0, 0, bar.left, sh};
        found = true;
    }
    // No panel at all, or one we cannot place against an edge of this
    // screen: the whole screen is usable. Keeping the empty rectangle would
    // "maximise" the window into a 7-pixel speck.
    if (!found) area = {0, 0, sw, sh};

    // Grow outward so that the three drawn border pixels lie just off the
    // usable screen on every side; the extra pixel on the right and bottom
    // is the undrawn last column and row.
    const int32_t m = p.window_margin;
    area.top -= m;
    area.left -= m;
    area.height += 2 * m + 1;
    area.width += 2 * m + 1;
    return area;
}

bool is_on_work_area(Program& p, ControlRef window) {
    const Rect area = compute_work_area(p);
    const Rect now{p.ui.get_int(window, Prop::Left), p.ui.get_int(window, Prop::Top),
                   p.ui.get_int(window, Prop::Width), p.ui.get_int(window, Prop::Height)};
    if (now == area) return true;
    // A window manager that keeps every window inside the usable screen
    // puts the maximised window there, without the margins around it. It
    // is still maximised: otherwise its restore button would become a
    // maximise that changes nothing, and the window could never come back.
    const int32_t m = p.window_margin;
    const Rect usable{area.left + m, area.top + m, area.width - 2 * m - 1, area.height - 2 * m - 1};
    return now == usable;
}

void fit_to_work_area(Program& p, ControlRef window) {
    const Rect area = compute_work_area(p);
    p.ui.set_int(window, Prop::Left, area.left);
    p.ui.set_int(window, Prop::Top, area.top);
    p.ui.set_int(window, Prop::Width, area.width);
    p.ui.set_int(window, Prop::Height, area.height);
}

void toggle_maximise(Program& p) {
    const ControlRef w = p.main_window;
    if (is_on_work_area(p, w)) {
        // Size before position: the layout runs once for the restored size
        // while the window still sits where it was maximised.
        p.ui.set_int(w, Prop::WindowState, kStateNormal);
        const Rect r = *p.restore_rect;
        p.ui.set_int(w, Prop::Width, r.width);
        p.ui.set_int(w, Prop::Height, r.height);
        p.ui.set_int(w, Prop::Left, r.left);
        p.ui.set_int(w, Prop::Top, r.top);
        return;
    }
    Rect& saved = *p.restore_rect;
    saved.left = p.ui.get_int(w, Prop::Left);
    saved.top = p.ui.get_int(w, Prop::Top);
    saved.width = p.ui.get_int(w, Prop::Width);
    saved.height = p.ui.get_int(w, Prop::Height);
    // On record before the writes: a window manager may pull the growing
    // window back inside the usable screen, and its report can arrive while
    // the layout lets events run in the middle of the writes. The position
    // handling puts such a window back only if it knows the size it has.
    const Rect area = compute_work_area(p);
    p.maximised_size->width = area.width;
    p.maximised_size->height = area.height;
    fit_to_work_area(p, w);
    // Read back rather than taken from the work area: the size handling may
    // have enforced its minimum in between.
    p.maximised_size->width = p.ui.get_int(w, Prop::Width);
    p.maximised_size->height = p.ui.get_int(w, Prop::Height);
}

void on_main_window_position_changed(Program& p) {
    const ControlRef w = p.main_window;
    // The screen's rectangle is not a maximised window dragged away.
    if (p.fullscreen.active) {
        place_status_window(p);
        return;
    }
    // A window with the maximised size that was dragged away is still
    // "maximised" to the user: put it back.
    if (!is_on_work_area(p, w) && p.ui.get_int(w, Prop::Width) == p.maximised_size->width &&
        p.ui.get_int(w, Prop::Height) == p.maximised_size->height) {
        fit_to_work_area(p, w);
        p.maximised_size->width = p.ui.get_int(w, Prop::Width);
        p.maximised_size->height = p.ui.get_int(w, Prop::Height);
        // The size did not change, so no layout runs to swap maximise for
        // restore; a window pulled off the work area by its window manager
        // in the middle of a maximise was laid out while still off it.
        place_title_buttons(p);
    }
    place_status_window(p);
}

void on_minimise_clicked(Program& p) { p.ui.set_int(p.main_window, Prop::WindowState, kStateMinimised); }

void on_exit_clicked(Program& p) { request_exit(p); }

void on_main_window_first_activated(Program& p) {
    p.main_window_activated = 1;
    place_tab_buttons(p);
}

void on_title_label_mouse_down(Program& p) {
    // The window has no system caption; the title label stands in for it.
    // A maximised window dragged away snaps back through the position handling.
    p.ui.native().begin_window_move_drag(p.ui.native_handle(p.main_window));
}

}  // namespace tavrel
