#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tabs/tab_close.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

int asked(TabsRig& r, int tab) {
    auto& calls = r.web_calls(tab);
    return int(std::count(calls.begin(), calls.end(), "try_close"));
}

void answer(TabsRig& r, ControlRef view, bool leave) { r.ui.raise(view, EventKind::CloseAnswered, leave ? 1 : 0); }

// What the user sees of the tabs: captions, tags, the tab on show.
std::string tabs_state(TabsRig& r) {
    std::string out = "current " + std::to_string(r.p.current_tab) + ":";
    for (int i = 0; i < r.count(); ++i) out += " [" + r.caption(i) + "]";
    for (const auto& t : r.tags()) out += " " + t;
    return out;
}

struct Way {
    const char* name;
    std::function<void(TabsRig&, int position)> close;
};

const Way kWays[] = {
    {"close button", [](TabsRig& r, int position) { r.click_close_button(position); }},
    {"strip close", [](TabsRig& r, int position) { r.strip_close(position); }},
    {"title bar", [](TabsRig& r, int) { r.title_bar_close(); }},
};

// A page with a question keeps its tab until the user says leave; staying
// keeps it, and the close, once agreed, ends as a close of a page without a
// question would.
TEST(TabClose, EveryWayOfClosingAsksThePageAndStayingKeepsTheTab) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        TabsRig plain(3);
        way.close(plain, 1);
        ASSERT_EQ(plain.count(), 2);

        TabsRig r(3);
        r.select_in_strip(1);
        ASSERT_EQ(r.p.current_tab, 2);
        r.ui.control(r.view(2)).page_asks = true;
        const ControlRef asking = r.view(2);

        way.close(r, 1);
        EXPECT_EQ(r.count(), 3);
        EXPECT_EQ(asked(r, 2), 1);
        answer(r, asking, false);
        EXPECT_EQ(r.count(), 3);
        EXPECT_EQ(r.view(2), asking);

        // Asked again after staying, and this time left.
        way.close(r, 1);
        EXPECT_EQ(asked(r, 2), 2);
        EXPECT_EQ(r.count(), 3);
        answer(r, asking, true);
        EXPECT_EQ(r.count(), 2);
        EXPECT_FALSE(r.ui.exists(asking));
        EXPECT_EQ(tabs_state(r), tabs_state(plain));
        EXPECT_TRUE(r.ui.runtime_errors.empty()) << r.ui.runtime_errors.front();
    }
}

// A page cannot keep itself open: the same close again while the question
// shows closes the tab, and a late answer reaches no tab.
TEST(TabClose, ClosingAgainWhileThePageAsksClosesTheTab) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        TabsRig r(3);
        r.select_in_strip(1);
        r.ui.control(r.view(2)).page_asks = true;
        const ControlRef asking = r.view(2);
        way.close(r, 1);
        ASSERT_EQ(r.count(), 3);
        way.close(r, 1);
        EXPECT_EQ(r.count(), 2);
        EXPECT_FALSE(r.ui.exists(asking));
        EXPECT_EQ(r.tags(), TabsRig::expected_tags(2));
        EXPECT_TRUE(r.ui.runtime_errors.empty()) << r.ui.runtime_errors.front();
    }
}

// The question shows inside its tab, so a tab closed from the background
// comes forward to ask; the answer then closes it by its new number.
TEST(TabClose, ABackgroundTabThatAsksIsBroughtForward) {
    TabsRig r(4);
    ASSERT_EQ(r.p.current_tab, 4);
    r.ui.control(r.view(2)).page_asks = true;
    const ControlRef asking = r.view(2);
    r.strip_close(1);
    EXPECT_EQ(r.p.current_tab, 2);
    EXPECT_EQ(r.shown(), std::vector<int>{2});
    // Another tab closes meanwhile: the asking one moves to number 1.
    r.strip_close(0);
    ASSERT_EQ(r.view(1), asking);
    answer(r, asking, true);
    EXPECT_EQ(r.count(), 2);
    EXPECT_FALSE(r.ui.exists(asking));
    EXPECT_EQ(r.tags(), TabsRig::expected_tags(2));
    EXPECT_TRUE(r.ui.runtime_errors.empty()) << r.ui.runtime_errors.front();
}

// The only tab is not closed but sent home: that load asks the page itself,
// so the close does not ask first (the user would be asked twice).
TEST(TabClose, TheOnlyTabGoesHomeWithoutAskingTwice) {
    for (const auto& way : kWays) {
        SCOPED_TRACE(way.name);
        TabsRig r(1);
        r.ui.control(r.view(1)).page_asks = true;
        r.web_calls(1).clear();
        way.close(r, 0);
        EXPECT_EQ(asked(r, 1), 0);
        EXPECT_EQ(r.count(), 1);
    }
}

// An answer no close waits for (the question of a navigation) closes nothing.
TEST(TabClose, AnAnswerWithoutACloseChangesNothing) {
    TabsRig r(2);
    answer(r, r.view(2), true);
    answer(r, r.view(1), false);
    EXPECT_EQ(r.count(), 2);
    EXPECT_TRUE(r.ui.window_exists(r.p.main_window));
}

// Exit asks every page with a question in turn; staying keeps the program;
// a second request while a page asks exits. The desktop's close command on
// the main window is the exit button by another way.
TEST(TabClose, ExitAsksThePagesInTurn) {
    using Request = void (*)(TabsRig&);
    const std::pair<const char*, Request> ways[] = {
        {"exit button", [](TabsRig& r) { r.ui.raise(r.main(图形按钮_退出程序), EventKind::Clicked); }},
        {"desktop's close", [](TabsRig& r) { r.ui.raise(r.p.main_window, EventKind::CloseRequested); }},
    };
    for (const auto& [way, exit_request] : ways) {
        SCOPED_TRACE(way);
        {
            TabsRig r(1);
            exit_request(r);
            EXPECT_FALSE(r.ui.window_exists(r.p.main_window)) << "no page asks: exits at once";
        }
        TabsRig r(3);
        r.ui.control(r.view(1)).page_asks = true;
        r.ui.control(r.view(3)).page_asks = true;
        const ControlRef first = r.view(1), third = r.view(3);
        r.select_in_strip(1);

        exit_request(r);
        EXPECT_TRUE(r.ui.window_exists(r.p.main_window));
        EXPECT_EQ(r.p.current_tab, 1);
        EXPECT_EQ(asked(r, 3), 0);
        answer(r, first, true);
        EXPECT_EQ(asked(r, 3), 1);
        EXPECT_EQ(r.p.current_tab, 3);
        answer(r, third, false);
        EXPECT_TRUE(r.ui.window_exists(r.p.main_window));
        EXPECT_EQ(r.count(), 3);

        // Asked afresh; the second request while the first page asks exits.
        exit_request(r);
        EXPECT_EQ(asked(r, 1), 2);
        EXPECT_TRUE(r.ui.window_exists(r.p.main_window));
        exit_request(r);
        EXPECT_FALSE(r.ui.window_exists(r.p.main_window));
    }
}

}  // namespace
}  // namespace tavrel::testing
