/*
 * Drives the main window's keyboard shortcuts and checks what they do to the tabs, the engine
 * calls, the focus and the title. KeyRig opens a number of tabs, selects one and wipes the record
 * of that setup, so whatever is recorded afterwards comes from the key under test. Keys go in as
 * ShortcutKey events on the main window, and load events are raised as if they came from a given
 * tab. One test asks take_shortcut directly at which stage a key is claimed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shortcuts.h"
#include "page/address_bar.h"
#include "page_rig.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;

// Separate bits, so modifiers combine with a bitwise or: Ctrl+Shift is 3.
constexpr int32_t kCtrl = 1, kShift = 2, kAlt = 4;

struct KeyRig : PageRig {
    // Selecting a tab happens before the clearing, so neither engine calls nor focus left from the
    // setup can be mistaken for the effect of a key.
    explicit KeyRig(int tabs, int on_show) : PageRig(tabs) {
        if (on_show != 1) select_tab(p, on_show);
        for (int i = 1; i <= tabs; ++i) web_calls(i).clear();
        ui.focused = {};
    }
    void press(int32_t key, int32_t mods) { ui.raise(p.main_window, EventKind::ShortcutKey, key, mods); }
};

// Each key on a program of `tabs` tabs with tab `on_show` selected: the tab
// on show after it, the number of tabs, what the engine of the tab then on
// show was asked, and whether the address box took the focus.
TEST(ShortcutKeys, EachKeyHasItsEffect) {
    // Tab numbers here count from 1. Closing a middle tab keeps the number, as the next tab moves
    // into it (tab 2 of 3 stays 2), while closing the last steps back (3 of 3 becomes 2). Ctrl+9
    // means the last tab, not the ninth, and a digit beyond the tabs changes nothing.
    struct Case {
        const char* what;
        int32_t key, mods;
        int tabs, on_show;
        int tab_after, count_after;
        std::vector<std::string> calls;
        bool box_focused;
    };
    const std::string home = "navigate cn.bing.com/?pj";
    const Case cases[] = {
        {"Ctrl+T", 'T', kCtrl, 1, 1, 2, 2, {home}, true},
        {"Ctrl+W", 'W', kCtrl, 3, 2, 2, 2, {}, false},
        {"Ctrl+F4", 115, kCtrl, 3, 3, 2, 2, {}, false},
        {"Ctrl+Tab", 9, kCtrl, 3, 2, 3, 3, {}, false},
        {"Ctrl+Tab wraps", 9, kCtrl, 3, 3, 1, 3, {}, false},
        {"Ctrl+Shift+Tab wraps", 9, kCtrl | kShift, 3, 1, 3, 3, {}, false},
        {"Ctrl+PgDn", 34, kCtrl, 3, 1, 2, 3, {}, false},
        {"Ctrl+PgUp", 33, kCtrl, 3, 2, 1, 3, {}, false},
        {"Ctrl+Tab, one tab", 9, kCtrl, 1, 1, 1, 1, {}, false},
        {"Ctrl+2", '2', kCtrl, 3, 1, 2, 3, {}, false},
        {"Ctrl+5 beyond the tabs", '5', kCtrl, 3, 1, 1, 3, {}, false},
        {"Ctrl+9 the last", '9', kCtrl, 4, 1, 4, 4, {}, false},
        {"Ctrl+L", 'L', kCtrl, 1, 1, 1, 1, {}, true},
        {"Alt+D", 'D', kAlt, 1, 1, 1, 1, {}, true},
        {"F5", 116, 0, 2, 2, 2, 2, {"reload"}, false},
        {"Ctrl+R", 'R', kCtrl, 1, 1, 1, 1, {"reload"}, false},
        {"Ctrl+F5", 116, kCtrl, 1, 1, 1, 1, {"reload_bypassing_cache"}, false},
        {"Ctrl+Shift+R", 'R', kCtrl | kShift, 1, 1, 1, 1, {"reload_bypassing_cache"}, false},
        {"Alt+Left", 37, kAlt, 1, 1, 1, 1, {"go_back"}, false},
        {"Alt+Right", 39, kAlt, 1, 1, 1, 1, {"go_forward"}, false},
        {"mouse back", 5, 0, 1, 1, 1, 1, {"go_back"}, false},
        {"mouse forward", 6, 0, 1, 1, 1, 1, {"go_forward"}, false},
        {"Alt+Home: the configured home, not the engine's", 36, kAlt, 1, 1, 1, 1, {home}, false},
        {"Esc, nothing loading", 27, 0, 1, 1, 1, 1, {}, false},
        {"a key of no row", 'Q', kCtrl, 2, 1, 1, 2, {}, false},
        {"F12", 123, 0, 2, 2, 2, 2, {"inspector"}, false},
        {"Ctrl+Shift+I", 'I', kCtrl | kShift, 1, 1, 1, 1, {"inspector"}, false},
        {"Ctrl+U: the source of tab 1 in a new tab right after it, shown", 'U', kCtrl, 2, 1, 2, 3, {"source of "}, false},
        {"Ctrl+S", 'S', kCtrl, 2, 2, 2, 2, {"save page"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyRig r(c.tabs, c.on_show);
        r.press(c.key, c.mods);
        EXPECT_EQ(r.p.current_tab, c.tab_after);
        EXPECT_EQ(r.p.tabs().count(), c.count_after);
        // The strip counts from 0 while current_tab counts from 1, so tab 3 is entry 2 in the
        // strip.
        EXPECT_EQ(r.get(r.strip(), Prop::SelectedTab), c.tab_after - 1);
        EXPECT_TRUE(r.visible(r.view(c.tab_after)));
        // The lists must match exactly, so an extra call to this tab's engine fails the row as
        // well as a missing one.
        EXPECT_EQ(r.web_calls(c.tab_after), c.calls);
        // Compared as two booleans, so a row also fails if the box takes the focus when it should
        // not.
        EXPECT_EQ(r.ui.focused == r.box(), c.box_focused);
    }
}

// Esc stops whatever load the tab on show is in, from the page or from the
// address box, and no figure of the stopped load stays in the box.
TEST(ShortcutKeys, EscStopsALoadInAnyState) {
    // The flags choose which steps are played before Esc: begun raises the engine's begin event,
    // refreshed clicks the refresh button, ended completes the load, and from_box sends Esc to the
    // address box instead of the window.
    struct Case {
        const char* what;
        bool begun, refreshed, ended, from_box;
        bool stops;
    };
    const Case cases[] = {
        {"a load just begun, nothing drawn yet", true, false, false, false, true},
        {"the same, Esc in the address box", true, false, false, true, true},
        {"a reload", false, true, false, false, true},
        {"a load that has ended", true, false, true, false, false},
        {"the address box, nothing loading", false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyRig r(1, 1);
        if (c.refreshed) r.ui.raise(r.main(m::图形按钮_刷新), EventKind::Clicked);
        if (c.begun) r.from_tab(1, EventKind::DownloadBegin);
        // Raised in every row, even with no load running. The last row expects no stop, so a
        // progress figure alone does not count as a load.
        r.from_tab(1, EventKind::ProgressChange, 399, 1000);
        if (c.ended) r.from_tab(1, EventKind::DownloadComplete);
        // Drops whatever the steps above asked of the engine, such as the refresh click, so that
        // only the answer to Esc remains.
        r.web_calls(1).clear();
        if (c.from_box) r.ui.raise(r.box(), EventKind::KeyPressed, 27, 0);
        else r.press(27, 0);
        EXPECT_EQ(r.web_calls(1), c.stops ? std::vector<std::string>{"stop"} : std::vector<std::string>{});
        if (!c.stops) continue;
        // The engine ends the stopped load short of 100 %.
        r.from_tab(1, EventKind::ProgressChange, -1, 1000);
        // After the stop, a progress of -1 and then the completion must hide both the figure and
        // the stop button and bring the tab's loading mark back to 0.
        r.from_tab(1, EventKind::DownloadComplete);
        EXPECT_FALSE(r.visible(r.main(m::透明标签_载入进度)));
        EXPECT_FALSE(r.visible(r.main(m::图形按钮_停止载入)));
        EXPECT_EQ(r.p.tabs().at(1).loading, 0);
    }
}

// A background tab's load ending leaves the figure of the tab on show alone.
TEST(ShortcutKeys, ABackgroundLoadEndingKeepsTheFigureOnShow) {
    KeyRig r(2, 1);
    r.from_tab(1, EventKind::DownloadBegin);
    // 399 of 1000 is the 39.9% expected below, kept to one decimal place.
    r.from_tab(1, EventKind::ProgressChange, 399, 1000);
    // Tab 2 is in the background, so its completion must not hide or change what tab 1 has drawn.
    r.from_tab(2, EventKind::DownloadComplete);
    EXPECT_TRUE(r.visible(r.main(m::透明标签_载入进度)));
    EXPECT_EQ(r.text(r.main(m::透明标签_载入进度), Prop::Caption), "39.9%");
}

TEST(ShortcutKeys, BrowserKeysComeFirstAndPageKeysOnlyWhenUnused) {
    KeyRig r(1, 1);
    Control& w = *r.ui.find(r.p.main_window);
    using Stage = Runtime::KeyStage;
    // before and unused say at which stage the window claims the key. No row has both, so a key is
    // not handled twice. F5, Ctrl+R, Esc and Ctrl+S are claimed only at the Unused stage, and
    // Ctrl+A at neither.
    struct Case {
        int32_t key, mods;
        bool before, unused;
    };
    const Case cases[] = {
        {'T', kCtrl, true, false}, {'W', kCtrl, true, false}, {'L', kCtrl, true, false},
        {9, kCtrl, true, false},   {116, 0, false, true},     {'R', kCtrl, false, true},
        {27, 0, false, true},      {37, kAlt, true, false},   {'A', 0, false, false},
        {123, 0, true, false},     {'U', kCtrl, true, false}, {'S', kCtrl, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + "/" + std::to_string(c.mods));
        EXPECT_EQ(r.ui.take_shortcut(w, c.key, c.mods, Stage::BeforeFocus), c.before);
        EXPECT_EQ(r.ui.take_shortcut(w, c.key, c.mods, Stage::Unused), c.unused);
    }
}

// The drawn title bar names the tab on show after a switch and a close.
TEST(ShortcutKeys, TitleBarFollowsTheTabOnShow) {
    KeyRig r(3, 1);
    // Gives each tab its own title, but only tab 1 raises a title event below. The titles of tabs
    // 2 and 3 must therefore be picked up when the tab comes on show.
    for (int i = 1; i <= 3; ++i) r.ui.set_location(r.view(i), "http://h/" + std::to_string(i), "页" + std::to_string(i));
    r.from_tab(1, EventKind::TitleChange, 0, 0, "页1");
    const ControlRef title = r.main(m::标题标签);
    EXPECT_EQ(r.text(title, Prop::Caption), "页1");
    r.press('3', kCtrl);
    EXPECT_EQ(r.text(title, Prop::Caption), "页3");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "页3");
    // Tab 3 is the last, so closing it shows tab 2, and the caption has to follow without any
    // title event.
    r.press('W', kCtrl);
    EXPECT_EQ(r.p.current_tab, 2);
    EXPECT_EQ(r.text(title, Prop::Caption), "页2");
    r.press('1', kCtrl);
    r.press('W', kCtrl);  // the first tab's close moves the second into its place
    EXPECT_EQ(r.text(title, Prop::Caption), "页2");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "页2");
}

}  // namespace
}  // namespace tavrel::testing
