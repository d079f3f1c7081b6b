// The title label and the window's name follow the tab on show in the very
// turn that changes it, whichever way it changes, and before the new tab's
// page has a title they give the name its header opened with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page_rig.h"
#include "platform/common/session_format.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;

constexpr int32_t kCtrl = 1, kShift = 2;
constexpr int32_t kTab = 9;

// Three tabs with titled pages, the first on show and named in the title bar.
struct TitleRig : PageRig {
    TitleRig() : PageRig(3) {
        for (int i = 1; i <= 3; ++i) {
            ui.set_location(view(i), "http://127.0.0.1/" + std::to_string(i), "页" + std::to_string(i));
            from_tab(i, EventKind::TitleChange, 0, 0, "页" + std::to_string(i));
        }
    }
    void press(int32_t key, int32_t mods) { ui.raise(p.main_window, EventKind::ShortcutKey, key, mods); }
    std::string label() { return text(main(m::标题标签), Prop::Caption); }
    std::string window_name() { return text(p.main_window, Prop::Caption); }
};

TEST(TitleBar, FollowsEveryChangeOfTheTabOnShowInTheSameTurn) {
    struct Case {
        const char* way;
        std::function<void(TitleRig&)> before;  // brings the program to where the way starts
        std::function<void(TitleRig&)> change;  // one event, as the user or a page makes it
        int on_show;
        std::string named;
    };
    const auto none = [](TitleRig&) {};
    const Case cases[] = {
        {"Ctrl+T", none, [](TitleRig& r) { r.press('T', kCtrl); }, 4, "载入.."},
        {"the new-tab button", none,
         [](TitleRig& r) { r.ui.raise(r.main(m::图形按钮_新建标签), EventKind::Clicked); }, 4, "载入.."},
        {"Ctrl+Enter in the address box",
         [](TitleRig& r) { r.ui.set_text(r.box(), Prop::Text, "127.0.0.1/x"); },
         [](TitleRig& r) { r.ui.raise(r.box(), EventKind::KeyPressed, 13, 1); }, 4, "载入.."},
        {"a link opened in a tab on show", none,
         [](TitleRig& r) { r.from_tab(1, EventKind::OpenLinkInNewTab, 1, 0, "http://127.0.0.1/link"); }, 4,
         "载入.."},
        {"a page's new window", none, [](TitleRig& r) { r.from_tab(1, EventKind::NewWindowRequested, 0, 0, {}, 7); },
         4, "载入.."},
        {"a click on a header", none, [](TitleRig& r) { r.ui.set_int(r.strip(), Prop::SelectedTab, 2); }, 3, "页3"},
        {"Ctrl+Tab", none, [](TitleRig& r) { r.press(kTab, kCtrl); }, 2, "页2"},
        {"Ctrl+Shift+Tab", none, [](TitleRig& r) { r.press(kTab, kCtrl | kShift); }, 3, "页3"},
        {"Ctrl+2", none, [](TitleRig& r) { r.press('2', kCtrl); }, 2, "页2"},
        {"Ctrl+9", none, [](TitleRig& r) { r.press('9', kCtrl); }, 3, "页3"},
        {"Ctrl+W on the first tab", none, [](TitleRig& r) { r.press('W', kCtrl); }, 1, "页2"},
        {"Ctrl+W on the last tab", [](TitleRig& r) { r.press('9', kCtrl); },
         [](TitleRig& r) { r.press('W', kCtrl); }, 2, "页2"},
        {"the close button of the tab on show", [](TitleRig& r) { r.press('2', kCtrl); },
         [](TitleRig& r) { r.ui.raise(r.p.tabs().at(2).close_button, EventKind::Clicked); }, 2, "页3"},
        {"Ctrl+Shift+T", [](TitleRig& r) { r.press('3', kCtrl), r.press('W', kCtrl), r.press('1', kCtrl); },
         [](TitleRig& r) { r.press('T', kCtrl | kShift); }, 3, "页3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        TitleRig r;
        c.before(r);
        const std::string was = r.label();
        c.change(r);
        ASSERT_EQ(r.p.current_tab, c.on_show);
        EXPECT_NE(r.label(), was);
        EXPECT_EQ(r.label(), c.named);
        EXPECT_EQ(r.window_name(), c.named);
        EXPECT_TRUE(r.ui.runtime_errors.empty());
    }
}

// A new tab keeps the name it opened with through its page's commit (the
// window is never left unnamed), and the page's title, an empty one too,
// then speaks for it.
TEST(TitleBar, ANewTabIsNamedLikeItsHeaderUntilItsPageHasATitle) {
    TitleRig r;
    r.press('T', kCtrl);
    ASSERT_EQ(r.p.current_tab, 4);
    r.ui.set_location(r.view(4), "http://127.0.0.1/new", "");
    r.from_tab(4, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/new");
    EXPECT_EQ(r.label(), "载入..");
    EXPECT_EQ(r.window_name(), "载入..");
    r.ui.set_location(r.view(4), "http://127.0.0.1/new", "新页");
    r.from_tab(4, EventKind::TitleChange, 0, 0, "新页");
    EXPECT_EQ(r.window_name(), "新页");
    // Away and back: the page's own title.
    r.press('1', kCtrl);
    r.press('4', kCtrl);
    EXPECT_EQ(r.window_name(), "新页");
    r.ui.set_location(r.view(4), "http://127.0.0.1/plain", "");
    r.from_tab(4, EventKind::TitleChange, 0, 0, "");
    EXPECT_EQ(r.label(), "");
    EXPECT_EQ(r.window_name(), "");
}

// A restored session names the tab on show by its saved title from the
// start, also once it has woken and loads, until its page's title comes.
TEST(TitleBar, ARestoredTabIsNamedByItsSavedTitle) {
    Rig r;
    SessionData s;
    s.current = 2;
    for (const char* a : {"http://a.invalid/", "http://b.invalid/"}) {
        SessionTab t;
        t.address = a;
        t.title = std::string("存的 ") + a;
        t.history = std::string("hist ") + a;
        s.tabs.push_back(t);
    }
    r.ui.sessions["1"] = format_session(s);
    r.ui.session_order.push_back("1");
    r.boot();
    ASSERT_EQ(r.p.current_tab, 2);
    EXPECT_EQ(r.text(r.main(m::标题标签), Prop::Caption), "存的 http://b.invalid/");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "存的 http://b.invalid/");
    // The one asleep comes forward, by its saved title too.
    r.ui.set_int(r.strip(), Prop::SelectedTab, 0);
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "存的 http://a.invalid/");
    r.ui.set_location(r.p.tabs().at(1).browser, "http://a.invalid/", "页 A");
    r.ui.raise(r.p.tabs().at(1).browser, EventKind::TitleChange, 0, 0, 0, "页 A");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "页 A");
}

}  // namespace
}  // namespace tavrel::testing
