/*
 * Exercises navigation through the tab records, the pages' views and the toolbar. Each test builds
 * a TabsRig with some tabs, puts record fields or current_tab into the state it needs, then calls
 * a navigation function or raises a click. The outcome is read from the calls recorded for each
 * view, the visibility of the toolbar controls and the trace of UI writes. Opening tabs already
 * leaves calls and trace entries behind, so tests that compare these clear the lists or note the
 * trace's size before acting. Tab numbers count from 1, while strip positions count from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabs/navigation.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

// A tab that has not been on a page yet keeps the box for placeholders; one
// that has shows every address it is on, so a page cannot leave its former
// address on show by blanking itself.
TEST(Navigation, ShouldShowAddressFollowsTheTabOnShowOnceItHadAnAddress) {
    struct Case {
        int tab;
        bool had_address;
        std::string address;
        bool shown;
    };
    const Case cases[] = {
        {2, false, "http://127.0.0.1/a", true},
        {2, false, "about:blank", false},
        {2, false, "http:///", false},
        {2, false, "", false},
        {2, false, "ABOUT:BLANK", true},    // exact comparisons
        {2, false, " about:blank", true},
        {2, false, "about:blank ", true},
        {2, true, "http://127.0.0.1/a", true},
        {2, true, "about:blank", true},
        {2, true, "http:///", true},
        {2, true, "", false},               // nothing to show
        {1, true, "http://127.0.0.1/a", false},  // not the tab on show
        {1, false, "http://127.0.0.1/a", false},
        {3, false, "http://127.0.0.1/a", false},
        {0, false, "http://127.0.0.1/a", false},
    };
    TabsRig r(2);
    // The tab opened last is on show, and the rows for tab 2 rely on that.
    ASSERT_EQ(r.p.current_tab, 2);
    for (const auto& c : cases) {
        // Both records get the flag, so the row for tab 1 with an address is refused because that
        // tab is not on show, not because its record lacks the flag. Tabs 0 and 3 have no record
        // at all.
        for (int i = 1; i <= 2; ++i) r.p.tabs().at(i).had_address = c.had_address ? 1 : 0;
        EXPECT_EQ(should_show_address(r.p, c.tab, c.address), c.shown)
            << c.tab << (c.had_address ? " had an address, '" : " never had one, '") << c.address << "'";
    }
}

TEST(Navigation, NavigateTabLoadsTheTabAndWritesTheBoxEvenForATabNotOnShow) {
    TabsRig r(3);
    // Opening a tab records its own navigate call, so the lists are emptied to hold just what
    // navigate_tab adds.
    for (int i = 1; i <= 3; ++i) r.web_calls(i).clear();
    navigate_tab(r.p, "127.0.0.1/typed text", 1);
    EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate 127.0.0.1/typed text"});
    EXPECT_TRUE(r.web_calls(2).empty());
    EXPECT_TRUE(r.web_calls(3).empty());
    EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), "127.0.0.1/typed text");
    EXPECT_EQ(r.p.current_tab, 3);

    // An index that names no tab loads nothing and leaves the box alone.
    for (int index : {0, 4, -1}) {
        // 0, 4 and -1 lie outside the valid numbers 1 to 3. The box still holds the typed text
        // from the call above, so a write of the new text would be noticed.
        navigate_tab(r.p, "elsewhere", index);
        EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), "127.0.0.1/typed text");
    }
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

// Only 1 counts as enabled.
TEST(Navigation, BackForwardLookFollowsTheCurrentRecord) {
    struct Case {
        int forward, back;
    };
    // The last row uses 2 and -1, which are non-zero but must look disabled; testing the fields
    // for plain truth would fail it.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{2, -1}}) {
        SCOPED_TRACE(std::to_string(c.forward) + "/" + std::to_string(c.back));
        TabsRig r(2);
        r.p.tabs().at(2).can_go_forward = c.forward;
        r.p.tabs().at(2).can_go_back = c.back;
        // Forward 1 gives tab 1 a 0, while 0 and 2 give it a 1, so reading the wrong record would
        // turn the forward look around in each row.
        r.p.tabs().at(1).can_go_forward = c.forward == 1 ? 0 : 1;  // another tab's record does not count
        update_back_forward_look(r.p);
        EXPECT_EQ(r.visible(r.main(图形按钮_前进)), c.forward == 1);
        EXPECT_EQ(r.visible(r.main(图形按钮_前进禁止)), c.forward != 1);
        EXPECT_EQ(r.visible(r.main(图形按钮_后退)), c.back == 1);
        EXPECT_EQ(r.visible(r.main(图形按钮_后退禁止)), c.back != 1);
    }
}

// In the middle of a close current_tab can lie beyond the table.
TEST(Navigation, LooksStayWhenCurrentTabNamesNoTab) {
    TabsRig r(2);
    r.p.tabs().at(2).can_go_back = 1;
    r.p.tabs().at(2).loading = 1;
    // Tab 2's record asks for Back and for the loading look, so an update that fell back to the
    // last tab would have something to write.
    r.p.current_tab = 3;
    for (int i = 1; i <= 2; ++i) r.web_calls(i).clear();
    size_t from = r.ui.trace.size();
    update_back_forward_look(r.p);
    update_load_state_look(r.p);
    for (uint32_t button : {图形按钮_后退, 图形按钮_前进, 图形按钮_刷新, 图形按钮_停止载入})
        r.ui.raise(r.main(button), EventKind::Clicked);
    EXPECT_EQ(r.ui.trace.size(), from);
    for (int i = 1; i <= 2; ++i) EXPECT_TRUE(r.web_calls(i).empty());
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

TEST(Navigation, ToolbarButtonsActOnTheTabOnShow) {
    struct Case {
        uint32_t button;
        std::string call;
        int loading_before, loading_after;
        bool looks_updated;
    };
    const Case cases[] = {
        {图形按钮_后退, "go_back", 0, 0, true},
        {图形按钮_前进, "go_forward", 1, 1, true},
        {图形按钮_主页, "navigate cn.bing.com/?pj", 1, 1, false},  // the configured home page
        {图形按钮_刷新, "reload", 0, 1, true},
        {图形按钮_停止载入, "stop", 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        TabsRig r(3);
        // Position 1 is tab 2, the middle of three, so a click that reached a neighbour on either
        // side would show up in that neighbour's list.
        r.select_in_strip(1);
        for (int i = 1; i <= 3; ++i) r.web_calls(i).clear();
        // The reference stays usable across the click because none of these buttons opens or
        // closes a tab.
        TabRecord& tab = r.p.tabs().at(2);
        tab.loading = c.loading_before;
        tab.can_go_back = 1;
        tab.can_go_forward = 1;
        // Looks that disagree with the record, to see whether they are redone.
        r.ui.set_int(r.main(图形按钮_后退), Prop::Visible, 0);
        r.ui.set_int(r.main(图形按钮_后退禁止), Prop::Visible, 1);

        r.ui.raise(r.main(c.button), EventKind::Clicked);

        EXPECT_EQ(r.web_calls(2), std::vector<std::string>{c.call});
        EXPECT_TRUE(r.web_calls(1).empty());
        EXPECT_TRUE(r.web_calls(3).empty());
        EXPECT_EQ(tab.loading, c.loading_after);
        // The record allows going back, so the enabled button shows only if the click redid the
        // looks. After the home button the contradictory looks set up above must still stand.
        EXPECT_EQ(r.visible(r.main(图形按钮_后退)), c.looks_updated);
        EXPECT_EQ(r.visible(r.main(图形按钮_后退禁止)), !c.looks_updated);
        // Only these two clicks change the loading field. Stop takes it from 1 to 0 at once,
        // without a page event, so Refresh shows while Stop and the progress label hide.
        if (c.call == "reload" || c.call == "stop") {
            bool loading = c.loading_after == 1;
            EXPECT_EQ(r.visible(r.main(图形按钮_停止载入)), loading);
            EXPECT_EQ(r.visible(r.main(图形按钮_刷新)), !loading);
            EXPECT_EQ(r.visible(r.main(透明标签_载入进度)), loading);
        }
    }
}

// Stop, then Refresh, then the progress label: in this order.
TEST(Navigation, LoadStateLookWritesStopRefreshAndProgressInOrder) {
    for (int loading : {0, 1}) {
        SCOPED_TRACE(loading);
        TabsRig r;
        r.p.tabs().at(1).loading = loading;
        size_t from = r.ui.trace.size();
        update_load_state_look(r.p);
        const std::vector<std::string> expected{
            "set main.图形按钮_停止载入.Visible=" + std::to_string(loading),
            "set main.图形按钮_刷新.Visible=" + std::to_string(1 - loading),
            "set main.透明标签_载入进度.Visible=" + std::to_string(loading),
        };
        // The whole tail of the trace is compared, so an extra write fails just as a wrong order
        // does.
        EXPECT_EQ(std::vector<std::string>(r.ui.trace.begin() + long(from), r.ui.trace.end()), expected);
    }
}

TEST(Navigation, DisabledLooksDoNothing) {
    TabsRig r(2);
    for (int i = 1; i <= 2; ++i) r.web_calls(i).clear();
    size_t from = r.ui.trace.size();
    for (uint32_t button : {图形按钮_后退禁止, 图形按钮_前进禁止})
        r.ui.raise(r.main(button), EventKind::Clicked);
    EXPECT_EQ(r.ui.trace.size(), from);
    for (int i = 1; i <= 2; ++i) EXPECT_TRUE(r.web_calls(i).empty());
}

TEST(Navigation, NewTabButtonOpensTheHomePageInANewCurrentTab) {
    TabsRig r(2);
    // The value is stored after the rig is built, so the click has to read the home host afresh;
    // the path is appended to it.
    r.ui.registry["HKCU\\kst\\homehost\\"] = "127.0.0.1:8000";
    r.ui.raise(r.main(图形按钮_新建标签), EventKind::Clicked);
    ASSERT_EQ(r.count(), 3);
    EXPECT_EQ(r.p.current_tab, 3);
    EXPECT_EQ(r.web_calls(3), std::vector<std::string>{"navigate 127.0.0.1:8000/?pj"});
    EXPECT_EQ(r.shown(), std::vector<int>{3});
    EXPECT_EQ(r.tags(), TabsRig::expected_tags(3));
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

}  // namespace
}  // namespace tavrel::testing
