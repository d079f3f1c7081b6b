/*
 * Works out from the strip's rectangles which headers show whole and how far to scroll for the
 * selected one. Both questions rest on the same test, lies_in_header_view. A flag in Program
 * records whether the strip follows the selection: selecting sets it, a scroll by the user clears
 * it. reveal_selected_header scrolls whatever its value, so checking it is up to the caller.
 */
#include "tabs/tab_overflow.h"

#include "base/forms.h"
#include "base/program.h"
#include "tabs/tab_strip.h"

namespace tavrel {

namespace {

namespace m = main_form;

// Room behind the new-tab button before the scroll arrows begin.
constexpr int32_t kNewTabButtonMargin = 4;

ControlRef tab_strip(Program& p) { return p.main(m::高级选择夹_网页); }

}  // namespace

bool lies_in_header_view(const Rect& view, int32_t left, int32_t width) {
    return left >= view.left && left + width <= view.left + view.width;
}

void follow_selected_header(Program& p) { p.header_follows_selection = 1; }

void reveal_selected_header(Program& p) {
    const ControlRef strip = tab_strip(p);
    const int32_t selected = p.ui.get_int(strip, Prop::SelectedTab);
    if (selected < 0 || selected >= p.ui.tab_count(strip)) return;
    const Rect view = p.ui.tab_view_rect(strip);
    const Rect header = p.ui.tab_rect(strip, selected);
    if (lies_in_header_view(view, header.left, header.width)) return;

    const int32_t first = p.ui.get_int(strip, Prop::HeaderScroll);
    // Stays so when the header lies left of the view: it becomes the first one shown.
    int32_t wanted = selected;
    if (selected > first && header.left >= view.left) {
        // Headers before it leave the view one by one until its right end
        // comes in; a header wider than the whole view ends up first.
        const int32_t origin = p.ui.tab_rect(strip, first).left;
        const int32_t right = header.left + header.width;
        wanted = first;
        // With a view from 0 to 300, headers 100 wide and first 0, selected 4 ends at 500, so
        // wanted stops at 2.
        while (wanted < selected && right - (p.ui.tab_rect(strip, wanted).left - origin) > view.left + view.width)
            ++wanted;
    }
    if (wanted != first) p.ui.set_int(strip, Prop::HeaderScroll, wanted);
}

int32_t last_header_in_view(Program& p) {
    const ControlRef strip = tab_strip(p);
    const Rect view = p.ui.tab_view_rect(strip);
    int32_t last = -1;
    for (int32_t i = 0; i < p.ui.tab_count(strip); ++i) {
        const Rect r = p.ui.tab_rect(strip, i);
        // Headers scrolled off to the left fail this too, but the search goes on past them.
        if (lies_in_header_view(view, r.left, r.width)) last = i;
        else if (r.left >= view.left + view.width) break;
    }
    return last;
}

int32_t new_tab_button_reserve(Program& p) {
    return kNewTabButtonGap + p.ui.get_int(p.main(m::图形按钮_新建标签), Prop::Width) + kNewTabButtonMargin;
}

void on_tab_strip_scrolled(Program& p) {
    p.header_follows_selection = 0;
    place_tab_buttons(p);
}

}  // namespace tavrel
