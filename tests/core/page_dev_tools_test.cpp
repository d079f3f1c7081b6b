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

// The engine cannot load a source tab's history again: brought back from the
// session, from the closed tabs or as a copy, the tab asks for its page anew
// and shows its source, never an empty page.
TEST(DeveloperTools, ASourceTabBroughtBackShowsTheSourceAgain) {
    const std::string source = "view-source:http://127.0.0.1/a";
    PageRig r(2);
    r.ui.set_location(r.view(1), "http://127.0.0.1/a", "A");
    r.ui.set_location(r.view(2), "http://127.0.0.1/b", "B");
    view_page_source(r.p);
    ASSERT_EQ(r.p.current_tab, 2);
    r.ui.set_location(r.view(2), source, "源代码：http://127.0.0.1/a");
    r.from_tab(2, EventKind::NavigateComplete, 0, 0, source);
    const std::string fetched = "fetch source of http://127.0.0.1/a";

    // A start on the saved session: the source tab on show fetches.
    Rig again;
    again.ui.sessions["1"] = r.ui.sessions[r.ui.session_held];
    again.ui.session_order.push_back("1");
    again.boot();
    ASSERT_EQ(again.p.tabs().count(), 3);
    ASSERT_EQ(again.p.current_tab, 2);
    EXPECT_EQ(again.ui.control(again.p.tabs().at(2).browser).web_calls, std::vector<std::string>{fetched});
    EXPECT_EQ(again.text(again.main(main_form::标题标签), Prop::Caption), "源代码：http://127.0.0.1/a");

    // Its copy from the header's menu, and the tab reopened after a close.
    const auto calls_on_show = [&] { return r.web_calls(r.p.current_tab); };
    r.ui.raise(r.strip(), EventKind::TabMenuRequested, 1);
    r.ui.raise(r.p.main_window, EventKind::MenuChosen, -101);  // duplicate
    EXPECT_EQ(r.p.current_tab, 3);
    EXPECT_EQ(calls_on_show(), std::vector<std::string>{fetched});
    r.ui.set_location(r.view(3), source, "源代码：http://127.0.0.1/a");  // as the fetched source shows
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'W', 1);
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'T', 3);
    EXPECT_EQ(calls_on_show(), std::vector<std::string>{fetched});

    // Any other tab restores its history as before.
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, '1', 1);
    r.web_calls(1).clear();
    r.ui.raise(r.strip(), EventKind::TabMenuRequested, 0);
    r.ui.raise(r.p.main_window, EventKind::MenuChosen, -101);
    ASSERT_EQ(calls_on_show().size(), 1u);
    EXPECT_EQ(calls_on_show()[0].rfind("restore ", 0), 0u) << calls_on_show()[0];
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
