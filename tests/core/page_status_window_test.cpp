#include <gtest/gtest.h>

#include <vector>

#include "page/status_window.h"
#include "tabs/tab_strip.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

using status_form::时钟_渐隐显示;
using status_form::标签_状态文本;

struct StatusRig : PageRig {
    explicit StatusRig(int tabs = 2) : PageRig(tabs) {}

    ControlRef timer() const { return status(时钟_渐隐显示); }
    ControlRef label() const { return status(标签_状态文本); }
    int32_t period() { return get(timer(), Prop::TimerPeriod); }
    int32_t opacity() { return ui.control(p.status_window).opacity; }
    bool shown() { return visible(p.status_window); }
    std::string caption() { return text(label(), Prop::Caption); }
    void status_text(int tab, const std::string& t) { from_tab(tab, EventKind::StatusTextChange, 0, 0, t); }

    // Ticks until the fade timer stops, or sleeps as the system would leave
    // it asleep; the opacities it went through.
    std::vector<int32_t> run_fade() {
        std::vector<int32_t> seen;
        for (int guard = 0; guard < 100 && !ui.parked(timer()) && ui.tick(timer()); ++guard)
            seen.push_back(opacity());
        return seen;
    }
};

std::vector<int32_t> steps(int from, int to, int by) {
    std::vector<int32_t> v;
    for (int x = from; by > 0 ? x <= to : x >= to; x += by) v.push_back(x);
    return v;
}

TEST(StatusWindow, IsMadeAStripOfTheLabelsSizeAtFullOpacity) {
    Rig r;
    r.boot();
    NativeHandle handle = r.ui.native_handle(r.p.status_window);
    auto& calls = static_cast<HeadlessNative&>(r.ui.native()).calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "set_child_style " + std::to_string(handle)),
              calls.end());
    EXPECT_EQ(r.p.status_opacity_max, 200);
    EXPECT_EQ(r.p.status_opacity, 200);
    EXPECT_EQ(r.ui.control(r.p.status_window).opacity, 200);
    EXPECT_EQ(r.get(r.p.status_window, Prop::Height), 16);
    EXPECT_FALSE(r.visible(r.p.status_window));
    // The height is taken before the opacity is set, the width after it.
    int height = r.trace_index("set status.Height=16");
    int alpha = r.trace_index("set_window_opacity " + std::to_string(handle) + " 200");
    int width = r.trace_index("set status.Width=471");
    ASSERT_GE(height, 0);
    EXPECT_LT(height, alpha);
    EXPECT_LT(alpha, width);
}

TEST(StatusWindow, FadesInWithTheFirstTextAndOutOnTheFinalOne) {
    StatusRig r;
    r.status_text(1, "http://127.0.0.1/a");
    EXPECT_TRUE(r.shown());
    EXPECT_EQ(r.opacity(), 0);
    EXPECT_EQ(r.period(), 1);
    EXPECT_EQ(r.caption(), "http://127.0.0.1/a");
    // 20, 40, ..., 200, and one more tick that stops the timer.
    std::vector<int32_t> in = steps(20, 200, 20);
    in.push_back(200);
    EXPECT_EQ(r.run_fade(), in);
    EXPECT_EQ(r.period(), 0);

    // Fully shown: a later text only replaces the caption.
    r.status_text(1, "http://127.0.0.1/b");
    EXPECT_EQ(r.caption(), "http://127.0.0.1/b");
    EXPECT_EQ(r.period(), 0);
    EXPECT_EQ(r.opacity(), 200);

    r.status_text(1, "Done");
    EXPECT_EQ(r.period(), 1);
    std::vector<int32_t> out = steps(180, 0, -20);
    out.push_back(0);  // the tick that hides the window
    EXPECT_EQ(r.run_fade(), out);
    EXPECT_FALSE(r.shown());
    EXPECT_EQ(r.period(), 0);
    EXPECT_EQ(r.caption(), "http://127.0.0.1/b");
}

TEST(StatusWindow, OnlyTheThreeFinalTextsFadeOut) {
    struct Case {
        const char* text;
        bool fades_out;
    };
    const Case cases[] = {
        {"Done", true}, {"完毕", true}, {"", true},
        {"done", false}, {"Done ", false}, {" ", false}, {"完毕。", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        StatusRig r;
        r.status_text(1, "loading");
        r.run_fade();
        r.status_text(1, c.text);
        EXPECT_EQ(r.period(), c.fades_out ? 1 : 0);
        if (!c.fades_out) {
            EXPECT_EQ(r.caption(), c.text);
        }
    }
}

TEST(StatusWindow, IgnoresTextsThatDoNotConcernTheTabOnShow) {
    StatusRig r;
    std::string before = r.caption();
    // A final text while hidden: nothing to fade.
    r.status_text(1, "Done");
    EXPECT_FALSE(r.shown());
    EXPECT_EQ(r.period(), 0);
    // A background tab's text is not shown.
    r.status_text(2, "http://127.0.0.1/background");
    EXPECT_FALSE(r.shown());
    EXPECT_EQ(r.period(), 0);
    EXPECT_EQ(r.caption(), before);
    // Nor does its final text fade out the tab on show's strip.
    r.status_text(1, "shown");
    r.run_fade();
    r.status_text(2, "Done");
    EXPECT_EQ(r.period(), 0);
    EXPECT_TRUE(r.shown());
    EXPECT_EQ(r.caption(), "shown");
}

// Blocked popups are said whichever tab the page is in (the one popup let
// through is usually on show by then), also while the strip fades out.
TEST(StatusWindow, SaysHowManyPopupsAPageHadBlocked) {
    StatusRig r;
    r.from_tab(2, EventKind::PopupsBlocked, 199);
    EXPECT_TRUE(r.shown());
    EXPECT_EQ(r.caption(), "已阻止 199 个弹出窗口");
    r.run_fade();
    r.status_text(1, "Done");
    ASSERT_EQ(r.p.fade_direction, 0);
    r.from_tab(1, EventKind::PopupsBlocked, 3);
    EXPECT_EQ(r.p.fade_direction, 1);
    EXPECT_EQ(r.caption(), "已阻止 3 个弹出窗口");
    r.from_tab(1, EventKind::PopupsBlocked, 0);
    EXPECT_EQ(r.caption(), "已阻止 3 个弹出窗口");
}

// The requests the content filters stopped are said once the page on show
// has loaded, never over a link or a load's own texts, and start again
// with the next page.
TEST(StatusWindow, SaysHowManyRequestsThePageOnShowHadBlocked) {
    struct Load {
        const char* name;
        int tab;            // where the page loads; tab 1 is on show
        int32_t during;     // the count sent while it loads
        int32_t after;      // and after its end (-1 none)
        bool link_after;    // the pointer goes over a link and off it after the end
        std::string said;   // the strip's caption at the end, "" when it went away
    };
    const Load loads[] = {
        {"said at the end", 1, 7, -1, false, "已拦截 7 个请求"},
        {"a later total follows", 1, 7, 9, false, "已拦截 9 个请求"},
        {"a first count after the end", 1, 0, 2, false, "已拦截 2 个请求"},
        {"nothing stopped", 1, 0, -1, false, ""},
        {"a link takes it for good", 1, 7, 9, true, ""},
        {"not the tab on show", 2, 7, 9, false, ""},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.name);
        StatusRig r;
        r.from_tab(l.tab, EventKind::DownloadBegin);
        r.from_tab(l.tab, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/page");
        r.status_text(l.tab, "http://127.0.0.1/page");
        if (l.during) r.from_tab(l.tab, EventKind::RequestsBlocked, l.during);
        EXPECT_EQ(r.caption().find("已拦截"), std::string::npos) << "said over the load's texts";
        r.from_tab(l.tab, EventKind::DownloadComplete);
        r.status_text(l.tab, "完毕");
        r.run_fade();
        if (l.link_after) {
            r.status_text(l.tab, "http://127.0.0.1/link");
            r.run_fade();
            r.status_text(l.tab, "");
            r.run_fade();
        }
        if (l.after >= 0) r.from_tab(l.tab, EventKind::RequestsBlocked, l.after);
        r.run_fade();
        EXPECT_EQ(r.shown() ? r.caption() : "", l.said);
        EXPECT_EQ(r.p.tabs().at(l.tab).blocked_requests, l.after >= 0 ? l.after : l.during);
        // The next page starts from nothing.
        r.from_tab(l.tab, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/next");
        EXPECT_EQ(r.p.tabs().at(l.tab).blocked_requests, 0);
    }
}

// The count on the strip is the tab on show's: another tab brings its own,
// or none.
TEST(StatusWindow, TheCountOfBlockedRequestsFollowsTheTabOnShow) {
    for (int32_t other : {4, 0}) {
        SCOPED_TRACE(other);
        StatusRig r(3);
        r.from_tab(2, EventKind::RequestsBlocked, other);
        r.from_tab(1, EventKind::RequestsBlocked, 7);
        r.status_text(1, "完毕");
        r.run_fade();
        ASSERT_EQ(r.caption(), "已拦截 7 个请求");
        select_tab(r.p, 2);
        r.run_fade();
        EXPECT_EQ(r.shown() ? r.caption() : "", other ? "已拦截 4 个请求" : "");
        // Once gone, coming back to the first tab does not bring it back.
        select_tab(r.p, 1);
        r.run_fade();
        if (!other) EXPECT_FALSE(r.shown());
    }
}

// A load that ends while the strip is still fading in must not leave a
// stale strip over the page.
TEST(StatusWindow, AFinalTextDuringTheFadeInFadesOutAfterIt) {
    for (const char* final_text : {"Done", "完毕", ""}) {
        SCOPED_TRACE(final_text);
        StatusRig r;
        r.status_text(1, "http://127.0.0.1/slow");
        for (int i = 0; i < 3; ++i) r.ui.tick(r.timer());
        r.status_text(1, final_text);
        std::vector<int32_t> seq = steps(80, 200, 20);
        seq.push_back(200);  // the fade-in ends and the fade-out starts
        for (int32_t x : steps(180, 0, -20)) seq.push_back(x);
        seq.push_back(0);
        EXPECT_EQ(r.run_fade(), seq);
        EXPECT_FALSE(r.shown());
        EXPECT_EQ(r.period(), 0);
    }
}

TEST(StatusWindow, DuringAFadeInTheNewestTextWins) {
    StatusRig r;
    r.status_text(1, "first");
    r.ui.tick(r.timer());
    r.status_text(1, "Done");
    r.status_text(1, "second");  // a new load began: the strip stays
    r.status_text(2, "Done");    // another tab's end changes nothing
    r.status_text(2, "background");
    r.run_fade();
    EXPECT_TRUE(r.shown());
    EXPECT_EQ(r.opacity(), 200);
    EXPECT_EQ(r.caption(), "second");
}

TEST(StatusWindow, TextsDuringAFadeOutAreDropped) {
    StatusRig r;
    r.status_text(1, "first");
    r.run_fade();
    r.status_text(1, "Done");
    r.ui.tick(r.timer());
    r.status_text(1, "second");
    r.run_fade();
    EXPECT_FALSE(r.shown());
    EXPECT_EQ(r.caption(), "first");
    // The next text fades the strip in again from nothing.
    r.status_text(1, "third");
    EXPECT_TRUE(r.shown());
    EXPECT_EQ(r.opacity(), 0);
    EXPECT_EQ(r.caption(), "third");
}

TEST(StatusWindow, LiesAlongTheBottomOfThePageArea) {
    struct Case {
        int32_t side;
        int32_t left, top, width;  // expected; side 2 leaves the window where it is
    };
    StatusRig r;
    ControlRef strip = r.strip();
    r.p.insets() = FrameInsets{3, 4, 5, 6};
    r.ui.set_int(r.p.main_window, Prop::Left, 100);
    r.ui.set_int(r.p.main_window, Prop::Top, 50);
    int32_t main_height = r.get(r.p.main_window, Prop::Height);
    int32_t client = r.ui.client_width(r.p.main_window);
    int32_t header_row = r.get(strip, Prop::Height) - r.get(strip, Prop::PageHeight);
    const Case cases[] = {
        {0, 105, 50 + main_height - 4 - 16 - 1, client - 20 - 5 - 6},
        {1, 105, 50 + main_height - 16 - header_row - 3, client - 20 - 5 - 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        r.ui.set_int(strip, Prop::HeaderSide, c.side);
        place_status_window(r.p);
        EXPECT_EQ(r.get(r.p.status_window, Prop::Left), c.left);
        EXPECT_EQ(r.get(r.p.status_window, Prop::Top), c.top);
        EXPECT_EQ(r.get(r.p.status_window, Prop::Width), c.width);
        EXPECT_EQ(r.get(r.label(), Prop::Width), c.width);
        EXPECT_EQ(r.get(r.p.status_window, Prop::Height), 16);
    }
    // A header side the strip does not have leaves everything alone.
    Rect before{r.get(r.p.status_window, Prop::Left), r.get(r.p.status_window, Prop::Top),
                r.get(r.p.status_window, Prop::Width), 0};
    r.ui.set_int(strip, Prop::HeaderSide, 2);
    r.ui.set_int(r.p.main_window, Prop::Left, 300);
    place_status_window(r.p);
    EXPECT_EQ(r.get(r.p.status_window, Prop::Left), before.left);
    EXPECT_EQ(r.get(r.p.status_window, Prop::Top), before.top);
    EXPECT_EQ(r.get(r.p.status_window, Prop::Width), before.width);
}

TEST(StatusWindow, FollowsTheMainWindowWhenItMoves) {
    StatusRig r;
    r.ui.set_int(r.p.main_window, Prop::Left, 10);
    r.ui.set_int(r.p.main_window, Prop::Top, 20);
    int32_t top = r.get(r.p.status_window, Prop::Top);
    r.ui.set_int(r.p.main_window, Prop::Left, 210);
    r.ui.set_int(r.p.main_window, Prop::Top, 120);
    EXPECT_EQ(r.get(r.p.status_window, Prop::Left), 215);
    EXPECT_EQ(r.get(r.p.status_window, Prop::Top), top + 100);
}

// The main window's layout can run before its created handling has loaded
// the status window; placing it then must not fault.
TEST(StatusWindow, PlacingBeforeTheWindowExistsDoesNothing) {
    HeadlessPlatform ui;
    Program p{ui};
    create_program_state(p);
    p.main_window = ui.load_window(main_window_form(), ControlRef{}, false);
    EXPECT_NO_THROW(place_status_window(p));
    EXPECT_EQ(ui.window_of(FormId::Status), ControlRef{});
}

}  // namespace
}  // namespace tavrel::testing
