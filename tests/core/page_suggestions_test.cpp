/*
 * Drives the address box's suggestion list, the history window and the clear-data dialog through
 * raised events, then checks what they show and which calls reach the platform. The rigs put
 * entries straight into ui.history, so the rows are known beforehand, and the results are read
 * back from ui.history_calls and the per-tab web_calls. Typing takes a text, a character event and
 * a timer tick, in that order, because the list is refreshed at the tick. The call logs grow
 * across steps, so a test clears them first or compares only the last entry.
 */
#include <gtest/gtest.h>

#include "app/shortcuts.h"
#include "page/address_bar.h"
#include "page/history_window.h"
#include "page/suggestions.h"
#include "page_rig.h"
#include "settings/clear_data.h"
#include "settings/settings_dialog.h"

namespace tavrel::testing {
namespace {

namespace sg = suggestions_form;
namespace h = history_form;

// Codes as KeyPressed carries them; kEnter is also sent as the character of a CharInput, 13 in
// both.
constexpr int32_t kUp = 38, kDown = 40, kDelete = 46, kEsc = 27, kEnter = 13;

struct SuggestRig : PageRig {
    SuggestRig() {
        // The addresses are picked so that short texts match different rows: "e" is in all three,
        // "ex" in the first two, "w" in the first and third, "we" in the third alone.
        ui.history = {
            {"http://news.example.com/", "每日新闻 Daily", 0, 5},
            {"http://example.org/shop", "", 0, 2},
            {"http://weather.test/", "天气预报", 0, 1},
        };
        ui.raise(box(), EventKind::GotFocus);
    }
    // The window is read from the program state at each call, so a reference is right even when
    // the list's window is made after the rig.
    ControlRef in_list(uint32_t id) const { return {p.suggestions_window.window, id}; }
    // The user changed the box's text to this; the list follows at the timer's tick.
    void type(const std::string& text) {
        ui.set_text(box(), Prop::Text, text);
        // The character is 'x' whatever the text is; the rows expected by the tests depend on the
        // box's content alone.
        ui.raise(box(), EventKind::CharInput, 'x');
        ui.tick(in_list(sg::时钟_联想));
    }
    // Sends the key press alone. Where Enter follows a choice, the test raises the CharInput
    // itself, so that both halves of the key are handled.
    void key(int32_t code) { ui.raise(box(), EventKind::KeyPressed, code, 0); }
    bool shown() { return ui.window_exists(p.suggestions_window) && visible(p.suggestions_window); }
    // The rows the user sees: none while the list's window is hidden.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        if (!shown()) return out;
        // A hidden row may still hold an old caption, so only visible rows count.
        for (int32_t row = 0; row < sg::kRows; ++row)
            if (visible(in_list(sg::row_title(row)))) out.push_back(text(in_list(sg::row_title(row)), Prop::Caption));
        return out;
    }
    // One label is moved over the rows as the highlight, with row 0 at Top 2: a Top of 2 + 2 *
    // kRowHeight gives row 2. A hidden label means no choice, -1.
    int32_t highlighted_row() {
        if (!visible(in_list(sg::标签_选中))) return -1;
        return (get(in_list(sg::标签_选中), Prop::Top) - 2) / sg::kRowHeight;
    }
};

TEST(Suggestions, TheListFollowsTheTypedText) {
    struct Case {
        const char* typed;
        std::vector<std::string> rows;  // empty: no list
    };
    const Case cases[] = {
        {"ex", {"每日新闻 Daily", "http://example.org/shop"}},  // a page without a title shows its address
        {"example.org", {"http://example.org/shop"}},
        {"新闻", {"每日新闻 Daily"}},
        {"  天气 ", {"天气预报"}},  // spaces around the text do not count
        {"天 气", {}},
        {"nothing like it", {}},
        {"", {}},
        {kAddressHint, {}},
    };
    // One rig serves all cases, so each text must replace the rows of the one before: "天 气", whose
    // inner space does count, has to take away the list that "  天气 " opened.
    SuggestRig r;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        r.type(c.typed);
        EXPECT_EQ(r.rows(), c.rows);
        // rows() is empty both for a hidden window and for a shown one without rows; this tells
        // the two apart.
        EXPECT_EQ(r.shown(), !c.rows.empty());
    }
}

TEST(Suggestions, ArrowsChooseEnterOpensTheChosenPage) {
    SuggestRig r;
    r.type("e");
    ASSERT_EQ(r.rows().size(), 3u);
    EXPECT_EQ(r.highlighted_row(), -1);
    // No choice is a stop of its own in the cycle: ↓ from row 2 gives -1 rather than row 0, and ↑
    // from there gives row 2. The walk ends on row 1, the page Enter must open.
    const std::pair<int32_t, int32_t> steps[] = {{kDown, 0}, {kDown, 1}, {kDown, 2}, {kDown, -1}, {kUp, 2}, {kUp, 1}};
    for (const auto& [key, row] : steps) {
        r.key(key);
        EXPECT_EQ(r.highlighted_row(), row);
    }
    r.web_calls(1).clear();
    // Enter arrives as two events, and the pair must load once: the chosen address, not the typed
    // "e" as well.
    r.key(kEnter);
    r.ui.raise(r.box(), EventKind::CharInput, kEnter);
    EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate http://example.org/shop"});
    EXPECT_EQ(r.box_text(), "http://example.org/shop");
    EXPECT_FALSE(r.shown());
    r.ui.tick(r.in_list(sg::时钟_联想));
    EXPECT_FALSE(r.shown());  // the load ended the typing
}

// Keys pressed before the timer's next tick act on the list for the whole
// text: ↓ right after the last letter picks among its pages, and a letter
// typed after a choice undoes it.
TEST(Suggestions, KeysRightAfterALetterActOnTheListForTheWholeText) {
    struct Case {
        const char* what;
        std::vector<std::string> then;  // texts put in the box after "w", no tick between
        std::vector<int32_t> keys;      // pressed between them: after the first text
        const char* loads;
    };
    const Case cases[] = {
        {"↓ Enter after the last letter", {"we"}, {kDown}, "navigate http://weather.test/"},
        {"a letter after ↓", {"we", "wea"}, {kDown}, "navigate wea"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SuggestRig r;
        // Only "w" gets a tick, so the list still has two rows when "we" is put in. ↓ must refresh
        // it first: "we" leaves weather.test as the first row, while the old list would give
        // news.example.com.
        r.type("w");
        ASSERT_EQ(r.rows(), (std::vector<std::string>{"每日新闻 Daily", "天气预报"}));
        for (size_t i = 0; i < c.then.size(); ++i) {
            r.ui.set_text(r.box(), Prop::Text, c.then[i]);
            r.ui.raise(r.box(), EventKind::CharInput, 'x');
            if (i == 0)
                for (int32_t k : c.keys) r.key(k);
        }
        r.web_calls(1).clear();
        r.key(kEnter);
        r.ui.raise(r.box(), EventKind::CharInput, kEnter);
        EXPECT_EQ(r.web_calls(1), std::vector<std::string>{c.loads});
    }
}

TEST(Suggestions, EnterWithNothingChosenLoadsTheTypedText) {
    SuggestRig r;
    r.type("weather");
    r.web_calls(1).clear();
    r.ui.raise(r.box(), EventKind::CharInput, kEnter);
    EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate weather"});
    EXPECT_FALSE(r.shown());
}

TEST(Suggestions, DeleteRemovesTheChosenPageFromTheHistory) {
    SuggestRig r;
    r.type("ex");
    r.key(kDown);
    r.key(kDelete);
    EXPECT_EQ(r.ui.history_calls.back(), "remove http://news.example.com/");
    EXPECT_EQ(r.rows(), std::vector<std::string>{"http://example.org/shop"});
    // The highlight stays on row 0, where the next page has moved up, so a second Delete removes
    // that one and leaves the list empty.
    EXPECT_EQ(r.highlighted_row(), 0);
    r.key(kDelete);
    EXPECT_FALSE(r.shown());
    // Without a chosen row Delete is the box's own key.
    r.type("天");
    r.key(kDelete);
    EXPECT_EQ(r.ui.history.size(), 1u);
}

TEST(Suggestions, EscClosesTheListKeepingTheTextUntilItChanges) {
    SuggestRig r;
    r.type("ex");
    r.key(kEsc);
    EXPECT_FALSE(r.shown());
    EXPECT_EQ(r.box_text(), "ex");
    // The text is still "ex", so a tick must not reopen what Esc closed.
    r.ui.tick(r.in_list(sg::时钟_联想));
    EXPECT_FALSE(r.shown());
    r.type("exa");
    EXPECT_TRUE(r.shown());
    // A second Esc is the box's again: the page's address comes back.
    r.key(kEsc);
    r.key(kEsc);
    EXPECT_EQ(r.p.address_edited, 0);
}

TEST(Suggestions, LeavingTheBoxClosesTheListAndAClickOpensARow) {
    SuggestRig r;
    r.type("ex");
    r.ui.raise(r.box(), EventKind::LostFocus);
    EXPECT_FALSE(r.shown());
    r.ui.raise(r.box(), EventKind::GotFocus);
    r.type("ex");
    r.web_calls(1).clear();
    // The press lands on the row's address label, which must open the page for row 1 too.
    r.ui.raise(r.in_list(sg::row_address(1)), EventKind::MouseDown, 3, 3, 0);
    EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate http://example.org/shop"});
    EXPECT_FALSE(r.shown());
}

TEST(Suggestions, CommittedPagesAndTheirTitlesGoToTheHistory) {
    PageRig r;
    r.ui.history_calls.clear();
    // The scheme decides: http, https in either case and file are recorded with the address
    // spelled as given; the other three leave no call at all.
    const std::pair<const char*, bool> loads[] = {
        {"http://127.0.0.1/a", true}, {"HTTPS://x.test/", true}, {"file:///tmp/page.html", true},
        {"about:blank", false},       {"tavrel-error:retry", false}, {"data:text/html,hi", false},
    };
    for (const auto& [address, kept] : loads) {
        SCOPED_TRACE(address);
        r.ui.history_calls.clear();
        r.ui.set_location(r.view(1), address, "");
        r.from_tab(1, EventKind::NavigateComplete, 0, 0, address);
        r.ui.set_location(r.view(1), address, "标题");
        r.from_tab(1, EventKind::TitleChange, 0, 0, "标题");
        // A visit is logged with an empty title after the "|", since the title comes in a later
        // event and is logged by itself.
        const std::vector<std::string> want =
            kept ? std::vector<std::string>{std::string("visit ") + address + "|", std::string("title ") + address + "|标题"}
                 : std::vector<std::string>{};
        EXPECT_EQ(r.ui.history_calls, want);
    }

    // The browser's page for a load that failed is no visit, and its title
    // does not rename the address; the next real page of the tab is both.
    const std::string down = "http://down.test/";
    // Both commits use the same address and tab, so only the event's first number tells them
    // apart. The failed one runs first, to show that it does not keep the real page after it from
    // being recorded.
    const std::pair<int32_t, const char*> commits[] = {{1, "无法打开此网页"}, {0, "Down no more"}};
    for (const auto& [error_page, title] : commits) {
        SCOPED_TRACE(error_page);
        r.ui.history_calls.clear();
        r.ui.set_location(r.view(1), down, "");
        r.from_tab(1, EventKind::NavigateComplete, error_page, 0, down);
        r.ui.set_location(r.view(1), down, title);
        r.from_tab(1, EventKind::TitleChange, 0, 0, title);
        const std::vector<std::string> want =
            error_page ? std::vector<std::string>{}
                       : std::vector<std::string>{"visit " + down + "|", "title " + down + "|" + title};
        EXPECT_EQ(r.ui.history_calls, want);
    }
}

// The entries are in place before Ctrl+H opens the window. Times are in milliseconds: the second
// entry is 10'000'000 ms, about 2 h 47 min, older than the first and is listed below it.
struct HistoryRig : PageRig {
    HistoryRig() {
        ui.history = {
            {"http://a.test/", "甲", 1'800'000'000'000, 1},
            {"http://b.test/", "", 1'799'990'000'000, 1},
        };
        ui.raise(p.main_window, EventKind::ShortcutKey, 'H', kModCtrl);
    }
    ControlRef hw(uint32_t id) const { return {p.history_window.window, id}; }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (int32_t row = 0; row < h::kRows; ++row)
            if (visible(hw(h::row_title(row)))) out.push_back(text(hw(h::row_title(row)), Prop::Caption));
        return out;
    }
};

TEST(HistoryWindow, ListsSearchesOpensAndDeletes) {
    HistoryRig r;
    ASSERT_TRUE(r.ui.window_exists(r.p.history_window));
    EXPECT_EQ(r.titles(), (std::vector<std::string>{"甲", "http://b.test/"}));
    // The expected text comes from the same local time conversion, so the test holds in any time
    // zone.
    EXPECT_EQ(r.text(r.hw(h::row_time(0)), Prop::Caption), local_time_text(1'800'000'000'000));
    EXPECT_FALSE(r.visible(r.hw(h::标签_无记录)));

    r.ui.set_text(r.hw(h::编辑框_搜索), Prop::Text, "b.test");
    r.ui.raise(r.hw(h::编辑框_搜索), EventKind::CharInput, 13);
    EXPECT_EQ(r.titles(), std::vector<std::string>{"http://b.test/"});

    r.ui.raise(r.hw(h::row_title(0)), EventKind::MouseDown, 1, 1, 0);
    ASSERT_EQ(r.p.tabs().count(), 2);
    EXPECT_EQ(r.web_calls(2), std::vector<std::string>{"navigate http://b.test/"});

    r.ui.raise(r.hw(h::row_delete(0)), EventKind::Clicked);
    EXPECT_EQ(r.ui.history_calls.back(), "remove http://b.test/");
    EXPECT_TRUE(r.titles().empty());
    EXPECT_TRUE(r.visible(r.hw(h::标签_无记录)));
}

TEST(HistoryWindow, DeletingADayTakesTheLocalDayOfThatEntry) {
    HistoryRig r;
    int64_t from = 0, to = 0;
    local_day_bounds(1'800'000'000'000, from, to);
    // The day is half open: from belongs to it, to is already the next day's first moment.
    EXPECT_LE(from, 1'800'000'000'000);
    EXPECT_GT(to, 1'800'000'000'000);
    EXPECT_GE(to - from, 23 * 3600 * 1000LL);  // a day, also one that changes the clocks
    EXPECT_LE(to - from, 25 * 3600 * 1000LL);
    r.ui.raise(r.hw(h::row_delete_day(0)), EventKind::Clicked);
    EXPECT_EQ(r.ui.history_calls.back(), "range " + std::to_string(from) + " " + std::to_string(to));
}

TEST(ClearData, TheDialogsChoicesReachThePlatform) {
    struct Case {
        int32_t what, range;
        const char* call;
        bool cookie_note;
    };
    // The first number of the call is a set of bits: choices 1, 2 and 3 give 1, 2 and 4, and
    // choice 0 gives all of them, 7. The note appears when bit 2 is in the set and the range is
    // not 2, so {2, 1} shows it while {2, 2} and {1, 1} do not.
    const Case cases[] = {
        {0, 0, "clear 7 3600", true},
        {0, 2, "clear 7 0", false},
        {1, 1, "clear 1 86400", false},
        {2, 1, "clear 2 86400", true},
        {2, 2, "clear 2 0", false},
        {3, 0, "clear 4 3600", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        PageRig r;
        on_settings_button_clicked(r.p);
        r.ui.raise(r.p.settings(settings_form::按钮_清除浏览数据), EventKind::Clicked);
        ASSERT_TRUE(r.ui.window_exists(r.p.clear_data_window));
        auto cd = [&](uint32_t id) { return ControlRef{r.p.clear_data_window.window, id}; };
        r.ui.set_int(cd(clear_data_form::组合框_内容), Prop::SelectedItem, c.what);
        r.ui.set_int(cd(clear_data_form::组合框_时间), Prop::SelectedItem, c.range);
        // The note is checked after this single event, so both boxes must have their choices
        // before it is raised.
        r.ui.raise(cd(clear_data_form::组合框_时间), EventKind::ListItemSelected, c.range);
        EXPECT_EQ(!r.text(cd(clear_data_form::标签_说明), Prop::Caption).empty(), c.cookie_note);
        r.ui.raise(cd(clear_data_form::按钮_清除), EventKind::Clicked);
        EXPECT_EQ(r.ui.history_calls.back(), c.call);
        EXPECT_FALSE(r.ui.window_exists(r.p.clear_data_window));
    }
}

}  // namespace
}  // namespace tavrel::testing
