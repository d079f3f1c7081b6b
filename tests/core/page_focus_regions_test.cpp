/*
 * Checks where the keyboard focus goes in the browser window, by raising shortcut keys on a test
 * rig and reading back which control holds the focus. The tests share a rig with three tabs and
 * Back enabled, and place the focus by hand before the first key, since the outcome depends on
 * where it was. Events from a tab then drive the cases in which a focused button goes away. The
 * last test reads the key hints on the buttons and the text made for key combinations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shortcuts.h"
#include "page_rig.h"
#include "tabs/navigation.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;

constexpr int32_t kShift = 2;
constexpr int32_t kTab = 9, kLeft = 37, kRight = 39, kF6 = 117;

// Three tabs, the first on show with somewhere to go back to.
struct RegionRig : PageRig {
    RegionRig() : PageRig(3) {
        select_tab(p, 1);
        // The first number picks the direction, 2 for Back and 1 for Forward, and the second says
        // whether it is available. Only Back is enabled here, which the arrow cases depend on: →
        // from Back has to skip Forward.
        from_tab(1, EventKind::CommandStateChange, 2, 1);
        update_back_forward_look(p);
        // Setup leaves no focus behind, so a test sees only the focus it places itself.
        ui.focused = {};
    }
    void press(int32_t key, int32_t mods = 0) { ui.raise(p.main_window, EventKind::ShortcutKey, key, mods); }
};

// Where each key takes the focus from where it is: F6 and Tab go round the
// window's parts (toolbar, address box, tabs, page), the arrows along the
// toolbar's buttons, round at the ends.
TEST(FocusRegions, KeysMoveThroughThePartsOfTheWindow) {
    // Supplies the control references for the table. They are compared with the controls of other
    // rigs, which works only because rigs built the same way give the same references.
    RegionRig probe;
    struct Case {
        const char* what;
        ControlRef from;
        int32_t key, mods;
        ControlRef to;
    };
    const ControlRef page = probe.view(1), none{};
    const Case cases[] = {
        {"F6 from the page: the toolbar's first button", page, kF6, 0, probe.main(m::图形按钮_后退)},
        {"F6 from nowhere counts as the page", none, kF6, 0, probe.main(m::图形按钮_后退)},
        {"F6 from the toolbar: the address box", probe.main(m::图形按钮_主页), kF6, 0, probe.box()},
        {"F6 from the address box: the tabs", probe.box(), kF6, 0, probe.strip()},
        {"F6 from the tabs: the page", probe.strip(), kF6, 0, page},
        {"Shift+F6 from the address box: the toolbar", probe.box(), kF6, kShift, probe.main(m::图形按钮_后退)},
        {"Shift+F6 from the toolbar: the page", probe.main(m::图形按钮_配置), kF6, kShift, page},
        {"Tab from a button: the address box", probe.main(m::图形按钮_刷新), kTab, 0, probe.box()},
        {"Tab from the tabs: the page", probe.strip(), kTab, 0, page},
        {"Shift+Tab from the tabs: the address box", probe.strip(), kTab, kShift, probe.box()},
        {"→ from Back: Forward's twin is disabled, so Home", probe.main(m::图形按钮_后退), kRight, 0,
         probe.main(m::图形按钮_主页)},
        {"← from Back: round to the title bar's last, closing the tab", probe.main(m::图形按钮_后退), kLeft, 0,
         probe.main(m::图形按钮_关闭标签)},
        {"→ from the toolbar's last: the title bar's first", probe.main(m::图形按钮_配置), kRight, 0,
         probe.main(m::图形按钮_最小化)},
        {"→ in the address box is the box's own", probe.box(), kRight, 0, probe.box()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh rig, so a focus move in one row can't change the start of the
        // next.
        RegionRig r;
        r.ui.focused = c.from;
        r.press(c.key, c.mods);
        EXPECT_EQ(r.ui.focused, c.to);
    }
}

TEST(FocusRegions, ArrowsInTheTabsShowTheNextTabRoundTheEnds) {
    RegionRig r;
    r.ui.focused = r.strip();
    r.press(kRight);
    r.press(kRight);
    EXPECT_EQ(r.p.current_tab, 3);
    EXPECT_TRUE(r.visible(r.view(3)));
    // SelectedTab counts from 0 and current_tab from 1, so tab 3 is item 2.
    EXPECT_EQ(r.get(r.strip(), Prop::SelectedTab), 2);
    r.press(kRight);
    EXPECT_EQ(r.p.current_tab, 1);
    r.press(kLeft);
    EXPECT_EQ(r.p.current_tab, 3);
    // The tabs keep the focus while pages change; if it moved into the page, the next arrow key
    // would no longer walk the tabs.
    EXPECT_EQ(r.ui.focused, r.strip());
}

// A focused button that goes away hands the focus on: Back used up to
// Forward (now there) or Home, Stop at the end of a load to Refresh.
TEST(FocusRegions, AButtonThatGoesAwayHandsTheFocusOn) {
    {
        SCOPED_TRACE("Back used up, Forward there");
        RegionRig r;
        r.ui.focused = r.main(m::图形按钮_后退);
        // Forward becomes available before Back goes, so it can take the focus. Without this event
        // the focus would land on Home, as in the next block.
        r.from_tab(1, EventKind::CommandStateChange, 1, 1);
        r.from_tab(1, EventKind::CommandStateChange, 2, 0);
        update_back_forward_look(r.p);
        EXPECT_EQ(r.ui.focused, r.main(m::图形按钮_前进));
    }
    {
        SCOPED_TRACE("Back used up, nothing ahead");
        RegionRig r;
        r.ui.focused = r.main(m::图形按钮_后退);
        r.from_tab(1, EventKind::CommandStateChange, 2, 0);
        update_back_forward_look(r.p);
        EXPECT_EQ(r.ui.focused, r.main(m::图形按钮_主页));
    }
    {
        SCOPED_TRACE("Stop at the end of the load");
        RegionRig r;
        r.from_tab(1, EventKind::DownloadBegin);
        r.ui.focused = r.main(m::图形按钮_停止载入);
        // The end of the load moves the focus by itself; unlike the Back cases, no update call
        // follows.
        r.from_tab(1, EventKind::DownloadComplete);
        EXPECT_EQ(r.ui.focused, r.main(m::图形按钮_刷新));
    }
    {
        SCOPED_TRACE("the page keeps its focus");
        RegionRig r;
        r.ui.focused = r.view(1);
        r.from_tab(1, EventKind::CommandStateChange, 2, 0);
        update_back_forward_look(r.p);
        EXPECT_EQ(r.ui.focused, r.view(1));
    }
}

// A screen reader names the key beside the button; the tooltips stay as they are.
TEST(FocusRegions, ButtonsCarryTheirKeysAsHints) {
    RegionRig r;
    const std::pair<uint32_t, const char*> hints[] = {
        {m::图形按钮_后退, "Alt+←"},      {m::图形按钮_前进, "Alt+→"},  {m::图形按钮_主页, "Alt+Home"},
        {m::图形按钮_刷新, "F5"},         {m::图形按钮_停止载入, "Esc"}, {m::图形按钮_收藏, "Ctrl+D"},
        {m::图形按钮_关闭标签, "Ctrl+W"}, {m::图形按钮_新建标签, "Ctrl+T"}, {m::图形按钮_配置, ""},
    };
    for (const auto& [button, hint] : hints) {
        SCOPED_TRACE(hint);
        EXPECT_EQ(r.ui.get_text(r.main(button), Prop::AccessibleHint), hint);
    }
    // Modifiers add up: 3 is Ctrl (1) plus Shift (2).
    EXPECT_EQ(key_text(9, 3), "Ctrl+Shift+Tab");
    EXPECT_EQ(key_text(117, 0), "F6");
}

}  // namespace
}  // namespace tavrel::testing
