#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/find_in_page.h"
#include "page/zoom.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;

constexpr int32_t kCtrl = 1, kShift = 2;

struct ToolRig : PageRig {
    explicit ToolRig(int tabs = 1) : PageRig(tabs) {
        for (int i = 1; i <= tabs; ++i) web_calls(i).clear();
    }
    void press(int32_t key, int32_t mods = 0) { ui.raise(p.main_window, EventKind::ShortcutKey, key, mods); }
    // The tab's page commits at the address, as the engine reports it.
    void commit(int tab, const std::string& address) {
        ui.set_location(view(tab), address, "t");
        from_tab(tab, EventKind::NavigateComplete, 0, 0, address);
    }
    std::string stored(const std::string& host) {
        auto it = ui.registry.find("HKCU\\kst\\zoom\\" + host + "\\");
        return it == ui.registry.end() ? "<none>" : it->second;
    }
    std::string status_text() { return text(status(status_form::标签_状态文本), Prop::Caption); }

    ControlRef find_box() { return main(m::查找编辑框); }
    std::string count_text() { return text(main(m::标签_查找结果), Prop::Caption); }
    // Types into the find box and lets the pause after typing pass.
    void type_find(const std::string& typed) {
        ui.set_text(find_box(), Prop::Text, typed);
        ui.raise(find_box(), EventKind::CharInput, typed.empty() ? 8 : typed.back());
        ui.tick(main(m::时钟_查找));
    }
};

TEST(Zoom, StepsFromOneLevelToTheNext) {
    struct Case {
        int32_t from, direction, to;
    };
    const Case cases[] = {
        {100, 1, 110}, {100, -1, 90}, {90, -1, 80}, {120, 1, 133}, {133, 1, 150}, {240, 1, 300},
        {300, 1, 300},   // held at the top
        {30, -1, 30},    // and at the bottom
        {125, 1, 133},   // between two steps: the nearer one that way
        {125, -1, 120},
        {10, 1, 30}, {999, -1, 300},
        {240, 0, 100}, {30, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.direction));
        EXPECT_EQ(next_zoom(c.from, c.direction), c.to);
    }
}

// The host a page's address names, and the one settings key it may touch:
// whatever the page's address holds, the key stays under kst\zoom\ as one
// key of its own.
TEST(Zoom, EachHostHasOneKeyOfItsOwn) {
    struct Case {
        const char* address;
        const char* host;
        const char* key;
    };
    const Case cases[] = {
        {"http://Example.COM:8080/a?b#c", "example.com", "kst\\zoom\\example.com\\"},
        {"https://user:pw@h-1.test/", "h-1.test", "kst\\zoom\\h-1.test\\"},
        {"http://127.0.0.1:8901", "127.0.0.1", "kst\\zoom\\127.0.0.1\\"},
        {"http://[::1]:80/", "[::1]", "kst\\zoom\\%5B%3A%3A1%5D\\"},
        {"http://a\\..\\homehost\\=x/", "a\\..\\homehost\\=x", "kst\\zoom\\a%5C..%5Chomehost%5C%3Dx\\"},
        {"http://a%0Ab\n=c/", "a%0ab\n=c", "kst\\zoom\\a%250ab%0A%3Dc\\"},
        {"http://\xe4\xb8\xad.test/", "\xe4\xb8\xad.test", "kst\\zoom\\%E4%B8%AD.test\\"},
        {"about:blank", "", ""},
        {"file:///home/me/x.html", "", ""},
        {"data:text/html,<p>", "", ""},
        {"javascript://x.test/", "x.test", "kst\\zoom\\x.test\\"},
        {"://x.test/", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(address_host(c.address), c.host);
        EXPECT_EQ(zoom_key(address_host(c.address)), c.key);
    }
    EXPECT_EQ(zoom_key(std::string(254, 'a')), "");
    EXPECT_EQ(zoom_key(std::string(253, 'a')), "kst\\zoom\\" + std::string(253, 'a') + "\\");
}

TEST(Zoom, KeysChangeTheTabOnShowAndItsHostEverywhere) {
    ToolRig r(3);
    r.commit(1, "http://a.test/x");
    r.commit(2, "http://a.test/y");
    r.commit(3, "http://b.test/");
    for (int i = 1; i <= 3; ++i) r.web_calls(i).clear();

    r.press(187, kCtrl);           // Ctrl+=
    r.press(187, kCtrl | kShift);  // Ctrl++
    r.press(107, kCtrl);           // Ctrl and the keypad's +
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"zoom 110", "zoom 120", "zoom 133"}));
    EXPECT_EQ(r.web_calls(2), r.web_calls(1));  // the same host, in the background
    EXPECT_TRUE(r.web_calls(3).empty());
    EXPECT_EQ(r.stored("a.test"), "133");
    EXPECT_EQ(r.status_text(), "缩放 133%");
    EXPECT_TRUE(r.visible(r.p.status_window));

    // The news fades once its time is over.
    EXPECT_TRUE(r.ui.tick(r.status(status_form::时钟_缩放提示)));
    EXPECT_EQ(r.p.fade_direction, 0);

    r.press(189, kCtrl);  // Ctrl+-
    EXPECT_EQ(r.web_calls(1).back(), "zoom 120");
    EXPECT_EQ(r.stored("a.test"), "120");
    r.press('0', kCtrl);
    EXPECT_EQ(r.web_calls(1).back(), "zoom 100");
    EXPECT_EQ(r.stored("a.test"), "");
    EXPECT_EQ(r.status_text(), "缩放 100%");

    // The wheel with Ctrl, as the backends report it.
    r.press(15, kCtrl);
    EXPECT_EQ(r.web_calls(1).back(), "zoom 90");
    r.press(14, kCtrl);
    EXPECT_EQ(r.web_calls(1).back(), "zoom 100");
}

TEST(Zoom, ACommittedPageTakesItsHostsLevel) {
    ToolRig r(2);
    r.ui.registry["HKCU\\kst\\zoom\\a.test\\"] = "150";
    r.ui.registry["HKCU\\kst\\zoom\\bad.test\\"] = "abc";
    r.ui.registry["HKCU\\kst\\zoom\\odd.test\\"] = "125";  // not a step
    struct Case {
        const char* address;
        std::vector<std::string> calls;
    };
    // One tab walks from host to host; the engine keeps a view's zoom from
    // page to page, so each commit that changes the level says so.
    const Case walk[] = {
        {"http://a.test/1", {"zoom 150"}},
        {"http://A.TEST:81/2", {}},
        {"http://other.test/", {"zoom 100"}},
        {"http://a.test/3", {"zoom 150"}},
        {"about:blank", {"zoom 100"}},
        {"http://bad.test/", {}},
        {"http://odd.test/", {}},
    };
    for (const auto& c : walk) {
        SCOPED_TRACE(c.address);
        r.web_calls(2).clear();
        r.commit(2, c.address);
        EXPECT_EQ(r.web_calls(2), c.calls);
    }
    // Ctrl+plus on a page without a host zooms it but keeps nothing.
    const auto before = r.ui.registry;
    r.commit(1, "about:blank");
    r.press(187, kCtrl);
    EXPECT_EQ(r.web_calls(1).back(), "zoom 110");
    EXPECT_EQ(r.ui.registry, before);
}

TEST(FindInPage, TheStripOpensBetweenToolbarAndTabsAndCloses) {
    ToolRig r(1);
    const int32_t strip_top = r.get(r.strip(), Prop::Top);
    const int32_t strip_height = r.get(r.strip(), Prop::Height);
    EXPECT_FALSE(r.visible(r.find_box()));

    r.press('F', kCtrl);
    EXPECT_TRUE(r.visible(r.find_box()));
    EXPECT_TRUE(r.visible(r.main(m::标签_查找结果)));
    EXPECT_EQ(r.ui.focused, r.find_box());
    EXPECT_EQ(r.get(r.main(m::标签_查找栏), Prop::Top), strip_top);
    EXPECT_EQ(r.get(r.strip(), Prop::Top), strip_top + 28);
    EXPECT_EQ(r.get(r.strip(), Prop::Height), strip_height - 28);

    r.press(27);  // Esc in the page
    EXPECT_FALSE(r.visible(r.find_box()));
    EXPECT_FALSE(r.visible(r.main(m::标签_查找栏)));
    EXPECT_EQ(r.get(r.strip(), Prop::Top), strip_top);
    EXPECT_EQ(r.get(r.strip(), Prop::Height), strip_height);
    EXPECT_EQ(r.ui.focused, r.view(1));
}

TEST(FindInPage, CountsAndWalksTheMatchesRoundBothEnds) {
    ToolRig r(2);
    r.press('F', kCtrl);
    r.type_find("needle");
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"find 0 needle"}));
    EXPECT_EQ(r.count_text(), "");  // not counted yet
    r.from_tab(1, EventKind::FindMatches, 3);
    EXPECT_EQ(r.count_text(), "1/3");

    struct Step {
        int32_t key, mods;
        const char* call;
        const char* count;
    };
    const Step steps[] = {
        {114, 0, "find 1 needle", "2/3"},        // F3
        {114, 0, "find 1 needle", "3/3"},
        {114, 0, "find 1 needle", "1/3"},        // round past the end
        {114, kShift, "find -1 needle", "3/3"},  // and back past the start
    };
    for (const auto& s : steps) {
        r.web_calls(1).clear();
        r.press(s.key, s.mods);
        EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{s.call}));
        EXPECT_EQ(r.count_text(), s.count);
    }
    // Enter and Shift+Enter in the box, the buttons.
    r.ui.raise(r.find_box(), EventKind::KeyPressed, 13, 0);
    EXPECT_EQ(r.count_text(), "1/3");
    r.ui.raise(r.find_box(), EventKind::KeyPressed, 13, kShift);
    EXPECT_EQ(r.count_text(), "3/3");
    r.ui.raise(r.main(m::按钮_上一个), EventKind::Clicked);
    EXPECT_EQ(r.count_text(), "2/3");
    r.ui.raise(r.main(m::按钮_下一个), EventKind::Clicked);
    EXPECT_EQ(r.count_text(), "3/3");

    // Another tab's late answer is not this search's.
    r.from_tab(2, EventKind::FindMatches, 9);
    EXPECT_EQ(r.count_text(), "3/3");

    // A new text starts from the top again; nothing found says so.
    r.type_find("nothing");
    EXPECT_EQ(r.web_calls(1).back(), "find 0 nothing");
    r.from_tab(1, EventKind::FindMatches, 0);
    EXPECT_EQ(r.count_text(), "无匹配");

    // Esc in the box: the highlights go, the page takes the focus.
    r.web_calls(1).clear();
    r.ui.raise(r.find_box(), EventKind::KeyPressed, 27, 0);
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"end_find"}));
    EXPECT_FALSE(r.visible(r.find_box()));
    EXPECT_EQ(r.ui.focused, r.view(1));
}

TEST(FindInPage, StepsBeforeTheCountAreKept) {
    struct Case {
        int steps;
        int32_t matches;
        const char* count;
    };
    const Case cases[] = {{2, 3, "3/3"}, {3, 3, "1/3"}, {-1, 3, "3/3"}, {5, 0, "无匹配"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        ToolRig r(1);
        r.press('F', kCtrl);
        r.type_find("x");
        for (int i = 0; i < (c.steps < 0 ? -c.steps : c.steps); ++i) r.press(114, c.steps < 0 ? kShift : 0);
        r.from_tab(1, EventKind::FindMatches, c.matches);
        EXPECT_EQ(r.count_text(), c.count);
    }
}

TEST(FindInPage, TheSearchFollowsTheTabOnShow) {
    ToolRig r(3);
    r.press('F', kCtrl);
    r.type_find("word");
    r.from_tab(1, EventKind::FindMatches, 4);
    r.press(114);
    r.web_calls(1).clear();

    r.press(9, kCtrl);  // the next tab
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"end_find"}));
    EXPECT_EQ(r.web_calls(2), (std::vector<std::string>{"find 0 word"}));
    EXPECT_EQ(r.count_text(), "");
    r.from_tab(2, EventKind::FindMatches, 2);
    EXPECT_EQ(r.count_text(), "1/2");

    // Its tab closed, the search goes on in the tab that comes on show.
    r.web_calls(3).clear();
    r.press('W', kCtrl);
    EXPECT_TRUE(r.visible(r.find_box()));
    EXPECT_EQ(r.web_calls(r.p.current_tab).back(), "find 0 word");

    // Closed, the strip leaves the tabs alone; Ctrl+F looks for the kept text again.
    r.press(27);
    const int shown = r.p.current_tab;
    r.press(9, kCtrl);
    r.web_calls(r.p.current_tab).clear();
    r.press('F', kCtrl);
    EXPECT_EQ(r.web_calls(r.p.current_tab), (std::vector<std::string>{"find 0 word"}));
    EXPECT_NE(shown, r.p.current_tab);
}

TEST(FindInPage, PrintAsksTheTabOnShow) {
    ToolRig r(2);
    r.press('P', kCtrl);
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"print"}));
    EXPECT_TRUE(r.web_calls(2).empty());
}

}  // namespace
}  // namespace tavrel::testing
