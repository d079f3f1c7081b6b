/*
 * Raises engine events from tab views and checks what they do to the tab records, the shared
 * buttons, the address box, the captions and the tab strip. Each test builds its own rig with
 * three tabs and tab 2 on show, so an event from tab 2 takes the foreground path and one from tab
 * 3 the background path. Where a location or title matters, it is put on the view before the event
 * is raised, because handling reads the view as well as the event's arguments. Tabs count from 1
 * in the model and from 0 in the strip.
 */
#include <gtest/gtest.h>

#include "page/browser_events.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

struct EventsRig : PageRig {
    EventsRig() : PageRig(3) { select_tab(p, 2); }
    bool refresh_shown() { return visible(main(图形按钮_刷新)); }
    bool stop_shown() { return visible(main(图形按钮_停止载入)); }
    // Sets the two buttons directly, with no load event, so that a test can start from the look of
    // a running load while no tab's loading flag has been set.
    void show_stop() {
        ui.set_int(main(图形按钮_刷新), Prop::Visible, 0);
        ui.set_int(main(图形按钮_停止载入), Prop::Visible, 1);
    }
};

// An event finds its tab by the view that raised it, wherever that tab now
// stands; a view that is no tab's (the template) changes no record.
TEST(BrowserEvents, FindTheirTabThroughTheSendingView) {
    EventsRig r;
    // Taken before the move because it names the view, not a position: after move_tab(1, 3) the
    // same view answers to index 3, and the old tabs 2 and 3 stand at 1 and 2.
    const ControlRef first = r.view(1);
    r.ui.raise(first, EventKind::CommandStateChange, 2, 1);
    EXPECT_EQ(r.p.tabs().at(1).can_go_back, 1);

    move_tab(r.p, 1, 3);
    ASSERT_EQ(r.view(3), first);
    r.ui.raise(first, EventKind::CommandStateChange, 1, 1);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.p.tabs().at(i).can_go_forward, i == 3 ? 1 : 0);

    r.ui.raise(r.main(互联网浏览器1), EventKind::CommandStateChange, 2, 1);
    // The loop stops at 2 because tab 3 is the moved tab, which still holds the can_go_back of 1
    // from the first event.
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(r.p.tabs().at(i).can_go_back, 0);
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

// Command 1 sets forward and command 2 sets back; 0, 3 and -1 leave both flags as they were. The
// nonzero values 7 and -1 are stored as 1, so {2, 7} gives back 1, while {1, 0} takes forward from
// 1 to 0.
TEST(BrowserEvents, CommandStateChangeSetsOnlyTheNamedFlag) {
    struct Case {
        int32_t command, enabled;
        int32_t forward, back;  // starting from forward 1, back 0
    };
    const Case cases[] = {
        {1, 0, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 0}, {2, 7, 1, 1}, {2, 0, 1, 0},
        {0, 1, 1, 0}, {3, 1, 1, 0}, {-1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + "/" + std::to_string(c.enabled));
        EventsRig r;
        // Forward starts at 1 so that clearing it shows; from 0, the row {1, 0} would pass even if
        // the event were ignored.
        r.p.tabs().at(3).can_go_forward = 1;
        r.from_tab(3, EventKind::CommandStateChange, c.command, c.enabled);
        EXPECT_EQ(r.p.tabs().at(3).can_go_forward, c.forward);
        EXPECT_EQ(r.p.tabs().at(3).can_go_back, c.back);
        EXPECT_EQ(r.p.tabs().at(2).can_go_forward, 0);
    }
}

TEST(BrowserEvents, DownloadBeginShowsStopForTheTabOnShowAndMarksOthersLoading) {
    EventsRig r;
    r.from_tab(2, EventKind::DownloadBegin);
    EXPECT_TRUE(r.stop_shown());
    EXPECT_FALSE(r.refresh_shown());
    // For the tab on show the buttons carry the state and its loading flag stays 0; a background
    // tab gets the flag instead, and its start must not touch the buttons.
    EXPECT_EQ(r.p.tabs().at(2).loading, 0);

    EventsRig b;
    b.from_tab(3, EventKind::DownloadBegin);
    EXPECT_TRUE(b.refresh_shown());
    EXPECT_FALSE(b.stop_shown());
    EXPECT_EQ(b.p.tabs().at(3).loading, 1);
    EXPECT_EQ(b.p.tabs().at(2).loading, 0);
}

TEST(BrowserEvents, DownloadNotificationsRedrawBackAndForward) {
    for (EventKind kind : {EventKind::DownloadBegin, EventKind::DownloadComplete}) {
        EventsRig r;
        // Only the record is changed here, so the buttons are out of date until the event redraws
        // them. The sender is tab 3, yet they must follow tab 2, the one on show.
        r.p.tabs().at(2).can_go_back = 1;
        r.from_tab(3, kind);
        EXPECT_TRUE(r.visible(r.main(图形按钮_后退)));
        EXPECT_FALSE(r.visible(r.main(图形按钮_后退禁止)));
    }
}

TEST(BrowserEvents, ABackgroundTabsEndResetsTheSharedStopButton) {
    for (EventKind kind : {EventKind::DownloadComplete, EventKind::NavigateComplete}) {
        EventsRig r;
        r.show_stop();
        r.from_tab(3, kind, 0, 0, "http://127.0.0.1/bg");
        EXPECT_TRUE(r.refresh_shown());
        EXPECT_FALSE(r.stop_shown());
        EXPECT_EQ(r.p.tabs().at(3).loading, 0);
    }
}

// The engine reports the title after the load has ended; the look that the
// title's re-sync applies must be that of a finished load, for the tab on
// show after Refresh and for a background tab that loaded.
TEST(BrowserEvents, AFinishedLoadStaysFinishedWhenTheTitleArrivesAfterIt) {
    EventsRig r;
    r.ui.raise(r.main(图形按钮_刷新), EventKind::Clicked);
    ASSERT_TRUE(r.stop_shown());
    r.from_tab(2, EventKind::DownloadComplete);
    r.from_tab(2, EventKind::TitleChange, 0, 0, "page");
    EXPECT_TRUE(r.refresh_shown());
    EXPECT_FALSE(r.stop_shown());
    EXPECT_EQ(r.p.tabs().at(2).loading, 0);

    r.from_tab(3, EventKind::DownloadBegin);
    r.from_tab(3, EventKind::DownloadComplete);
    // Selecting through the strip, where index 2 is tab 3, goes by way of the control instead of
    // calling select_tab. The flag that DownloadBegin set on tab 3 must be gone by now, or the
    // switch would show a load that has ended.
    r.ui.set_int(r.strip(), Prop::SelectedTab, 2);
    ASSERT_EQ(r.p.current_tab, 3);
    EXPECT_TRUE(r.refresh_shown());
}

TEST(BrowserEvents, NavigateCompleteShowsOnlyRealAddressesOfTheTabOnShow) {
    struct Case {
        int tab;
        const char* address;
        bool shown;
    };
    const Case cases[] = {
        {2, "http://127.0.0.1/a", true},
        {2, "ABOUT:BLANK", true},
        {2, "about:blank", false},
        {2, "http:///", false},
        {2, "", false},
        {3, "http://127.0.0.1/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + c.address);
        EventsRig r;
        r.ui.set_text(r.box(), Prop::Text, "typed");
        r.ui.set_text(r.p.main_window, Prop::Caption, "old caption");
        // The event brings only the address; the caption "Page A" can come only from the view's
        // location title, so that is set first.
        r.ui.set_location(r.view(c.tab), c.address, "Page A");
        r.show_stop();
        r.from_tab(c.tab, EventKind::NavigateComplete, 0, 0, c.address);
        EXPECT_EQ(r.box_text(), c.shown ? c.address : "typed");
        EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), c.shown ? "Page A" : "old caption");
        // The buttons go back to Refresh in every row, also where the address is not shown.
        EXPECT_TRUE(r.refresh_shown());
        EXPECT_FALSE(r.stop_shown());
    }
}

// The popup spoof: a page sends its popup from a real address to about:blank
// and writes a form there. The box must follow, on show and after a switch,
// also when the tab was in the background while it happened.
TEST(BrowserEvents, ATabThatLeavesItsAddressForABlankPageShowsTheBlankPage) {
    for (int tab : {2, 3}) {
        SCOPED_TRACE(tab == 2 ? "on show" : "in the background");
        EventsRig r;
        // The real address has to come first: a fresh tab that goes straight to about:blank leaves
        // the box alone, as the table above has it.
        r.ui.set_location(r.view(tab), "http://127.0.0.1/login", "Login");
        r.from_tab(tab, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/login");
        r.ui.set_location(r.view(tab), "about:blank", "");
        r.from_tab(tab, EventKind::NavigateComplete, 0, 0, "about:blank");
        // Tab 1 puts its own address into the box, so about:blank after the return can only have
        // been written by the switch.
        select_tab(r.p, 1);
        r.ui.set_location(r.view(1), "http://127.0.0.1/one", "One");
        r.from_tab(1, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/one");
        ASSERT_EQ(r.box_text(), "http://127.0.0.1/one");
        select_tab(r.p, tab);
        EXPECT_EQ(r.box_text(), "about:blank");
        // A fresh tab that has shown nothing keeps the box as it was.
        select_tab(r.p, tab == 2 ? 3 : 2);
        EXPECT_EQ(r.box_text(), "about:blank");
    }
}

TEST(BrowserEvents, TitleChangeReachesLabelAndCaptionOnlyForTheTabOnShow) {
    EventsRig r;
    ControlRef title = r.main(标题标签);
    r.ui.set_text(title, Prop::Caption, "Tavrel浏览器");
    r.ui.set_text(r.p.main_window, Prop::Caption, "Tavrel浏览器");
    std::string first = r.ui.tab_caption(r.strip(), 0);

    // The engine reports the new title as the location title as well.
    r.ui.set_location(r.view(2), "http://127.0.0.1/cn", "中文标题");
    r.from_tab(2, EventKind::TitleChange, 0, 0, "中文标题");
    EXPECT_EQ(r.text(title, Prop::Caption), "中文标题");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "中文标题");
    // rfind from position 0 is a prefix test: the strip may put more after the title, whereas the
    // hint checked below must equal it.
    EXPECT_EQ(r.ui.tab_caption(r.strip(), 1).rfind("中文标题", 0), 0u);

    r.ui.set_location(r.view(3), "http://127.0.0.1/bg", "Background");
    r.from_tab(3, EventKind::TitleChange, 0, 0, "Background");
    EXPECT_EQ(r.text(title, Prop::Caption), "中文标题");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "中文标题");
    EXPECT_EQ(r.ui.tab_caption(r.strip(), 2).rfind("Background", 0), 0u);
    EXPECT_EQ(r.ui.control(r.strip()).tabs[2].hint, "Background");
    EXPECT_EQ(r.ui.tab_caption(r.strip(), 0), first);
}

TEST(BrowserEvents, BeforeNavigateChangesNothing) {
    for (int tab : {2, 3}) {
        EventsRig r;
        size_t trace = r.ui.trace.size();
        r.from_tab(tab, EventKind::BeforeNavigate, 0, 0, "http://127.0.0.1/next");
        EXPECT_EQ(r.ui.trace.size(), trace);
    }
}

TEST(BrowserEvents, ANewWindowRequestBecomesANewLastTabThatIsCurrent) {
    EventsRig r;
    for (int i = 1; i <= 3; ++i) r.web_calls(i).clear();
    r.ui.set_text(r.box(), Prop::Text, "http://127.0.0.1/opener");
    // An event already waiting is run before the handler returns.
    r.ui.post(r.view(1), EventKind::CommandStateChange, 2, 1);

    // The 77 must reach the view of the new tab 4 and no other, which is why the call lists of the
    // three old views were cleared first.
    r.from_tab(2, EventKind::NewWindowRequested, 0, 0, {}, 77);

    ASSERT_EQ(r.p.tabs().count(), 4);
    EXPECT_EQ(r.p.current_tab, 4);
    EXPECT_EQ(r.get(r.strip(), Prop::SelectedTab), 3);
    EXPECT_EQ(r.web_calls(4), std::vector<std::string>{"accept_new_window 77"});
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(r.web_calls(i).empty()) << i;
    EXPECT_TRUE(r.visible(r.view(4)));
    EXPECT_FALSE(r.visible(r.view(2)));
    EXPECT_EQ(r.p.tabs().at(1).can_go_back, 1);
    EXPECT_EQ(r.p.suppress_tab_sync, 0);
}

}  // namespace
}  // namespace tavrel::testing
