// The session: which saved session a start takes over, what comes back
// loaded and what asleep, the crash-loop guard, closed tabs, and what is
// handed to the store.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/common/session_format.h"
#include "rig.h"
#include "settings/settings_dialog.h"
#include "tabs/session.h"
#include "tabs/tab_model.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {
namespace {

// Builds a saved session with the program's own formatter. Title and history are derived from the
// address, so a later restore call tells which tab it came from. The current tab counts from 1 and
// must name one of the addresses when busy_starts is 0 or more, because it then indexes the list.
// The default of -1 leaves no tab loading.
std::string session_text(bool clean, int current, std::vector<std::string> addresses, int busy_starts = -1) {
    SessionData s;
    s.clean = clean;
    s.current = current;
    for (const auto& a : addresses) {
        SessionTab t;
        t.address = a;
        t.title = "title " + a;
        t.history = "hist " + a;
        s.tabs.push_back(t);
    }
    if (busy_starts >= 0) {
        s.tabs[size_t(current - 1)].busy = 1;
        s.tabs[size_t(current - 1)].starts = busy_starts;
    }
    // Each text carries one closed tab, so a test can check that the list of closed tabs survives
    // a start.
    SessionTab closed;
    closed.address = "http://closed/";
    closed.place = 1;
    s.closed.push_back(closed);
    return format_session(s);
}

struct SessionRig : Rig {
    // Add the sessions newest first and before start(), since the order of these calls is the
    // order the store lists them in.
    void add(const std::string& id, const std::string& text) {
        ui.sessions[id] = text;
        ui.session_order.push_back(id);
    }
    // An address is passed as the program's only argument; without one the arguments stay as they
    // were.
    void start(const std::string& address = {}) {
        if (!address.empty()) ui.args = {address};
        boot();
        ui.set_runtime_error_hook({});
    }
    int count() { return p.tabs().count(); }
    std::vector<std::string>& calls(int i) { return ui.control(p.tabs().at(i).browser).web_calls; }
    // A sleeping tab has made no web call, so an empty list tells it from one that was woken.
    bool loaded(int i) { return !calls(i).empty(); }
    // Reads back the text stored under the session this instance holds. A parse failure is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value, so
    // the caller still gets whatever was parsed.
    SessionData last_saved() {
        SessionData d;
        EXPECT_TRUE(parse_session(ui.sessions[ui.session_held], d));
        return d;
    }
};

TEST(Session, StartTakesTheRightSession) {
    const std::string crashed = session_text(false, 2, {"http://a.invalid/", "http://b.invalid/", "http://c.invalid/"});
    const std::string ended = session_text(true, 1, {"http://x/", "http://y/"});
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> sessions;  // newest first
        std::vector<std::string> held_elsewhere;
        std::string address;
        std::string restore_setting;  // "" : not stored
        std::string held;             // the session this instance takes
        int tabs;
        std::string first_call;       // of the tab on show
    };
    // An expected id of "new" means that no saved session was taken. Taking a session and
    // restoring its tabs are separate: with restoring switched off, the start still holds session
    // 2 but opens a single tab on the home page. A restore call lists the history first and then
    // the address.
    const Case cases[] = {
        {"crashed one is restored", {{"1", crashed}}, {}, "", "", "1", 3, "restore hist http://b.invalid/ http://b.invalid/"},
        {"crashed wins over a newer clean one", {{"2", ended}, {"1", crashed}}, {}, "", "", "1", 3,
         "restore hist http://b.invalid/ http://b.invalid/"},
        {"clean one restored by default", {{"2", ended}}, {}, "", "", "2", 2, "restore hist http://x/ http://x/"},
        {"clean one not restored when switched off", {{"2", ended}}, {}, "", "0", "2", 1, "navigate cn.bing.com/?pj"},
        {"another instance's session is left alone", {{"1", crashed}}, {"1"}, "", "", "new", 1,
         "navigate cn.bing.com/?pj"},
        {"an address start leaves a crashed session for later", {{"1", crashed}}, {}, "http://given/", "", "new", 1,
         "navigate http://given/"},
        {"a damaged file counts as none", {{"1", "tavrel-session 1\nclean 0\n"}}, {}, "", "", "new", 1,
         "navigate cn.bing.com/?pj"},
    };
    for (const auto& c : cases) {
        SessionRig r;
        for (const auto& [id, text] : c.sessions) r.add(id, text);
        r.ui.sessions_held_elsewhere = c.held_elsewhere;
        if (!c.restore_setting.empty()) r.ui.registry["HKCU\\" + std::string(kRestoreSessionKey)] = c.restore_setting;
        r.start(c.address);
        EXPECT_EQ(r.ui.session_held, c.held) << c.what;
        ASSERT_EQ(r.count(), c.tabs) << c.what;
        const int current = r.p.current_tab;
        // Stops here if the tab on show made no call, since front() on an empty list is undefined.
        ASSERT_FALSE(r.calls(current).empty()) << c.what;
        EXPECT_EQ(r.calls(current).front(), c.first_call) << c.what;
        // The crashed session stays as it was when this start did not take it.
        if (c.held != "1" && r.ui.sessions.count("1")) {
            // The rows list sessions newest first and session 1 comes last, so back() is its
            // original text. The count() above also keeps the lookup from creating an entry.
            EXPECT_EQ(r.ui.sessions["1"], c.sessions.back().second) << c.what;
        }
    }
}

TEST(Session, OlderSessionsThatEndedInOrderGo) {
    // Session 1 is taken although two newer ones exist, because it did not end in order. Of the
    // two that did, 3 is kept as the newest and 2 is removed.
    SessionRig r;
    const std::string ended = session_text(true, 1, {"http://x/"});
    const std::string crashed = session_text(false, 1, {"http://c.invalid/"});
    r.add("3", ended);
    r.add("2", ended);
    r.add("1", crashed);
    r.ui.sessions_held_elsewhere = {"0"};
    r.ui.sessions["0"] = ended;
    r.start();
    EXPECT_EQ(r.ui.session_held, "1");
    EXPECT_EQ(r.ui.sessions.count("3"), 1u);  // the newest stays, with its closed tabs
    EXPECT_EQ(r.ui.sessions.count("2"), 0u);
    EXPECT_EQ(r.ui.sessions.count("0"), 1u);  // another instance's
}

TEST(Session, OnlyTheTabOnShowLoadsAndOthersWakeWhenSelected) {
    SessionRig r;
    r.add("1", session_text(false, 2, {"http://a.invalid/", "http://b.invalid/", "http://c.invalid/"}));
    r.start();
    ASSERT_EQ(r.count(), 3);
    EXPECT_EQ(r.p.current_tab, 2);
    EXPECT_FALSE(r.loaded(1));
    EXPECT_FALSE(r.loaded(3));
    // The sleeping view has loaded nothing that could name the page, so the header's text has to
    // come from the saved title.
    EXPECT_NE(r.ui.tab_caption(r.strip(), 0).find("title"), std::string::npos);
    // The asleep tabs are saved as they were.
    SessionData saved = r.last_saved();
    ASSERT_EQ(saved.tabs.size(), 3u);
    EXPECT_EQ(saved.tabs[0].history, "hist http://a.invalid/");
    EXPECT_EQ(saved.current, 2);
    EXPECT_EQ(saved.closed.size(), 1u);

    // Position 2 is the third tab. Writing the strip's selection is enough to wake it, and the
    // first tab must sleep on.
    r.ui.set_int(r.strip(), Prop::SelectedTab, 2);
    EXPECT_EQ(r.p.current_tab, 3);
    ASSERT_TRUE(r.loaded(3));
    EXPECT_EQ(r.calls(3).front(), "restore hist http://c.invalid/ http://c.invalid/");
    EXPECT_FALSE(r.loaded(1));
}

TEST(Session, APageLoadingAtTwoCrashesInARowIsHeld) {
    struct Case {
        int saved_starts;  // -1: not loading
        std::string first_call;
    };
    // A saved count of 0 means the page was loading at one crash: it is restored and saved with 1.
    // If that load crashes too, the next start finds 1, holds the page and saves 2. A count of 4
    // is held as well and becomes 5, while a page that was not loading stays at 0.
    const Case cases[] = {
        {-1, "restore hist http://b.invalid/ http://b.invalid/"},
        {0, "restore hist http://b.invalid/ http://b.invalid/"},
        {1, "held http://b.invalid/"},
        {4, "held http://b.invalid/"},
    };
    // The count is read right after the start, so it must already be in the store before the page
    // can bring the program down again.
    for (const auto& c : cases) {
        SessionRig r;
        r.add("1", session_text(false, 2, {"http://a.invalid/", "http://b.invalid/"}, c.saved_starts));
        r.start();
        // A held page passes this too, because the held call is recorded in the same list.
        ASSERT_TRUE(r.loaded(2));
        EXPECT_EQ(r.calls(2).front(), c.first_call) << c.saved_starts;
        // Counted on: still loading at the next crash, it is one start more.
        EXPECT_EQ(r.last_saved().tabs[1].starts, c.saved_starts < 0 ? 0 : c.saved_starts + 1);
    }
}

TEST(Session, ClosedTabsComeBackAtTheirPlaceNewestFirst) {
    SessionRig r;
    r.start();
    for (int i = 2; i <= 5; ++i) open_in_new_tab(r.p, "http://127.0.0.1/" + std::to_string(i));
    // Each view gets its own history, by which the reopened tabs are recognised below.
    for (int i = 1; i <= 5; ++i) {
        r.ui.set_location(r.p.tabs().at(i).browser, "http://t/" + std::to_string(i), "t" + std::to_string(i));
        r.ui.control(r.p.tabs().at(i).browser).history = "h" + std::to_string(i);
    }
    // Close the tabs at places 2, 4 (then the fourth is t5) and 1 (through the first tab's button).
    close_tab(r.p, 1);
    // Positions count from 0 here. The first close took t2 and left t1, t3, t4, t5; this one takes
    // t4 and leaves t1, t3, t5.
    close_tab(r.p, 2);
    // The first position takes over t3's page, leaving t3 and t5, yet the closed entry must still
    // be t1's.
    close_tab(r.p, 0);
    ASSERT_EQ(r.count(), 2);
    // The tabs were closed by direct calls and not through events, so the save has to be asked for
    // here.
    save_session(r.p);  // as after every event
    EXPECT_EQ(r.last_saved().closed.size(), 3u);

    // Undoes the closes in reverse: t1 returns to place 1 before t3 and t5, t4 to place 3 between
    // them, and t2 to place 2, which gives t1 to t5 again. Another order would put the tabs at
    // other places.
    const std::vector<std::pair<int, std::string>> expected = {{1, "h1"}, {3, "h4"}, {2, "h2"}};
    for (const auto& [place, history] : expected) {
        reopen_closed_tab(r.p);
        EXPECT_EQ(r.p.current_tab, place);
        ASSERT_FALSE(r.calls(place).empty());
        // Tests for a prefix: the space after the history marks its end, and the address that
        // follows is not compared.
        EXPECT_EQ(r.calls(place).front().rfind("restore " + history + " ", 0), 0u) << r.calls(place).front();
    }
    ASSERT_EQ(r.count(), 5);
    // Nothing more to reopen: the key does nothing.
    reopen_closed_tab(r.p);
    reopen_closed_tab(r.p);
    EXPECT_EQ(r.count(), 5);
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

TEST(Session, KeepsTheLast25ClosedTabs) {
    SessionRig r;
    r.start();
    // Each round returns to a single tab, so thirty closes fill the list five past its limit
    // without the strip growing.
    for (int i = 0; i < 30; ++i) {
        open_in_new_tab(r.p, "http://127.0.0.1/");
        close_tab(r.p, 1);
    }
    EXPECT_EQ(r.p.session_book->closed.size(), kClosedTabsKept);
}

TEST(Session, AnOrderlyEndMarksTheSessionClean) {
    SessionRig r;
    r.start();
    ASSERT_FALSE(r.ui.session_writes.empty());
    // While the program runs its session is stored as not clean, so an end that skips exit_cleanup
    // is taken for a crash by the next start.
    EXPECT_EQ(r.last_saved().clean, 0);
    exit_cleanup(r.p);
    EXPECT_EQ(r.ui.session_writes.back().rfind("final ", 0), 0u);
    EXPECT_EQ(r.last_saved().clean, 1);
}

// A sleeping tab's saved line is written again as kept until the tab
// changes: pinned, muted, moved; its entry stays whole, and the end of the
// program writes every tab, none of them loading.
TEST(Session, SleepingTabsAreSavedWithTheirChanges) {
    SessionRig r;
    r.add("1", session_text(false, 2, {"http://a.invalid/", "http://b.invalid/", "http://c.invalid/"}));
    r.start();
    ASSERT_EQ(r.count(), 3);
    // The three lists give the expected entries in strip order after the step. Each step starts
    // from what the one before left.
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> addresses;
        std::vector<int> pinned, muted;
    };
    // b, on show, is awake: its entry is its view's, which here knows no address.
    const std::vector<Step> steps = {
        {"the sleeping c pinned", [&] { pin_tab(r.p, 3, true); }, {"http://c.invalid/", "http://a.invalid/", ""}, {1, 0, 0},
         {0, 0, 0}},
        {"the sleeping a muted", [&] { mute_tab(r.p, 2, true); }, {"http://c.invalid/", "http://a.invalid/", ""}, {1, 0, 0},
         {0, 1, 0}},
        {"the sleeping c unpinned", [&] { pin_tab(r.p, 1, false); }, {"http://c.invalid/", "http://a.invalid/", ""}, {0, 0, 0},
         {0, 1, 0}},
        {"a moved behind b", [&] { move_tab(r.p, 2, 3); }, {"http://c.invalid/", "", "http://a.invalid/"}, {0, 0, 0}, {0, 0, 1}},
    };
    // Tabs are numbered from 1 in these calls. Pinning c, the third tab, moves it to the front: c,
    // a, b. Tab 2 is then a, which is muted. Unpinning leaves c in first place, and moving a from
    // 2 to 3 gives c, b, a, with the muted mark travelling along.
    for (const Step& step : steps) {
        step.act();
        save_session(r.p);
        const SessionData saved = r.last_saved();
        ASSERT_EQ(saved.tabs.size(), 3u) << step.what;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(saved.tabs[i].address, step.addresses[i]) << step.what << " " << i;
            // The awake b has no address in its view, so there is no saved history to compare for
            // it.
            if (!step.addresses[i].empty())
                EXPECT_EQ(saved.tabs[i].history, "hist " + step.addresses[i]) << step.what << " " << i;
            EXPECT_EQ(saved.tabs[i].pinned, step.pinned[i]) << step.what << " " << i;
            EXPECT_EQ(saved.tabs[i].muted, step.muted[i]) << step.what << " " << i;
        }
    }
    // The tab on show starts a load: saved so; the orderly end saves it as not loading.
    r.p.tabs().at(r.p.current_tab).busy = 1;
    save_session(r.p);
    EXPECT_EQ(r.last_saved().tabs[size_t(r.p.current_tab - 1)].busy, 1);
    // The tab on show is still marked as loading at this point, so the final save has to clear the
    // mark itself.
    exit_cleanup(r.p);
    const SessionData final_save = r.last_saved();
    EXPECT_EQ(final_save.clean, 1);
    ASSERT_EQ(final_save.tabs.size(), 3u);
    for (const auto& t : final_save.tabs) EXPECT_EQ(t.busy, 0) << t.address;
    // a never woke, so its history has come through muting, moving and the final write from the
    // kept entry alone.
    EXPECT_EQ(final_save.tabs[2].history, "hist http://a.invalid/");
}

TEST(Session, TheSettingsBoxStoresTheStartChoice) {
    SessionRig r;
    r.ui.registry["HKCU\\" + std::string(kRestoreSessionKey)] = "0";
    r.start();
    on_settings_button_clicked(r.p);
    const ControlRef box = r.p.settings(settings_form::组合框2);
    // The box's items run opposite to the stored value: item 0 restores and is stored as "1", item
    // 1 does not and is stored as "0".
    EXPECT_EQ(r.ui.get_int(box, Prop::SelectedItem), 1);
    // Starting from a stored "0", each choice flips the value, so a choice that stored nothing
    // would fail in each round.
    for (int item : {0, 1, 0}) {
        r.ui.set_int(box, Prop::SelectedItem, item);
        // The selection is written before the event is raised, so the handler finds the box and
        // the event's item number in agreement.
        r.ui.raise(box, EventKind::ListItemSelected, item);
        EXPECT_EQ(r.ui.registry["HKCU\\" + std::string(kRestoreSessionKey)], item == 1 ? "0" : "1");
    }
}

}  // namespace
}  // namespace tavrel::testing
