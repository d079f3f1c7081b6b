// Sleeping tabs: which background tabs sleep after the idle time and under
// low memory, what a sleeping tab keeps, and how it wakes and closes with
// the tab table's invariants intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings_dialog.h"
#include "tabs/session.h"
#include "tabs/tab_close.h"
#include "tabs/tab_sleep.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

constexpr double kIdle = 15 * 60;

struct SleepRig : TabsRig {
    explicit SleepRig(int tabs) : TabsRig(tabs) {
        for (int i = 1; i <= count(); ++i) {
            const std::string n = std::to_string(i);
            ui.set_location(view(i), "http://127.0.0.1/" + n, "page " + n);
            ui.control(view(i)).history = "hist" + n;
            ui.raise(view(i), EventKind::TitleChange, 0, 0, 0, "page " + n);
        }
        events();  // every tab seen at clock 0
    }
    // Any event: the program stamps the tab on show around it.
    void events() { ui.raise(strip(), EventKind::MouseMove, 1, 1); }
    void later(double seconds) {
        ui.clock += seconds;
        events();
    }
    ControlRef timer() { return main(main_form::时钟_休眠); }
    void look() { ui.tick(timer()); }
    bool slept(int i) {
        auto& c = web_calls(i);
        return std::find(c.begin(), c.end(), "sleep") != c.end();
    }
    bool dimmed(int position) { return ui.control(strip()).tabs.at(size_t(position)).dimmed; }
    std::string last_call(int i) { return web_calls(i).empty() ? "" : web_calls(i).back(); }
    void expect_whole() {
        EXPECT_EQ(check_tab_invariants(p), "");
        EXPECT_TRUE(ui.runtime_errors.empty());
        EXPECT_EQ(tags(), expected_tags(count()));
    }
};

TEST(SleepingTabs, WhichBackgroundTabsSleepAfterTheIdleTime) {
    struct Case {
        const char* what;
        std::function<void(SleepRig&)> arrange;  // on tab 2 of 3, tab 3 on show
        double wait;
        bool sleeps;
    };
    const Case cases[] = {
        {"a plain background tab", [](SleepRig&) {}, kIdle, true},
        {"not yet idle long enough", [](SleepRig&) {}, kIdle - 1, false},
        {"loading", [](SleepRig& r) { r.ui.raise(r.view(2), EventKind::DownloadBegin); }, kIdle, false},
        {"playing sound or typed into", [](SleepRig& r) { r.ui.control(r.view(2)).keeps_awake = true; }, kIdle,
         false},
        {"its close waits for the page's answer",
         [](SleepRig& r) { r.p.tabs().at(2).close_asked = static_cast<int32_t>(CloseWay::Tab); }, kIdle, false},
        {"has shown nothing yet", [](SleepRig& r) { r.ui.set_location(r.view(2), "", ""), r.ui.control(r.view(2)).history = ""; },
         kIdle, false},
        {"sleeping switched off",
         [](SleepRig& r) { r.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepTabsKey, "0"); }, kIdle, false},
        {"a shorter idle time stored",
         [](SleepRig& r) { r.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepMinutesKey, "0.5"); }, 31,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SleepRig r(3);
        c.arrange(r);
        r.later(c.wait);
        r.look();
        EXPECT_EQ(r.slept(2), c.sleeps);
        EXPECT_EQ(r.dimmed(1), c.sleeps);
        EXPECT_EQ(tab_asleep(r.p, 2), c.sleeps);
        // The tab on show, and the one shown just before the wait, never.
        EXPECT_FALSE(r.slept(3));
        EXPECT_FALSE(r.dimmed(2));
        r.expect_whole();
    }
}

TEST(SleepingTabs, TheTabOnShowUntilASelectionCountsAsShown) {
    SleepRig r(3);
    r.later(kIdle - 10);
    r.select_in_strip(0);  // tab 3 leaves the show now, tab 2 was left at 0
    r.later(20);
    r.look();
    EXPECT_TRUE(r.slept(2));
    EXPECT_FALSE(r.slept(3));
    EXPECT_FALSE(r.slept(1));
    r.expect_whole();
}

TEST(SleepingTabs, ASleepingTabKeepsWhatItShowedAndWakesWithItsHistory) {
    // Each step on a sleeping tab 2 (of 4, tab 4 on show), then what must hold.
    struct Case {
        const char* what;
        std::function<void(SleepRig&)> act;
        int tabs;
        std::string tab2_last_call;  // of the view that was tab 2's, "" when it has gone
    };
    const Case cases[] = {
        {"nothing happens", [](SleepRig&) {}, 4, "sleep"},
        {"selected", [](SleepRig& r) { r.select_in_strip(1); }, 4, "restore hist2 http://127.0.0.1/2"},
        {"a tab before it closes", [](SleepRig& r) { r.click_close_button(0); }, 3, "sleep"},
        {"the tab on show closes", [](SleepRig& r) { r.click_close_button(3); }, 3, "sleep"},
        {"closed itself", [](SleepRig& r) { r.click_close_button(1); }, 3, ""},
        {"a tab opens behind it", [](SleepRig& r) { r.open("http://127.0.0.1/new"); }, 5, "sleep"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SleepRig r(4);
        r.later(kIdle);
        r.look();
        ASSERT_TRUE(tab_asleep(r.p, 2));
        ASSERT_TRUE(tab_asleep(r.p, 1));
        const ControlRef tab2 = r.view(2);
        const std::string caption = r.caption(1), hint = r.hint(1);
        c.act(r);
        r.events();
        r.expect_whole();
        EXPECT_EQ(r.count(), c.tabs);
        if (c.tab2_last_call.empty()) {
            EXPECT_FALSE(r.ui.exists(tab2));
            // Its closing kept what a reopened tab needs, without waking it.
            reopen_closed_tab(r.p);
            EXPECT_EQ(r.last_call(2), "restore hist2 http://127.0.0.1/2");
            continue;
        }
        EXPECT_EQ(r.ui.control(tab2).web_calls.back(), c.tab2_last_call);
        // Wherever it now is, its header is the one it had, dimmed while asleep.
        int at = 1;
        while (r.view(at) != tab2) ++at;
        EXPECT_EQ(r.caption(at - 1), caption);
        EXPECT_EQ(r.hint(at - 1), hint);
        EXPECT_EQ(r.dimmed(at - 1), tab_asleep(r.p, at));
        for (int i = 1; i <= r.count(); ++i) EXPECT_EQ(r.dimmed(i - 1), tab_asleep(r.p, i)) << i;
        // The session keeps a sleeping tab whole.
        const SessionTab t = tab_snapshot(r.p, r.p.tabs().at(at));
        EXPECT_EQ(t.address, "http://127.0.0.1/2");
        EXPECT_EQ(t.title, "page 2");
        EXPECT_EQ(t.history, "hist2");
    }
}

TEST(SleepingTabs, LowMemorySleepsTheTabsShownLongestAgoFirst) {
    SleepRig r(4);
    // Shown in the order 2, 1, 3; 4 is on show.
    for (int position : {1, 0, 2, 3}) {
        r.select_in_strip(position);
        r.later(10);
    }
    r.ui.memory = {100 * 1024, 8 * 1024 * 1024};  // 100 MiB of 8 GiB left
    std::vector<int> order;
    for (int look = 0; look < 4; ++look) {
        r.look();
        r.events();
        for (int i : {1, 2, 3, 4})
            if (tab_asleep(r.p, i) && std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
    r.expect_whole();

    // Enough room: nothing sleeps before its time.
    SleepRig roomy(3);
    roomy.ui.memory = {4 * 1024 * 1024, 8 * 1024 * 1024};
    roomy.later(60);
    roomy.look();
    EXPECT_FALSE(tab_asleep(roomy.p, 1) || tab_asleep(roomy.p, 2));
}

TEST(SleepingTabs, TheTimerKeepsLookingWhileATabWaitsAndRestsOtherwise) {
    SleepRig r(2);
    const ControlRef timer = r.timer();
    EXPECT_EQ(r.get(timer, Prop::TimerPeriod), 30000);
    // A look that sleeps nothing still keeps the timer going (a timer whose
    // tick changed nothing would otherwise rest until the next change)...
    r.look();
    EXPECT_FALSE(r.ui.control(timer).timer_parked);
    EXPECT_EQ(r.get(timer, Prop::TimerPeriod), 30000);
    // ...and once every background tab sleeps, it rests.
    r.later(kIdle);
    r.look();
    ASSERT_TRUE(tab_asleep(r.p, 1));
    r.look();
    EXPECT_TRUE(r.ui.control(timer).timer_parked);
    r.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepMinutesKey, "0.1");
    start_tab_sleep(r.p);
    EXPECT_EQ(r.get(timer, Prop::TimerPeriod), 1500);
    r.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepTabsKey, "0");
    start_tab_sleep(r.p);
    EXPECT_EQ(r.get(timer, Prop::TimerPeriod), 0);
}

TEST(SleepingTabs, TheSettingsDialogShowsAndStoresTheChoice) {
    SleepRig r(1);
    r.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepMinutesKey, "30");
    on_settings_button_clicked(r.p);
    const ControlRef on_off = r.p.settings(settings_form::组合框3);
    const ControlRef minutes = r.p.settings(settings_form::组合框4);
    EXPECT_EQ(r.get(on_off, Prop::SelectedItem), 0);
    EXPECT_EQ(r.get(minutes, Prop::SelectedItem), 3);
    r.ui.set_int(on_off, Prop::SelectedItem, 1);
    r.ui.raise(on_off, EventKind::ListItemSelected, 1);
    r.ui.set_int(minutes, Prop::SelectedItem, 0);
    r.ui.raise(minutes, EventKind::ListItemSelected, 0);
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, kSleepTabsKey, ""), "0");
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, kSleepMinutesKey, ""), "5");
    EXPECT_EQ(r.get(r.timer(), Prop::TimerPeriod), 0);
}

}  // namespace
}  // namespace tavrel::testing
