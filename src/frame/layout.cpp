#include "frame/layout.h"

#include "base/forms.h"
#include "base/program.h"
#include "frame/frame_drawing.h"
#include "frame/work_area.h"
#include "page/find_in_page.h"
#include "page/site_permissions.h"
#include "page/status_window.h"
#include "tabs/tab_overflow.h"
#include "tabs/tab_strip.h"

namespace tavrel {

namespace {

namespace m = main_form;

constexpr int32_t kMinWidth = 320;
constexpr int32_t kMinHeight = 240;
constexpr int kMaxLayoutRounds = 16;

// Property access on the main window's controls, short enough that the
// layout below reads like the list of places it computes.
struct Controls {
    Program& p;
    int32_t get(uint32_t id, Prop prop) { return p.ui.get_int(p.main(id), prop); }
    void set(uint32_t id, Prop prop, int32_t v) { p.ui.set_int(p.main(id), prop, v); }
    int32_t left(uint32_t id) { return get(id, Prop::Left); }
    int32_t top(uint32_t id) { return get(id, Prop::Top); }
    int32_t width(uint32_t id) { return get(id, Prop::Width); }
    int32_t height(uint32_t id) { return get(id, Prop::Height); }
    void show(uint32_t id, bool on) { set(id, Prop::Visible, on ? 1 : 0); }
    // The client size is read afresh wherever a step needs it: a write may
    // have raised events that changed it.
    int32_t client_w() { return p.ui.client_width(p.main_window); }
    int32_t client_h() { return p.ui.client_height(p.main_window); }
};

}  // namespace

void handle_main_window_resize(Program& p) {
    // Our own size writes below, and the events dispatched in the middle,
    // come back here; only the outermost run does the work.
    if (p.resize_in_progress == 1) return;
    const ControlRef w = p.main_window;
    // A size that arrives while the events are dispatched is not handled by
    // its own event, so the layout would be left behind at the size before
    // it (the last steps of a drag come this way). Lay out again until the
    // window keeps the size it was laid out for; the bound only guards
    // against a window that never settles.
    for (int round = 0; round < kMaxLayoutRounds; ++round) {
        p.resize_in_progress = 1;
        int32_t laid_w = 0, laid_h = 0;
        try {
            if (p.ui.get_int(w, Prop::Width) < kMinWidth) p.ui.set_int(w, Prop::Width, kMinWidth);
            if (p.ui.get_int(w, Prop::Height) < kMinHeight) p.ui.set_int(w, Prop::Height, kMinHeight);
            laid_w = p.ui.get_int(w, Prop::Width);
            laid_h = p.ui.get_int(w, Prop::Height);
            layout_main_window(p);
            if (!p.fullscreen.active) draw_frame(p);
            apply_window_region(p, w);
            p.ui.process_events();
        } catch (...) {
            // A fault below must not leave every later size change ignored.
            p.resize_in_progress = 0;
            throw;
        }
        p.resize_in_progress = 0;
        if (!p.ui.window_exists(w)) return;
        if (p.ui.get_int(w, Prop::Width) == laid_w && p.ui.get_int(w, Prop::Height) == laid_h) break;
    }
    // A narrower strip may have pushed the selected header out of view.
    follow_selected_header(p);
    place_tab_buttons(p);
}

void layout_main_window(Program& p) {
    if (p.fullscreen.active) {
        // Only the page shows; the rest keeps its places for the way back.
        fit_tab_page(p, p.current_tab);
        place_status_window(p);
        return;
    }
    Controls c{p};
    const FrameInsets& ins = p.insets();

    c.set(m::画板_边框, Prop::Left, 0);
    c.set(m::画板_边框, Prop::Top, 0);
    c.set(m::画板_边框, Prop::Width, c.client_w());
    c.set(m::画板_边框, Prop::Height, c.client_h());

    c.set(m::标题标签, Prop::Left, ins.left);
    c.set(m::标题标签, Prop::Top, ins.top);
    c.set(m::标题标签, Prop::Width, c.client_w() - ins.left - ins.right);

    c.set(m::标签_工具栏背景, Prop::Left, ins.left);
    c.set(m::标签_工具栏背景, Prop::Top, ins.top + c.height(m::标题标签));
    c.set(m::标签_工具栏背景, Prop::Width, c.client_w() - ins.left - ins.right - 1);

    // The find strip, while it shows, is a row of its own under the toolbar;
    // hidden, it takes no room and nothing below moves.
    const int32_t find_height = find_strip_height(p);
    place_find_strip(p, ins.left, ins.top + c.height(m::标题标签) + c.height(m::标签_工具栏背景),
                     c.client_w() - ins.left - ins.right - 1);
    // A page's question, while one waits in the tab on show, is the row just
    // above the page (above the tab strip, under the find strip).
    place_permission_bar(p, ins.left, ins.top + c.height(m::标题标签) + c.height(m::标签_工具栏背景) + find_height,
                         c.client_w() - ins.left - ins.right - 1);
    const int32_t find_row = find_height + permission_bar_height(p);

    // The header side is written whatever its value; a hand-edited value
    // the strip cannot show leaves the strip where it is.
    c.set(m::高级选择夹_网页, Prop::HeaderSide, p.app_settings->tab_bar_position);
    if (c.get(m::高级选择夹_网页, Prop::HeaderSide) <= 1) {
        c.set(m::高级选择夹_网页, Prop::Left, ins.left);
        c.set(m::高级选择夹_网页, Prop::Top,
              ins.top + c.height(m::标题标签) + c.height(m::标签_工具栏背景) + find_row);
        c.set(m::高级选择夹_网页, Prop::Width, c.client_w() - ins.left - ins.right - 1);
        c.set(m::高级选择夹_网页, Prop::Height,
              c.client_h() - ins.top - ins.bottom - c.height(m::标题标签) -
                  c.height(m::标签_工具栏背景) - find_row - 1);
    }

    // The disabled-look twins and Stop stand in for their buttons.
    c.set(m::图形按钮_后退禁止, Prop::Left, c.left(m::图形按钮_后退));
    c.set(m::图形按钮_后退禁止, Prop::Top, c.top(m::图形按钮_后退));
    c.set(m::图形按钮_前进禁止, Prop::Left, c.left(m::图形按钮_前进));
    c.set(m::图形按钮_前进禁止, Prop::Top, c.top(m::图形按钮_前进));
    c.set(m::图形按钮_停止载入, Prop::Left, c.left(m::图形按钮_刷新));
    c.set(m::图形按钮_停止载入, Prop::Top, c.top(m::图形按钮_刷新));

    // The address box: three background pieces of which the middle one
    // stretches, the edit box laid over them, then Go and Settings.
    for (uint32_t piece : {m::标签_地址背景1, m::标签_地址背景2, m::标签_地址背景3})
        c.set(piece, Prop::Top, (ins.top + c.height(m::标题标签)) + 1);
    c.set(m::标签_地址背景1, Prop::Left, c.left(m::图形按钮_刷新) + c.width(m::图形按钮_刷新) + 3);
    c.set(m::标签_地址背景2, Prop::Left, c.left(m::标签_地址背景1) + c.width(m::标签_地址背景1));
    c.set(m::标签_地址背景2, Prop::Width,
          c.client_w() - c.left(m::标签_地址背景1) - c.width(m::标签_地址背景1) -
              c.width(m::图形按钮_转到) - c.width(m::图形按钮_配置) - 23);
    c.set(m::标签_地址背景3, Prop::Left, c.left(m::标签_地址背景2) + c.width(m::标签_地址背景2));
    c.set(m::地址编辑框, Prop::Left, c.left(m::标签_地址背景1) + 6);
    c.set(m::地址编辑框, Prop::Width, c.width(m::标签_地址背景2) + 14);
    c.set(m::图形按钮_转到, Prop::Left, c.left(m::标签_地址背景3) + c.width(m::标签_地址背景3) + 2);
    c.set(m::图形按钮_配置, Prop::Left, c.left(m::图形按钮_转到) + c.width(m::图形按钮_转到) + 1);

    // The progress percentage sits inside the right end of the address box.
    c.set(m::透明标签_载入进度, Prop::Left,
          c.left(m::地址编辑框) + c.width(m::地址编辑框) - c.width(m::透明标签_载入进度) - 3);
    c.set(m::透明标签_载入进度, Prop::Top, c.top(m::地址编辑框) + 4);

    place_title_buttons(p);
    fit_tab_page(p, p.current_tab);
    place_status_window(p);
}

void place_title_buttons(Program& p) {
    Controls c{p};
    const FrameInsets& ins = p.insets();
    const int32_t w = c.client_w();

    // Closing the only tab is not offered from the title bar.
    if (p.tabs().count() == 1) {
        c.show(m::图形按钮_关闭标签, false);
        c.set(m::图形按钮_退出程序, Prop::Left, w - c.width(m::图形按钮_退出程序) - ins.right);
    } else {
        c.show(m::图形按钮_关闭标签, true);
        c.set(m::图形按钮_关闭标签, Prop::Left, w - c.width(m::图形按钮_关闭标签) - ins.right);
        c.set(m::图形按钮_退出程序, Prop::Left,
              c.left(m::图形按钮_关闭标签) - c.width(m::图形按钮_退出程序) - 3);
    }
    c.set(m::图形按钮_最大化, Prop::Left, c.left(m::图形按钮_退出程序) - c.width(m::图形按钮_最大化));
    c.set(m::图形按钮_还原, Prop::Left, c.left(m::图形按钮_最大化));
    c.set(m::图形按钮_还原, Prop::Top, c.top(m::图形按钮_最大化));
    c.set(m::图形按钮_最小化, Prop::Left, c.left(m::图形按钮_最大化) - c.width(m::图形按钮_最小化));

    // Maximise and restore share one place; which shows follows the geometry.
    const bool maximised = is_on_work_area(p, p.main_window);
    c.show(m::图形按钮_还原, maximised);
    c.show(m::图形按钮_最大化, !maximised);
}

}  // namespace tavrel
