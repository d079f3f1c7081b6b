#include "page/status_window.h"

#include <algorithm>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/blocked_requests.h"
#include "page/browser_events.h"
#include "page/downloads.h"
#include "page/notices.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

constexpr int32_t kFadeStep = 20;
constexpr int32_t kUsualTop = 200, kFullStrength = 255;

ControlRef fade_timer(Program& p) { return p.status(status_form::时钟_渐隐显示); }
ControlRef status_label(Program& p) { return p.status(status_form::标签_状态文本); }

// What the strip shows is also what a screen reader hears, politely: the
// strip is a live region.
void set_status_caption(Program& p, const std::string& text) {
    p.ui.set_text(status_label(p), Prop::Caption, text);
    p.ui.set_text(status_label(p), Prop::AccessibleName, text);
}

// The end of a load on show, which the strip says by going away, is said
// aloud where the load's progress was, in the main window: the strip is
// often gone by then. Emptied first, so that the next load's end is news again.
void announce_load_done(Program& p) {
    const ControlRef progress = p.main(main_form::透明标签_载入进度);
    p.ui.set_text(progress, Prop::AccessibleName, "");
    p.ui.set_text(progress, Prop::AccessibleName, "完毕");
}

bool fade_running(Program& p) { return p.ui.get_int(fade_timer(p), Prop::TimerPeriod) != 0; }
bool status_visible(Program& p) { return p.ui.get_int(p.status_window, Prop::Visible) != 0; }

// The texts with which the engine says a load is over: the strip goes away.
bool is_final_status(const std::string& text) {
    return text.empty() || text == "Done" || text == "完毕";
}

// While the strip fades in, the newest text of the tab on show is the one
// that must end up on it: a final text waits for the fade-in to end, any
// other text replaces the caption (and cancels a waiting fade-out). During a
// fade-out the text is dropped; the next one fades the strip in again.
void status_text_during_fade(Program& p, const std::string& text) {
    if (p.fade_direction != 1) return;
    if (event_tab_index(p) != p.current_tab) return;
    if (is_final_status(text)) {
        if (download_news_takes_strip(p)) return;
        p.status_fade_out_pending = 1;
        return;
    }
    p.status_fade_out_pending = 0;
    page_text_takes_strip(p);
    set_status_caption(p, text);
}

}  // namespace

void on_status_window_created(Program& p) {
    p.status_opacity_max = kUsualTop;
    p.ui.native().set_child_style(p.ui.native_handle(p.status_window));
    p.ui.set_int(p.status_window, Prop::Height, p.ui.get_int(status_label(p), Prop::Height));
    set_status_opacity(p, 200);
    p.ui.set_int(p.status_window, Prop::Width, p.ui.get_int(status_label(p), Prop::Width));
}

void place_status_window(Program& p) {
    // The main window's layout can run before the status window is loaded.
    if (!p.ui.window_exists(p.status_window) || !p.frame_insets) return;
    ControlRef strip = p.main(main_form::高级选择夹_网页);
    int32_t side = p.ui.get_int(strip, Prop::HeaderSide);
    if (side > 1) return;

    const FrameInsets& in = p.insets();
    double main_left = p.ui.get_int(p.main_window, Prop::Left);
    double main_top = p.ui.get_int(p.main_window, Prop::Top);
    double main_height = p.ui.get_int(p.main_window, Prop::Height);

    p.ui.set_int(p.status_window, Prop::Left, to_int32(main_left + 5));

    double own_height = p.ui.get_int(p.status_window, Prop::Height);
    double top;
    if (side == 1) {
        // Headers below the page: sit on top of the header row.
        double header_row = double(p.ui.get_int(strip, Prop::Height)) -
                            double(p.ui.get_int(strip, Prop::PageHeight));
        top = main_top + main_height - own_height - header_row - 3;
    } else {
        top = main_top + main_height - double(in.bottom) - own_height - 1;
    }
    p.ui.set_int(p.status_window, Prop::Top, to_int32(top));

    double width = double(p.ui.client_width(p.main_window)) - 20 - in.left - in.right;
    p.ui.set_int(p.status_window, Prop::Width, to_int32(width));
    p.ui.set_int(status_label(p), Prop::Width, p.ui.get_int(p.status_window, Prop::Width));
}

void set_status_opacity(Program& p, int32_t alpha) {
    p.status_opacity = alpha;
    p.ui.set_window_opacity(p.ui.native_handle(p.status_window), alpha);
}

void start_fade_in(Program& p) {
    p.fade_direction = 1;
    p.status_fade_out_pending = 0;
    p.ui.set_int(p.status_window, Prop::Visible, 1);
    p.ui.set_int(fade_timer(p), Prop::TimerPeriod, 1);
    set_status_opacity(p, 0);
}

void start_fade_out(Program& p) {
    p.fade_direction = 0;
    p.status_fade_out_pending = 0;
    p.ui.set_int(fade_timer(p), Prop::TimerPeriod, 1);
}

void on_fade_timer_tick(Program& p) {
    if (p.fade_direction == 1) {
        if (p.status_opacity < p.status_opacity_max) {
            set_status_opacity(p, std::min(p.status_opacity + kFadeStep, p.status_opacity_max));
        } else if (p.status_fade_out_pending) {
            start_fade_out(p);
        } else {
            p.ui.set_int(fade_timer(p), Prop::TimerPeriod, 0);
        }
        return;
    }
    if (p.status_opacity > 1) {
        set_status_opacity(p, std::max(p.status_opacity - kFadeStep, 0));
    } else {
        p.ui.set_int(p.status_window, Prop::Visible, 0);
        p.ui.set_int(fade_timer(p), Prop::TimerPeriod, 0);
        crash_notice_left_strip(p);
    }
}

void show_status_notice(Program& p, const std::string& text) {
    crash_notice_left_strip(p);
    set_status_caption(p, text);
    p.status_fade_out_pending = 0;
    // Fading out, or gone: come back. Fading in or shown: just stay.
    if (!status_visible(p) || (fade_running(p) && p.fade_direction == 0)) start_fade_in(p);
}

void set_status_strength(Program& p, bool full) {
    const int32_t top = full ? kFullStrength : kUsualTop;
    p.status_opacity_max = top;
    // A fade under way ends at the new top by itself.
    if (status_visible(p) && !fade_running(p) && p.status_opacity != top) set_status_opacity(p, top);
}

void on_status_text_change(Program& p, const std::string& page_text) {
    if (!p.ui.window_exists(p.status_window)) return;
    if (!page_text.empty() && is_final_status(page_text) && event_tab_index(p) == p.current_tab)
        announce_load_done(p);
    // The end of a load on show is the moment for a message that waits: the
    // page is there, and nothing else is about to take the strip.
    if (!p.status_notice.empty() && !page_text.empty() && is_final_status(page_text) &&
        event_tab_index(p) == p.current_tab) {
        const std::string notice = std::move(p.status_notice);
        p.status_notice.clear();
        show_status_notice(p, notice);
        notice_reached_strip(p);
        return;
    }
    if (!page_text.empty() && is_final_status(page_text) && event_tab_index(p) == p.current_tab &&
        say_blocked_requests_at_load_end(p))
        return;
    const std::string text = page_text_for_display(page_text);
    if (fade_running(p)) {
        status_text_during_fade(p, text);
        return;
    }
    if (event_tab_index(p) != p.current_tab) {
        refresh_selected_tab(p);
        return;
    }
    if (is_final_status(text)) {
        // Download news outlasts the page's texts: it comes back when they go.
        if (download_news_takes_strip(p)) return;
        if (status_visible(p)) start_fade_out(p);
        return;
    }
    page_text_takes_strip(p);
    set_status_caption(p, text);
    if (!status_visible(p)) start_fade_in(p);
    refresh_selected_tab(p);
}

void on_popups_blocked(Program& p, int32_t count) {
    if (!p.ui.window_exists(p.status_window) || count <= 0) return;
    crash_notice_left_strip(p);
    set_status_caption(p, "已阻止 " + number_to_text(count) + " 个弹出窗口");
    if (!status_visible(p) || p.fade_direction != 1) start_fade_in(p);
    else p.status_fade_out_pending = 0;
}

}  // namespace tavrel
