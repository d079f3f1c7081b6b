#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/dev_tools.h"
#include "page_rig.h"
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
