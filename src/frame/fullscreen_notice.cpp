#include "frame/fullscreen_notice.h"

#include <algorithm>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/text.h"
#include "base/program.h"

namespace tavrel {

namespace {

namespace n = fullscreen_notice_form;

constexpr int32_t kShowMs = 4000;
// A host longer than this is cut: the notice stays a strip, not a banner.
constexpr int32_t kHostBytes = 64;
// What a GBK byte of the notice's font takes on screen, and the margins.
constexpr int32_t kPixelsPerByte = 8;
constexpr int32_t kSide = 14, kMinWidth = 220, kFromTop = 8;
constexpr int32_t kLineTop = 10, kLineHeight = 18, kLineGap = 4;

ControlRef part(Program& p, uint32_t id) { return {p.fullscreen_notice_window.window, id}; }

bool loaded(Program& p) {
    return p.fullscreen_notice_window.window != 0 && p.ui.window_exists(p.fullscreen_notice_window);
}

void place(Program& p, const std::string& host) {
    const std::string hint = p.ui.get_text(part(p, n::标签_提示), Prop::Caption);
    const int32_t bytes = std::max(gbk_length(host), gbk_length(hint));
    const int32_t width = std::max(kMinWidth, bytes * kPixelsPerByte + 2 * kSide);
    const int32_t lines = host.empty() ? 1 : 2;
    const int32_t height = 2 * kLineTop + lines * kLineHeight + (lines - 1) * kLineGap;

    p.ui.set_int(part(p, n::标签_网站), Prop::Visible, host.empty() ? 0 : 1);
    p.ui.set_text(part(p, n::标签_网站), Prop::Caption, host);
    for (uint32_t id : {n::标签_网站, n::标签_提示}) p.ui.set_int(part(p, id), Prop::Width, width - 2 * kSide);
    p.ui.set_int(part(p, n::标签_提示), Prop::Top, host.empty() ? kLineTop : kLineTop + kLineHeight + kLineGap);
    p.ui.set_int(part(p, n::外形框_边框), Prop::Width, width);
    p.ui.set_int(part(p, n::外形框_边框), Prop::Height, height);

    const ControlRef w = p.fullscreen_notice_window;
    p.ui.set_int(w, Prop::Width, width);
    p.ui.set_int(w, Prop::Height, height);
    p.ui.set_int(w, Prop::Left, (p.ui.screen_width() - width) / 2);
    p.ui.set_int(w, Prop::Top, kFromTop);
}

}  // namespace

void on_fullscreen_notice_created(Program& p) {
    // Clicks go through to the page below, as with the status strip.
    p.ui.native().set_child_style(p.ui.native_handle(p.fullscreen_notice_window));
}

void show_fullscreen_notice(Program& p, const std::string& host) {
    if (!p.ui.window_exists(p.main_window)) return;
    if (!loaded(p)) p.fullscreen_notice_window = p.ui.load_window(fullscreen_notice_form_spec(), p.main_window, false);
    place(p, cut_page_text(page_text_for_display(host), kHostBytes));
    p.ui.set_int(p.fullscreen_notice_window, Prop::Visible, 1);
    // Written again so that a second entry gets the notice's whole time.
    p.ui.set_int(part(p, n::时钟_全屏提示), Prop::TimerPeriod, 0);
    p.ui.set_int(part(p, n::时钟_全屏提示), Prop::TimerPeriod, kShowMs);
}

void hide_fullscreen_notice(Program& p) {
    if (!loaded(p)) return;
    p.ui.set_int(part(p, n::时钟_全屏提示), Prop::TimerPeriod, 0);
    p.ui.set_int(p.fullscreen_notice_window, Prop::Visible, 0);
}

void on_fullscreen_notice_timer(Program& p) { hide_fullscreen_notice(p); }

}  // namespace tavrel
