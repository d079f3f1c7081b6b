#include "page/progress_label.h"

#include <cmath>

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"

namespace tavrel {

namespace {

constexpr double kTolerance = 0.0000001;

ControlRef progress_label(Program& p) { return p.main(main_form::透明标签_载入进度); }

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
