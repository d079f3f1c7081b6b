/*
 * Moves the keyboard focus round the main window's parts and, inside the toolbar and the tab
 * strip, from item to item. No position is kept between calls: the focused control is asked for
 * each time and matched to a part, and the step is counted from there. The toolbar's buttons are
 * likewise gathered afresh on each call, so a button hidden or disabled since is skipped.
 */
#include "page/focus_regions.h"

#include <algorithm>
#include <vector>

#include "base/forms.h"
#include "base/program.h"
#include "page/address_bar.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;

// The order here is the order of the round; kRegions is no part but their number, the modulus in
// focus_next_region.
enum Region { kToolbar, kAddress, kStrip, kPage, kRegions };

// The picture buttons a keyboard user can press, in no particular order:
// the layout decides where each lies, and the order follows it.
constexpr uint32_t kToolbarButtons[] = {
    m::图形按钮_后退, m::图形按钮_前进, m::图形按钮_主页, m::图形按钮_收藏, m::图形按钮_刷新, m::图形按钮_停止载入,
    m::图形按钮_转到, m::图形按钮_配置,
};
constexpr uint32_t kTitleButtons[] = {
    m::图形按钮_最小化, m::图形按钮_最大化, m::图形按钮_还原, m::图形按钮_关闭标签, m::图形按钮_退出程序,
};

// The buttons shown and usable now, the toolbar's left to right, then the
// title bar's. A disabled-look twin stands for a command that is not there.
std::vector<ControlRef> toolbar_row(Program& p) {
    std::vector<ControlRef> row;
    auto add = [&](const uint32_t* ids, size_t n) {
        std::vector<ControlRef> part;
        for (size_t i = 0; i < n; ++i) {
            const ControlRef b = p.main(ids[i]);
            if (p.ui.get_int(b, Prop::Visible) && p.ui.get_int(b, Prop::Enabled)) part.push_back(b);
        }
        // Each group is sorted by itself, so the title bar's buttons follow the toolbar's wherever
        // they lie.
        std::stable_sort(part.begin(), part.end(), [&](ControlRef a, ControlRef b) {
            return p.ui.get_int(a, Prop::Left) < p.ui.get_int(b, Prop::Left);
        });
        row.insert(row.end(), part.begin(), part.end());
    };
    add(kToolbarButtons, std::size(kToolbarButtons));
    add(kTitleButtons, std::size(kTitleButtons));
    return row;
}

ControlRef strip(Program& p) { return p.main(m::高级选择夹_网页); }

// Whatever is not recognised, no focus and another window's control included, counts as the page;
// a step of 1 from there leads to the toolbar.
Region region_of(Program& p, ControlRef focused) {
    if (focused == ControlRef{} || focused.window != p.main_window.window) return kPage;
    if (focused == p.main(m::地址编辑框)) return kAddress;
    if (focused == strip(p)) return kStrip;
    const auto row = toolbar_row(p);
    if (std::find(row.begin(), row.end(), focused) != row.end()) return kToolbar;
    return kPage;
}

void focus_region(Program& p, Region r) {
    switch (r) {
        case kToolbar: {
            const auto row = toolbar_row(p);
            // With no usable button the focus stays where it was.
            if (!row.empty()) p.ui.focus(row.front());
            break;
        }
        case kAddress: focus_address_box(p); break;
        case kStrip: p.ui.focus(strip(p)); break;
        default:
            if (p.tab_table && p.tabs().has(p.current_tab)) p.ui.focus(p.tabs().at(p.current_tab).browser);
            break;
    }
}

}  // namespace

void focus_next_region(Program& p, int32_t step) {
    const Region now = region_of(p, p.ui.focused_control());
    // The remainder of a negative number is negative in C++, hence the second one: from kToolbar,
    // -1 % 4 is -1, plus 4 is 3, kPage.
    focus_region(p, Region(((now + step) % kRegions + kRegions) % kRegions));
}

void focus_step_in_region(Program& p, int32_t step) {
    const ControlRef focused = p.ui.focused_control();
    switch (region_of(p, focused)) {
        case kToolbar: {
            const auto row = toolbar_row(p);
            // region_of found the control in this same row, so the search succeeds and n is at
            // least 1.
            const auto at = std::find(row.begin(), row.end(), focused);
            const int32_t n = int32_t(row.size()), i = int32_t(at - row.begin());
            p.ui.focus(row[size_t(((i + step) % n + n) % n)]);
            break;
        }
        case kStrip: {
            if (!p.tab_table) return;
            const int32_t n = p.tabs().count();
            if (n < 2) return;
            // Tabs count from 1, SelectedTab from 0. From tab 1 of 5 with step -1: -1 % 5 is -1,
            // plus 5 is 4, so next is 5 and 4 is written.
            const int32_t next = ((p.current_tab - 1 + step) % n + n) % n + 1;
            p.ui.set_int(strip(p), Prop::SelectedTab, next - 1);
            // The write raised the strip's selection unless that header was selected already.
            if (p.current_tab != next) refresh_selected_tab(p);
            break;
        }
        default: break;
    }
}

}  // namespace tavrel
