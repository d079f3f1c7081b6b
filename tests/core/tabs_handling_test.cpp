// The tab model under what the user does to tabs as a whole: open from a tab,
// close, move, pin, sleep, wake, mute, the header's menu and a restore. Each
// step is checked for the model's invariants, the strip's captions in
// order, the tab on show and the session written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shortcuts.h"
#include "page/browser_events.h"
#include "platform/common/session_format.h"
#include "tabs/session.h"
#include "tabs/tab_menu.h"
#include "tabs/tab_model.h"
#include "tabs/tab_sleep.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

constexpr int32_t kPageUp = 33, kPageDown = 34;

struct HandlingRig : TabsRig {
    // Tabs A, B, C, D (titles and addresses); D on show.
    HandlingRig() : TabsRig(4) {
        for (int i = 1; i <= 4; ++i) name(i, std::string(1, char('A' + i - 1)));
    }
    void name(int i, const std::string& title) {
        ui.set_location(view(i), "http://127.0.0.1/" + title, title);
        ui.raise(view(i), EventKind::TitleChange, 0, 0, 0, title);
    }
    // The first character of each header's caption, in strip order.
    std::string strip_order() {
        std::string out;
        for (int i = 0; i < ui.tab_count(strip()); ++i) out += caption(i).substr(0, 1);
        return out;
    }
    // The tabs as the session file has them: the address's last letter,
    // lower case when pinned; and the tab on show.
    std::string saved_order() {
        SessionData d;
        if (!parse_session(ui.sessions[ui.session_held], d)) return "(unreadable)";
        std::string out;
        for (const auto& t : d.tabs) {
            const char c = t.address.empty() ? '?' : t.address.back();
            out += t.pinned ? char(c - 'A' + 'a') : c;
        }
        return out + " " + std::to_string(d.current);
    }
    std::string shown_title() { return text(main(main_form::标题标签), Prop::Caption); }
    void events() { ui.raise(strip(), EventKind::MouseMove, 1, 1); }
    void menu(int position, int32_t item) {
        on_tab_menu_requested(p, position);
        ui.raise(p.main_window, EventKind::MenuChosen, item);
    }
};

// The tab menu's items by their place in the menu's ids.
constexpr int32_t kMenuDuplicate = -101, kMenuPin = -102, kMenuCloseOthers = -105, kMenuCloseRight = -106;

TEST(TabHandling, EachOperationKeepsModelStripSelectionAndSessionTogether) {
    struct Case {
        const char* what;
        std::function<void(HandlingRig&)> act;
        const char* strip;   // captions' first characters, strip order
        const char* shown;   // the title bar's title
        const char* saved;   // see saved_order
    };
    const Case cases[] = {
        {"open from the tab on show", [](HandlingRig& r) {
             select_tab(r.p, 2);
             r.open("http://127.0.0.1/E");
             r.name(5, "E");
             EXPECT_EQ(r.p.tabs().at(5).opener, r.p.tabs().at(2).id);
         }, "ABCDE", "E", "ABCDE 5"},
        {"close the tab on show", [](HandlingRig& r) { r.click_close_button(3); }, "ABC", "C", "ABC 3"},
        {"close a tab behind", [](HandlingRig& r) { r.click_close_button(1); }, "ACD", "D", "ACD 3"},
        {"move the first to the third place", [](HandlingRig& r) { move_tab(r.p, 1, 3); }, "BCAD", "D", "BCAD 4"},
        {"move the tab on show left by the key", [](HandlingRig& r) {
             on_shortcut_key(r.p, kPageUp, kModCtrl | kModShift);
         }, "ABDC", "D", "ABDC 3"},
        {"the key at the right end moves nothing", [](HandlingRig& r) {
             on_shortcut_key(r.p, kPageDown, kModCtrl | kModShift);
         }, "ABCD", "D", "ABCD 4"},
        {"drop a header on another place", [](HandlingRig& r) {
             r.ui.raise(r.strip(), EventKind::TabMoved, 3, 0);
         }, "DABC", "D", "DABC 1"},
        {"pin the third", [](HandlingRig& r) { pin_tab(r.p, 3, true); }, "CABD", "D", "cABD 4"},
        {"pin two, then unpin the first", [](HandlingRig& r) {
             pin_tab(r.p, 2, true);
             pin_tab(r.p, 4, true);
             pin_tab(r.p, 1, false);
         }, "DBAC", "D", "dBAC 1"},
        {"an unpinned tab is not moved among the pinned", [](HandlingRig& r) {
             pin_tab(r.p, 3, true);
             move_tab(r.p, 4, 1);
         }, "CDAB", "D", "cDAB 2"},
        {"close others keeps the pinned", [](HandlingRig& r) {
             pin_tab(r.p, 1, true);
             r.menu(2, kMenuCloseOthers);
         }, "AC", "C", "aC 2"},
        {"close to the right", [](HandlingRig& r) { r.menu(1, kMenuCloseRight); }, "AB", "B", "AB 2"},
        {"duplicate goes next to its tab and shows", [](HandlingRig& r) {
             r.menu(0, kMenuDuplicate);
             r.name(2, "A");
             EXPECT_EQ(r.p.tabs().at(2).opener, r.p.tabs().at(1).id);
         }, "AABCD", "A", "AABCD 2"},
        {"a pinned tab closed comes back pinned", [](HandlingRig& r) {
             pin_tab(r.p, 3, true);
             r.strip_close(0);  // the middle click: a pinned header has no button
             EXPECT_EQ(r.strip_order(), "ABD");
             EXPECT_FALSE(r.ui.control(r.strip()).tabs[0].pinned);
             reopen_closed_tab(r.p);
             r.name(1, "C");
         }, "CABD", "C", "cABD 1"},
        {"sleep a tab behind", [](HandlingRig& r) {
             r.events();
             ASSERT_TRUE(sleep_tab(r.p, 2));
         }, "ABCD", "D", "ABCD 4"},
        {"wake a sleeping tab", [](HandlingRig& r) {
             r.events();
             ASSERT_TRUE(sleep_tab(r.p, 2));
             r.select_in_strip(1);
             EXPECT_EQ(r.web_calls(2).back(), "restore  http://127.0.0.1/B");
         }, "ABCD", "B", "ABCD 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandlingRig r;
        c.act(r);
        r.events();
        EXPECT_EQ(check_tab_invariants(r.p), "");
        EXPECT_TRUE(r.ui.runtime_errors.empty());
        EXPECT_EQ(r.strip_order(), c.strip);
        EXPECT_EQ(r.shown_title(), c.shown);
        EXPECT_EQ(r.saved_order(), c.saved);
        EXPECT_EQ(r.tags(), TabsRig::expected_tags(r.count()));
        // Each tab's close button lies on its own header's right end, pinned ones have none.
        for (int i = 1; i <= r.count(); ++i) {
            const Rect h = r.ui.tab_rect(r.strip(), i - 1);
            const ControlRef b = r.button(i);
            EXPECT_EQ(r.visible(b), !r.p.tabs().at(i).pinned) << i;
            if (r.visible(b)) {
                EXPECT_EQ(r.get(b, Prop::Left), TabsRig::kStrip.left + h.left + h.width - r.get(b, Prop::Width)) << i;
            }
        }
    }
}

// A pinned header is one character with no close button; the others keep
// their captions and buttons.
TEST(TabHandling, APinnedHeaderIsItsFirstCharacterWithoutACloseButton) {
    HandlingRig r;
    r.name(2, "中文页");
    pin_tab(r.p, 2, true);
    EXPECT_EQ(r.caption(0), "中");
    EXPECT_EQ(r.hint(0), "中文页");
    EXPECT_TRUE(r.ui.control(r.strip()).tabs[0].pinned);
    EXPECT_FALSE(r.visible(r.button(1)));
    EXPECT_TRUE(r.visible(r.button(2)));
    EXPECT_EQ(pinned_caption(""), "·");
    // A later title reaches the pinned header as its first character.
    r.name(1, "Later");
    EXPECT_EQ(r.caption(0), "L");
    pin_tab(r.p, 1, false);
    EXPECT_EQ(r.caption(0).rfind("Later", 0), 0u);
    EXPECT_TRUE(r.visible(r.button(1)));
}

// A title change writes its tab's caption once, and the title bar only
// for the tab on show.
TEST(TabHandling, ATitleChangeWritesEachCaptionOnce) {
    HandlingRig r;
    for (int tab : {4, 2}) {
        SCOPED_TRACE(tab);
        const size_t from = r.ui.trace.size();
        const int captions_before = r.ui.caption_writes;
        r.ui.set_location(r.view(tab), "http://127.0.0.1/x", "New title");
        r.ui.raise(r.view(tab), EventKind::TitleChange, 0, 0, 0, "New title");
        const int captions = r.ui.caption_writes - captions_before;
        int bars = 0;
        for (size_t i = from; i < r.ui.trace.size(); ++i)
            bars += r.ui.trace[i].find(".Caption=New title") != std::string::npos;
        EXPECT_EQ(captions, 1);
        EXPECT_EQ(bars, tab == 4 ? 2 : 0);  // the drawn title and the window's caption
        EXPECT_EQ(r.caption(tab - 1).rfind("New title", 0), 0u);
    }
}

// The speaker follows the page's sound; a click on it mutes and unmutes the
// view, and the mute lasts through the session and a reopen.
TEST(TabHandling, SoundShowsASpeakerThatMutesAndTheMuteIsKept) {
    HandlingRig r;
    auto sound = [&](int position) { return r.ui.control(r.strip()).tabs.at(size_t(position)).sound; };
    r.ui.raise(r.view(2), EventKind::AudioStateChange, 1);
    EXPECT_EQ(sound(1), 1);
    EXPECT_EQ(r.p.tabs().at(2).playing_audio, 1);
    r.ui.raise(r.strip(), EventKind::TabSoundClicked, 1);
    EXPECT_EQ(sound(1), 2);
    EXPECT_EQ(r.web_calls(2).back(), "mute");
    EXPECT_EQ(r.p.current_tab, 4);  // the speaker's click selects nothing
    r.events();
    SessionData d;
    ASSERT_TRUE(parse_session(r.ui.sessions[r.ui.session_held], d));
    EXPECT_EQ(d.tabs[1].muted, 1);
    EXPECT_EQ(d.tabs[0].muted, 0);

    // Stopping its sound keeps the crossed speaker; closed and reopened it is still muted.
    r.ui.raise(r.view(2), EventKind::AudioStateChange, 0);
    EXPECT_EQ(sound(1), 2);
    r.click_close_button(1);
    reopen_closed_tab(r.p);
    EXPECT_EQ(r.p.tabs().at(2).muted, 1);
    EXPECT_EQ(r.web_calls(2).back().rfind("restore", 0) == 0 || r.web_calls(2).back() == "mute", true);
    EXPECT_NE(std::find(r.web_calls(2).begin(), r.web_calls(2).end(), "mute"), r.web_calls(2).end());
    r.ui.raise(r.strip(), EventKind::TabSoundClicked, 1);
    EXPECT_EQ(sound(1), 0);
    EXPECT_EQ(r.web_calls(2).back(), "unmute");
    EXPECT_EQ(check_tab_invariants(r.p), "");
}

// A restored session brings its pinned and muted tabs back as they were;
// an older file without marks reads as before.
TEST(TabHandling, ARestoreBringsPinnedAndMutedTabsBack) {
    SessionData s;
    s.current = 3;
    for (const char* a : {"P", "Q", "R"}) {
        SessionTab t;
        t.address = std::string("http://127.0.0.1/") + a;
        t.title = a;
        s.tabs.push_back(t);
    }
    s.tabs[0].pinned = 1;
    s.tabs[1].muted = 1;
    s.tabs[2].pinned = 1;  // after an unpinned one: not pinned
    const std::string text = format_session(s);

    Rig r;
    r.ui.sessions["old"] = text;
    r.ui.session_order.push_back("old");
    r.boot();
    r.ui.set_runtime_error_hook({});
    TabTable& t = r.p.tabs();
    ASSERT_EQ(t.count(), 3);
    EXPECT_EQ(t.at(1).pinned, 1);
    EXPECT_EQ(t.at(2).pinned, 0);
    EXPECT_EQ(t.at(3).pinned, 0);
    EXPECT_EQ(t.at(2).muted, 1);
    const ControlRef strip = r.main(main_form::高级选择夹_网页);
    EXPECT_EQ(r.ui.tab_caption(strip, 0), "P");
    EXPECT_EQ(r.ui.control(strip).tabs[1].sound, 2);
    auto& calls = r.ui.control(t.at(2).browser).web_calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mute"), calls.end());
    EXPECT_EQ(check_tab_invariants(r.p), "");

    // The file format: the marks read back, a line without them is 0, a bad mark refuses the file.
    SessionData back;
    ASSERT_TRUE(parse_session(text, back));
    EXPECT_EQ(back.tabs[0].pinned, 1);
    EXPECT_EQ(back.tabs[1].muted, 1);
    const std::string old = "tavrel-session 1\nclean 1\ncurrent 1\ntab 0 0 =http://a/ =A =\nend 1 0\n";
    ASSERT_TRUE(parse_session(old, back));
    EXPECT_EQ(back.tabs[0].pinned + back.tabs[0].muted, 0);
    // A tab without marks is written as before them.
    EXPECT_EQ(format_session(back), old);
    for (const char* bad : {" 4", " x", " 12", " "}) {
        std::string spoiled = old;
        spoiled.replace(spoiled.find("=A =") + 4, 0, bad);
        EXPECT_FALSE(parse_session(spoiled, back)) << bad;
    }
}

// The close button on headers it would mostly cover shows only on the tab
// on show while the pointer is over it; with room, on every header.
TEST(TabHandling, CrowdedHeadersShowACloseButtonOnlyUnderThePointerOnTheTabOnShow) {
    TabsRig r(1);
    r.set_strip({3, 53, 300, 503});
    while (r.count() < 12) r.open("http://127.0.0.1/" + std::to_string(r.count() + 1));
    for (int i = 1; i <= r.count(); ++i) r.ui.raise(r.view(i), EventKind::TitleChange, 0, 0, 0, "Tab");
    ASSERT_GT(2 * r.get(r.button(1), Prop::Width), r.ui.tab_rect(r.strip(), 0).width) << "not crowded";
    auto shown = [&] {
        std::vector<int> out;
        for (int i = 1; i <= r.count(); ++i)
            if (r.visible(r.button(i))) out.push_back(i);
        return out;
    };
    EXPECT_EQ(shown(), std::vector<int>{});
    r.ui.raise(r.strip(), EventKind::TabHovered, 3);
    EXPECT_EQ(shown(), std::vector<int>{});  // a background header
    r.ui.raise(r.strip(), EventKind::TabHovered, 11);
    EXPECT_EQ(shown(), std::vector<int>{12});
    // Still there when the tab on show moves under the pointer.
    on_shortcut_key(r.p, kPageUp, kModCtrl | kModShift);
    EXPECT_EQ(shown(), std::vector<int>{});
    r.ui.raise(r.strip(), EventKind::TabHovered, 10);
    EXPECT_EQ(shown(), std::vector<int>{11});
    r.ui.raise(r.strip(), EventKind::TabHovered, -1);
    EXPECT_EQ(shown(), std::vector<int>{});
    // The middle click closes a header that shows no button.
    r.strip_close(3);
    EXPECT_EQ(r.count(), 11);

    TabsRig roomy(3);
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(roomy.visible(roomy.button(i)));
}

}  // namespace
}  // namespace tavrel::testing
