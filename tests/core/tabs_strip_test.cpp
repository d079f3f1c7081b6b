#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabs/navigation.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

std::string spaces(int n) { return std::string(size_t(n), ' '); }

// Captions at caption_length 16; lengths count GBK bytes, two per Chinese character.
TEST(TabStrip, MakeTabCaptionPadsShortTitlesAndCutsLongOnes) {
    struct Case {
        std::string title, caption;
    };
    const Case cases[] = {
        {"abc", "abc" + spaces(16)},                                  // 19 bytes
        {"0123456789abcdef", "0123456789abcdef  "},                   // exactly 16: 18 bytes
        {"0123456789abcdefXYZ", "0123456789abcdef  "},                // longer: cut, 18 bytes
        {"", spaces(19)},
        {"中文", "中文" + spaces(15)},
        {"中文标题测试一二三四", "中文标题测试一二  "},              // 8 characters kept
        {"a中文标题测试一二三", "a中文标题测试一  "},                // the 8th straddles: 17 bytes
        {"a中文标题测试一", "a中文标题测试一" + spaces(4)},          // 15 bytes: padded to 19
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        TabsRig r(2);
        ASSERT_EQ(r.p.caption_length, 16);
        EXPECT_EQ(make_tab_caption(r.p, c.title, 1), c.caption);
        EXPECT_EQ(r.hint(1), c.title);  // the hint keeps the whole title
        EXPECT_EQ(r.caption(1), "载入..");  // the caller sets the caption
    }
    EXPECT_EQ(gbk_length("a中文标题测试一  "), 17);
}

TEST(TabStrip, PadCaptionCutsThenPadsToOneByteMoreThanN) {
    struct Case {
        std::string text;
        int n;
        std::string padded;
    };
    const Case cases[] = {
        {"abc", 16, "abc" + spaces(14)},
        {"abcdef", 3, "abc "},
        {"", 0, " "},
        {"", 2, "   "},
        {"载入..", 8, "载入..   "},
        {"载入..  ", 4, "载入 "},
        {"中文", 3, "中  "},   // the cut leaves 2 bytes; padding counts bytes
        {"a中", 2, "a  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.n));
        EXPECT_EQ(pad_caption(c.text, c.n), c.padded);
    }
}

// The headers are counted as one more than there are, all as wide as the
// first; a 19-byte caption makes a 100-pixel header.
TEST(TabStrip, FitCaptionsHalvesOnceWhenTheHeadersOverflow) {
    struct Case {
        int first_bytes, headers, strip_width, length_after;
    };
    const Case cases[] = {
        {19, 7, 840, 16},
        {19, 8, 840, 8},
        {20, 7, 840, 16},   // exactly fits
        {20, 7, 839, 8},    // one pixel short
        {19, 1, 200, 16},
        {19, 1, 199, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first_bytes) + " bytes, " + std::to_string(c.headers) +
                     " headers, " + std::to_string(c.strip_width));
        TabsRig r;
        r.ui.set_int(r.strip(), Prop::Width, 100000);
        while (r.count() < c.headers) open_tab(r.p);
        r.ui.set_tab_caption(r.strip(), 0, std::string(size_t(c.first_bytes), 'x'));
        r.ui.set_int(r.strip(), Prop::Width, c.strip_width);
        ASSERT_EQ(r.ui.tab_rect(r.strip(), 0).width, 5 * c.first_bytes + 5);

        fit_captions(r.p);
        EXPECT_EQ(r.p.caption_length, c.length_after);
        bool halved = c.length_after != 16;
        EXPECT_EQ(r.caption(0), halved ? "xxxxxxxx " : std::string(size_t(c.first_bytes), 'x'));
        for (int i = 1; i < c.headers; ++i) EXPECT_EQ(r.caption(i), halved ? "载入..   " : "载入..");
    }
}

TEST(TabStrip, OpeningTheEighthTabHalvesTheCaptions) {
    TabsRig r;
    r.ui.set_tab_caption(r.strip(), 0, "A nineteen-byte cap");
    for (int n = 2; n <= 7; ++n) {
        open_tab(r.p);
        EXPECT_EQ(r.p.caption_length, 16) << n;
    }
    open_tab(r.p);
    EXPECT_EQ(r.p.caption_length, 8);
    EXPECT_EQ(r.caption(0), "A ninete ");
    EXPECT_EQ(r.caption(7), "载入..   ");
    // Shorter headers fit now: no further step.
    open_tab(r.p);
    EXPECT_EQ(r.p.caption_length, 8);
}

TEST(TabStrip, FitCaptionsNeverGoesBelowOne) {
    TabsRig r(3);
    r.ui.set_int(r.strip(), Prop::Width, 10);
    r.p.caption_length = 2;
    fit_captions(r.p);
    EXPECT_EQ(r.p.caption_length, 1);
    EXPECT_EQ(r.caption(0), "  ");  // "载" does not fit in one byte
    std::vector<std::string> before{r.caption(0), r.caption(1), r.caption(2)};
    fit_captions(r.p);
    EXPECT_EQ(r.p.caption_length, 1);
    EXPECT_EQ((std::vector<std::string>{r.caption(0), r.caption(1), r.caption(2)}), before);
}

TEST(TabStrip, FitTabPageCoversThePageAreaForEachHeaderSide) {
    struct Case {
        int side;
        Rect expected;
    };
    const Rect untouched{11, 12, 13, 14};
    const Case cases[] = {
        {0, {3, 53 + 20 + 3, 836 + 2, 479 + 1}},  // headers above: below them and 3 more
        {1, {3, 53, 838, 480}},                   // headers below: the strip's top
        {2, untouched},
        {5, untouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        TabsRig r(2);
        ControlRef b = r.view(1);
        const Rect other = r.rect(r.view(2));
        for (auto [prop, v] : {std::pair{Prop::Left, 11}, {Prop::Top, 12}, {Prop::Width, 13}, {Prop::Height, 14}})
            r.ui.set_int(b, prop, v);
        r.ui.set_int(r.strip(), Prop::HeaderSide, c.side);
        size_t from = r.ui.trace.size();
        fit_tab_page(r.p, 1);
        EXPECT_EQ(r.rect(b), c.expected);
        EXPECT_EQ(r.rect(r.view(2)), other);
        if (c.side <= 1) {
            const std::string v = "set main.互联网浏览器1#" + std::to_string(b.control);
            int w = r.trace_index(v + ".Width", int(from));
            int h = r.trace_index(v + ".Height", int(from));
            int l = r.trace_index(v + ".Left", int(from));
            int t = r.trace_index(v + ".Top", int(from));
            EXPECT_LT(w, h);
            EXPECT_LT(h, l);
            EXPECT_LT(l, t);
        }
    }
    // An index that names no tab moves nothing.
    TabsRig r(2);
    size_t from = r.ui.trace.size();
    fit_tab_page(r.p, 0);
    fit_tab_page(r.p, 3);
    EXPECT_EQ(r.ui.trace.size(), from);
}

// Headers of "载入.." are 35 pixels wide from x = 2, 20 high; the strip lies at (3, 53).
TEST(TabStrip, ButtonsSitOnTheHeaders) {
    struct Case {
        int side, header_top;
    };
    for (const Case c : {Case{0, 0}, Case{1, 503 - 20}}) {
        SCOPED_TRACE(c.side);
        TabsRig r(3);
        r.ui.set_int(r.strip(), Prop::HeaderSide, c.side);
        place_tab_buttons(r.p);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            int header_left = 2 + 35 * i;
            EXPECT_EQ(r.get(r.button(i + 1), Prop::Left), 3 + header_left + 35 - 16);
            EXPECT_EQ(r.get(r.button(i + 1), Prop::Top), 53 + c.header_top + 10 - 8);
        }
        ControlRef plus = r.main(图形按钮_新建标签);
        EXPECT_EQ(r.get(plus, Prop::Left), 3 + 72 + 35 + 5);
        EXPECT_EQ(r.get(plus, Prop::Top), 53 + c.header_top + 10 - 7);

        // A half pixel is cut toward zero.
        r.ui.set_int(r.button(2), Prop::Height, 15);
        place_close_button(r.p, 1, r.button(2));
        EXPECT_EQ(r.get(r.button(2), Prop::Top), 53 + c.header_top + 2);
    }
}

TEST(TabStrip, ButtonsStayUntilTheFirstActivation) {
    TabsRig r(3, false);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.rect(r.button(i)), (Rect{328, 5, 16, 16})) << i;
    EXPECT_EQ(r.rect(r.main(图形按钮_新建标签)), (Rect{792, 24, 14, 14}));

    r.ui.activate(r.p.main_window);
    r.p.main_window_activated = 1;  // in case the activation handling does not
    place_tab_buttons(r.p);
    int side = r.get(r.strip(), Prop::HeaderSide);
    int header_top = side == 1 ? 503 - 20 : 0;
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.rect(r.button(i)), (Rect{3 + 2 + 35 * i - 16, 53 + header_top + 2, 16, 16}));
    EXPECT_EQ(r.get(r.main(图形按钮_新建标签), Prop::Left), 3 + 2 + 105 + 5);
}

// A selection in the strip makes its tab current and brings window and
// toolbar in line with the tab's record and page.
TEST(TabStrip, SelectingATabSyncsWindowAndToolbar) {
    TabsRig r(3);
    ControlRef label = r.main(标题标签);
    r.ui.set_text(label, Prop::Caption, "another tab's title");
    r.ui.set_location(r.view(1), "http://127.0.0.1/one", "第一页");
    TabRecord& one = r.p.tabs().at(1);
    one.loading = 1;
    one.can_go_back = 1;
    r.ui.set_int(r.view(1), Prop::Width, 5);

    r.select_in_strip(0);
    EXPECT_EQ(r.p.current_tab, 1);
    EXPECT_EQ(r.shown(), std::vector<int>{1});
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "第一页");
    EXPECT_EQ(r.text(label, Prop::Caption), "第一页");
    EXPECT_EQ(r.caption(0), "第一页" + spaces(13));
    EXPECT_EQ(r.hint(0), "第一页");
    EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), "http://127.0.0.1/one");
    EXPECT_EQ(r.get(r.view(1), Prop::Width), 838);  // fitted on selection
    EXPECT_TRUE(r.visible(r.main(图形按钮_停止载入)));
    EXPECT_FALSE(r.visible(r.main(图形按钮_刷新)));
    EXPECT_TRUE(r.visible(r.main(透明标签_载入进度)));
    EXPECT_TRUE(r.visible(r.main(图形按钮_后退)));
    EXPECT_FALSE(r.visible(r.main(图形按钮_后退禁止)));
    EXPECT_TRUE(r.visible(r.main(图形按钮_前进禁止)));

    // Addresses that name no page leave the box as it is.
    struct Case {
        std::string address;
        bool shown;
    };
    const Case cases[] = {{"about:blank", false}, {"http:///", false}, {"", false},
                          {"ABOUT:BLANK", true}, {" about:blank", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        r.select_in_strip(0);
        r.ui.set_text(r.main(地址编辑框), Prop::Text, "typed");
        r.ui.set_location(r.view(2), c.address, "two");
        r.select_in_strip(1);
        EXPECT_EQ(r.p.current_tab, 2);
        EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), c.shown ? c.address : "typed");
        EXPECT_FALSE(r.visible(r.main(图形按钮_停止载入)));
        EXPECT_TRUE(r.visible(r.main(图形按钮_后退禁止)));
    }
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

TEST(TabStrip, NoSyncWhileANewTabIsBeingOpened) {
    TabsRig r(3);
    r.ui.set_text(r.p.main_window, Prop::Caption, "kept");
    r.p.suppress_tab_sync = 1;
    r.select_in_strip(0);
    EXPECT_EQ(r.p.current_tab, 3);
    EXPECT_EQ(r.shown(), std::vector<int>{3});
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "kept");
}

// Before the first tab the table holds only its empty start record; a
// selection event then must not reach it.
TEST(TabStrip, ASelectionBeforeTheFirstTabDoesNothing) {
    TabsRig r(1, false);
    r.p.tabs().put(1, TabRecord{});
    r.p.current_tab = 0;
    size_t from = r.ui.trace.size();
    r.ui.raise(r.strip(), EventKind::TabSelected, 0);
    EXPECT_EQ(r.ui.trace.size(), from);
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

// In the middle of a close the strip can select a header whose entry is
// already gone; that header is removed and the selection that follows syncs.
TEST(TabStrip, ASelectedHeaderWithoutItsTabIsRemoved) {
    TabsRig r(3);
    ASSERT_EQ(r.selected(), 2);
    r.p.tabs().remove(3);
    sync_to_selected_tab(r.p);
    EXPECT_EQ(r.ui.tab_count(r.strip()), 2);
    EXPECT_TRUE(r.p.tabs().has(r.p.current_tab));
    EXPECT_EQ(r.shown(), std::vector<int>{r.p.current_tab});
    EXPECT_EQ(check_tab_invariants(r.p), "");
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

}  // namespace
}  // namespace tavrel::testing
