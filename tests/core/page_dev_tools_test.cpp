#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/dev_tools.h"
#include "page_rig.h"
#include "platform/common/session_format.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

constexpr int32_t kF12 = 123;

// The stored switch reaches the engine at start and on a change, and while
// it is off the keys leave the engine's inspector shut.
TEST(DeveloperTools, TheStoredSwitchGatesTheInspector) {
    PageRig r(1);
    EXPECT_TRUE(r.ui.developer_tools);  // nothing stored: on
    set_developer_tools_setting(r.p, false);
    EXPECT_FALSE(r.ui.developer_tools);
    r.web_calls(1).clear();
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, kF12, 0);
    EXPECT_TRUE(r.web_calls(1).empty());
    set_developer_tools_setting(r.p, true);
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, kF12, 0);
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"inspector"}));

    PageRig off(1);
    off.ui.registry["HKCU\\kst\\kfzgj\\"] = "0";
    apply_developer_tools_setting(off.p);
    EXPECT_FALSE(off.ui.developer_tools);
}

// The context menu's entry shows the source of the tab it was opened on, in a
// new tab that then is on show; the page's own tab is not asked to load.
TEST(DeveloperTools, SourceFromTheContextMenuOpensATabOfItsOwn) {
    PageRig r(2);
    select_tab(r.p, 2);
    r.web_calls(2).clear();
    r.from_tab(2, EventKind::ViewSourceAsked);
    ASSERT_EQ(r.p.tabs().count(), 3);
    EXPECT_EQ(r.p.current_tab, 3);
    EXPECT_TRUE(r.web_calls(2).empty());
    ASSERT_EQ(r.web_calls(3).size(), 1u);
    EXPECT_EQ(r.web_calls(3)[0].rfind("source of", 0), 0u);
}

// The source tab opens right after its page's tab wherever that lies (after
// the pinned tabs for a pinned page), and the pages keep their order.
TEST(DeveloperTools, TheSourceTabOpensNextToItsPage) {
    struct Case {
        int page;
        bool pinned;
        int placed;
    };
    const Case cases[] = {{1, false, 2}, {2, false, 3}, {3, false, 4}, {1, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        PageRig r(3);
        for (int i = 1; i <= 3; ++i) r.ui.set_location(r.view(i), "http://127.0.0.1/" + std::to_string(i), "页");
        if (c.pinned) pin_tab(r.p, c.page, true);
        const ControlRef page = r.view(c.page);
        select_tab(r.p, c.page);
        view_page_source(r.p);
        ASSERT_EQ(r.p.tabs().count(), 4);
        EXPECT_EQ(r.p.current_tab, c.placed);
        EXPECT_EQ(r.view(c.placed - 1), page);
        EXPECT_EQ(r.web_calls(c.placed), std::vector<std::string>{"source of http://127.0.0.1/" + std::to_string(c.page)});
        EXPECT_EQ(r.get(r.strip(), Prop::SelectedTab), c.placed - 1);
        EXPECT_EQ(check_tab_invariants(r.p), "");
    }
}

// The source would come back empty: the session and the closed tabs leave
// the source tab out, and its page is on show in its place; a source tab
// sent to another page is kept like any other.
TEST(DeveloperTools, TheSessionLeavesTheSourceTabOut) {
    PageRig r(2);
    r.ui.set_location(r.view(1), "http://127.0.0.1/a", "A");
    r.ui.set_location(r.view(2), "http://127.0.0.1/b", "B");
    view_page_source(r.p);
    ASSERT_EQ(r.p.current_tab, 2);
    r.ui.set_location(r.view(2), "view-source:http://127.0.0.1/a", "源代码：http://127.0.0.1/a");
    r.from_tab(2, EventKind::NavigateComplete, 0, 0, "view-source:http://127.0.0.1/a");
    const auto saved = [&] {
        SessionData d;
        EXPECT_TRUE(parse_session(r.ui.sessions[r.ui.session_held], d));
        return d;
    };
    SessionData d = saved();
    ASSERT_EQ(d.tabs.size(), 2u);
    EXPECT_EQ(d.tabs[0].address, "http://127.0.0.1/a");
    EXPECT_EQ(d.tabs[1].address, "http://127.0.0.1/b");
    EXPECT_EQ(d.current, 1);

    r.ui.set_location(r.view(2), "http://127.0.0.1/c", "C");
    r.from_tab(2, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/c");
    d = saved();
    ASSERT_EQ(d.tabs.size(), 3u);
    EXPECT_EQ(d.tabs[1].address, "http://127.0.0.1/c");
    EXPECT_EQ(d.current, 2);

    // Closed, a source tab is not offered back.
    select_tab(r.p, 1);
    view_page_source(r.p);
    const size_t closed = saved().closed.size();
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'W', 1);
    EXPECT_EQ(r.p.tabs().count(), 3);
    EXPECT_EQ(saved().closed.size(), closed);
}

TEST(DeveloperTools, SavingSaysWhereThePageWent) {
    PageRig r(1);
    const auto said = [&] { return r.text(r.status(status_form::标签_状态文本), Prop::Caption); };
    r.from_tab(1, EventKind::PageSaved, 1, 0, "页面.mhtml");
    EXPECT_EQ(said(), "网页已保存到“页面.mhtml”");
    r.from_tab(1, EventKind::PageSaved, 0, 0, "页面.mhtml");
    EXPECT_EQ(said(), "无法写入这个文件，网页没有保存");
}

}  // namespace
}  // namespace tavrel::testing
