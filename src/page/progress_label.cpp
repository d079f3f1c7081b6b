#include "page/progress_label.h"

#include <cmath>

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

constexpr double kTolerance = 0.0000001;

ControlRef progress_label(Program& p) { return p.main(main_form::透明标签_载入进度); }

// A screen reader hears the load of the tab on show in steps of ten, not
// every figure the label shows; its end is the status strip's "完毕".
void say_progress(Program& p, double percent) {
    if (sender_tab_number(p) != p.current_tab) return;
    const int32_t tens = int32_t(percent / 10) * 10;
    if (tens < 10 || tens >= 100) return;
    p.ui.set_text(progress_label(p), Prop::AccessibleName, "载入 " + number_to_text(tens) + "%");
}

}  // namespace

void on_progress_change(Program& p, int32_t progress, int32_t maximum) {
    // volatile keeps the product a rounded double before the division, as
    // the percentages shown depend on it (no fused or extended arithmetic).
    volatile double scaled = static_cast<double>(progress) * 100.0;
    double percent = scaled / static_cast<double>(maximum);
    ControlRef label = progress_label(p);
    if (std::isnan(percent) || std::fabs(percent) <= kTolerance) {
        p.ui.set_int(label, Prop::Visible, 0);
        return;
    }
    // Above 100 (the engine over-reporting), below 0 (the end-of-load signal)
    // and infinite (a maximum of 0) leave the last figure as it is.
    if (percent > kTolerance && percent - 100.0 <= kTolerance) {
        p.ui.set_int(label, Prop::Visible, 1);
        p.ui.set_text(label, Prop::Caption, format_number(percent, 1, false) + "%");
        say_progress(p, percent);
    }
}

void on_progress_timer_tick(Program& p) {
    ControlRef label = progress_label(p);
    std::string text = remove_spaces(p.ui.get_text(label, Prop::Caption));
    bool visible = p.ui.get_int(label, Prop::Visible) != 0;
    if ((text.empty() && visible) || text == "100.0%") {
        p.ui.set_int(label, Prop::Visible, 0);
        return;
    }
    p.ui.redraw(label);
}

}  // namespace tavrel
