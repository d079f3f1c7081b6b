// More tabs than the strip's header row holds: the strip scrolls its headers,
// and the program keeps the selected header, the close buttons and the
// new-tab button where the user can reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabs/tab_overflow.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

// A strip narrow enough that 33 headers overflow it at the shortest caption.
constexpr Rect kNarrowStrip{3, 53, 400, 503};

struct OverflowRig : TabsRig {
    // Each page's title arrives before the next tab opens; titles of both
    // kinds, so that the headers differ in width.
    explicit OverflowRig(int tabs, const Rect& strip_place = kNarrowStrip) : TabsRig(1) {
        set_strip(strip_place);
        place_tab_buttons(p);
        for (int i = 1;; ++i) {
            title(i, i % 2 ? "Page " + std::to_string(i) : "第" + std::to_string(i) + "页");
            if (count() == tabs) break;
            open("http://127.0.0.1/" + std::to_string(count() + 1));
        }
    }

    void title(int tab, const std::string& text) {
        ui.set_location(view(tab), "http://127.0.0.1/" + std::to_string(tab), text);
        ui.raise(view(tab), EventKind::TitleChange, 0, 0, 0, text);
    }

    Rect view_rect() { return ui.tab_view_rect(strip()); }
    Rect header(int position) { return ui.tab_rect(strip(), position); }
    bool shown(int position) {
        const Rect h = header(position);
        return lies_in_header_view(view_rect(), h.left, h.width);
    }
    int first_shown() { return get(strip(), Prop::HeaderScroll); }
    void wheel(int headers) { ui.scroll_strip(strip(), headers); }
};

// What the user can reach, whatever was done last: each close button shows
// exactly while its header shows whole (on headers it would mostly cover,
// only on the tab on show under the pointer), on that header's right end; the
// new-tab button follows the last header shown and stays clear of the
// scroll arrows behind the reserve.
void expect_buttons_follow_headers(OverflowRig& r) {
    const Rect view = r.view_rect();
    const int strip_left = r.get(r.strip(), Prop::Left);
    int last_shown = -1;
    for (int i = 0; i < r.count(); ++i) {
        SCOPED_TRACE("header " + std::to_string(i));
        const Rect h = r.header(i);
        const ControlRef b = r.button(i + 1);
        const bool crowded = 2 * r.get(b, Prop::Width) > h.width;
        const bool pointed = i == r.selected() && r.p.tabs().hovered == i;
        ASSERT_EQ(r.visible(b), r.shown(i) && (!crowded || pointed));
        if (!r.shown(i)) continue;
        last_shown = i;
        EXPECT_EQ(r.get(b, Prop::Left), strip_left + h.left + h.width - r.get(b, Prop::Width));
    }
    ASSERT_GE(last_shown, 0);
    const Rect last = r.header(last_shown);
    const ControlRef plus = r.main(图形按钮_新建标签);
    const int plus_left = r.get(plus, Prop::Left);
    EXPECT_EQ(plus_left, strip_left + last.left + last.width + kNewTabButtonGap);
    EXPECT_LE(plus_left + r.get(plus, Prop::Width),
              strip_left + view.left + view.width + r.get(r.strip(), Prop::HeaderReserve));
}

void expect_selected_shown(OverflowRig& r) {
    const int selected = r.selected();
    EXPECT_TRUE(r.shown(selected)) << "selected " << selected << ", first shown " << r.first_shown();
    EXPECT_EQ(r.p.current_tab, selected + 1);
}

TEST(TabOverflow, TheSelectedHeaderAndTheButtonsStayReachable) {
    enum class Pick { First, Middle, Last };
    for (int tabs : {1, 8, 33, 60}) {
        for (Pick pick : {Pick::First, Pick::Middle, Pick::Last}) {
            SCOPED_TRACE(std::to_string(tabs) + " tabs, pick " + std::to_string(int(pick)));
            OverflowRig r(tabs);
            const int target = pick == Pick::First ? 0 : pick == Pick::Middle ? tabs / 2 : tabs - 1;
            // Another tab on show, and the strip scrolled away from the header about to be selected.
            if (tabs > 1 && r.selected() == target) r.select_in_strip(target == 0 ? tabs - 1 : 0);
            r.wheel(pick == Pick::First ? tabs : -tabs);

            r.select_in_strip(target);
            expect_selected_shown(r);
            expect_buttons_follow_headers(r);

            // Closing the selected tab selects a neighbour, which shows.
            if (tabs > 1) {
                r.strip_close(r.selected());
                ASSERT_EQ(r.count(), tabs - 1);
                expect_selected_shown(r);
                expect_buttons_follow_headers(r);
            }

            // A new tab's header shows, selected, and the new-tab button right behind it.
            r.wheel(-tabs);
            r.open("http://127.0.0.1/new");
            expect_selected_shown(r);
            EXPECT_EQ(r.selected(), r.count() - 1);
            expect_buttons_follow_headers(r);
        }
    }
}

// Up to the shortest caption the headers fit and nothing scrolls: the
// captions are halved as before and the new-tab button sits behind the last header.
TEST(TabOverflow, HeadersThatFitDoNotScroll) {
    for (int tabs : {1, 8}) {
        SCOPED_TRACE(tabs);
        OverflowRig r(tabs, TabsRig::kStrip);
        for (int i = 0; i < tabs; ++i) EXPECT_TRUE(r.shown(i)) << i;
        r.wheel(1);
        EXPECT_EQ(r.first_shown(), 0);
        EXPECT_EQ(r.view_rect().left + r.view_rect().width,
                  TabsRig::kStrip.width - r.get(r.strip(), Prop::HeaderReserve));
        const Rect last = r.header(tabs - 1);
        EXPECT_EQ(r.get(r.main(图形按钮_新建标签), Prop::Left), TabsRig::kStrip.left + last.left + last.width + 5);
    }
    OverflowRig r(33);
    EXPECT_EQ(r.p.caption_length, 1);
    EXPECT_FALSE(r.shown(0));
}

// The wheel and the arrows reach every header, one at a time; the strip
// stays where the user leaves it while pages load in other tabs, and comes
// back to the selected header on the next selection or resize.
TEST(TabOverflow, EveryHeaderCanBeScrolledToAndTheStripStaysWhereTheUserLeftIt) {
    OverflowRig r(60);
    ASSERT_EQ(r.selected(), 59);
    r.wheel(-60);
    ASSERT_EQ(r.first_shown(), 0);
    std::vector<bool> seen(60, false);
    for (int step = 0; step < 60; ++step) {
        for (int i = 0; i < 60; ++i)
            if (r.shown(i)) seen[size_t(i)] = true;
        expect_buttons_follow_headers(r);
        r.wheel(1);
    }
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(seen[size_t(i)]) << "header " << i << " never showed";

    r.wheel(-60);
    r.title(59, "A title that arrives later");
    r.title(3, "Another one");
    EXPECT_EQ(r.first_shown(), 0);
    EXPECT_FALSE(r.shown(59));
    expect_buttons_follow_headers(r);

    // A resize lays the strip out afresh, and the selected header shows again.
    r.ui.set_int(r.p.main_window, Prop::Width, r.get(r.p.main_window, Prop::Width) - 10);
    expect_selected_shown(r);
    expect_buttons_follow_headers(r);

    r.wheel(-60);
    r.select_in_strip(30);
    expect_selected_shown(r);
    expect_buttons_follow_headers(r);
}

}  // namespace
}  // namespace tavrel::testing
