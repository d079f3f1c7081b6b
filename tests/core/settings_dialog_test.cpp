/*
 * Works the settings dialog through the events a user would cause: the main window's button opens
 * it, its own button switches the default browser role, and its list picks the side of the tab
 * headers. Results are read from the dialog's texts, the registry, the program's settings and the
 * tab strip. The dialog takes its state from the stored values when it opens, so tests that
 * prepare a state do so before open().
 */
#include <gtest/gtest.h>

#include "settings/default_browser.h"
#include "settings/settings_dialog.h"
#include "rig.h"

namespace tavrel::testing {
namespace {

namespace s = settings_form;

// The status names who holds the role now, and the button offers the opposite: kOursStatus goes
// with kHandBack, kOtherStatus with kRegister.
constexpr const char* kOursStatus = "(当前默认浏览器为：Kestrin浏览器)";
constexpr const char* kOtherStatus = "(当前默认浏览器为：其他浏览器)";
constexpr const char* kHandBack = "设置为其他浏览器";
constexpr const char* kRegister = "将Kestrin设置为默认浏览器";

struct DialogRig : Rig {
    DialogRig() { boot_and_activate(); }
    void open() { ui.raise(main(main_form::图形按钮_配置), EventKind::Clicked); }
    // Looked up on every use, so the helpers also work on a dialog that was closed and loaded
    // again.
    ControlRef dlg(uint32_t id) const { return p.settings(id); }
    std::string status() { return text(dlg(s::标签2), Prop::Caption); }
    std::string action() { return text(dlg(s::按钮1), Prop::Caption); }
    void click() { ui.raise(dlg(s::按钮1), EventKind::Clicked); }
    // The selection is set before the event is raised, so the handler finds the control and the
    // event's index in agreement.
    void choose(int32_t index) {
        ui.set_int(dlg(s::组合框1), Prop::SelectedItem, index);
        ui.raise(dlg(s::组合框1), EventKind::ListItemSelected, index);
    }
    // Counts whole trace entries, which tells a reused window from one loaded anew.
    int settings_loads() const {
        return int(std::count(ui.trace.begin(), ui.trace.end(), "load_window settings"));
    }
};

TEST(SettingsDialog, OpensModelessOverTheMainWindowShowingTheState) {
    DialogRig r;
    r.open();
    ASSERT_TRUE(r.ui.window_exists(r.p.settings_window));
    EXPECT_EQ(r.ui.window_of(FormId::Settings), r.p.settings_window);
    EXPECT_EQ(r.text(r.p.settings_window, Prop::Caption), "浏览器配置");
    // A first run: not the default browser, headers below the page.
    EXPECT_EQ(r.status(), kOtherStatus);
    EXPECT_EQ(r.action(), kRegister);
    // The list index is the header side itself, 1 being the side in use on a first run.
    EXPECT_EQ(r.get(r.dlg(s::组合框1), Prop::SelectedItem), 1);
}

// The third click shows that handing back restores the caption that makes the next click register
// again.
TEST(SettingsDialog, ButtonTogglesTheRoleAndTheTexts) {
    DialogRig r;
    r.open();
    r.click();
    EXPECT_EQ(r.status(), kOursStatus);
    EXPECT_EQ(r.action(), kHandBack);
    EXPECT_TRUE(is_default_browser(r.p));
    r.click();
    EXPECT_EQ(r.status(), kOtherStatus);
    EXPECT_EQ(r.action(), kRegister);
    EXPECT_FALSE(is_default_browser(r.p));
    r.click();
    EXPECT_EQ(r.status(), kOursStatus);
    EXPECT_EQ(r.action(), kHandBack);
}

TEST(SettingsDialog, OpeningWhileRegisteredShowsOurRole) {
    DialogRig r;
    register_as_default_browser(r.p);
    r.open();
    EXPECT_EQ(r.status(), kOursStatus);
    EXPECT_EQ(r.action(), kHandBack);
}

// The caption, not the registry, decides what a click does.
TEST(SettingsDialog, TheCaptionChoosesTheAction) {
    DialogRig r;
    r.open();
    // An unknown caption takes the hand-back path: the verb becomes "open" although the program
    // was never registered.
    r.ui.set_text(r.dlg(s::按钮1), Prop::Caption, "something else");
    r.click();
    EXPECT_EQ(r.ui.registry["HKCR\\htmlfile\\shell\\"], "open");
    EXPECT_EQ(r.action(), kRegister);
}

TEST(SettingsDialog, ChoosingAPositionSavesAndMovesTheHeadersAtOnce) {
    DialogRig r;
    r.open();
    // Pins the starting side, so that choosing 0 is a real change and not a value already in
    // place.
    ASSERT_EQ(r.get(r.strip(), Prop::HeaderSide), 1);
    r.choose(0);
    EXPECT_EQ(r.ui.registry["HKCU\\kst\\wz\\"], "0");
    EXPECT_EQ(r.p.app_settings->tab_bar_position, 0);
    EXPECT_EQ(r.get(r.strip(), Prop::HeaderSide), 0);
    EXPECT_TRUE(r.ui.window_exists(r.p.settings_window));  // the dialog stays open
    r.choose(1);
    EXPECT_EQ(r.ui.registry["HKCU\\kst\\wz\\"], "1");
    EXPECT_EQ(r.get(r.strip(), Prop::HeaderSide), 1);

    // A later dialog shows the stored choice.
    r.choose(0);
    // The dialog has to be destroyed first, since open() would otherwise bring the existing window
    // back without loading it.
    r.ui.destroy(r.p.settings_window);
    r.open();
    EXPECT_EQ(r.get(r.dlg(s::组合框1), Prop::SelectedItem), 0);
}

TEST(SettingsDialog, ASecondClickBringsTheOpenWindowBack) {
    DialogRig r;
    r.open();
    ControlRef first = r.p.settings_window;
    // Moves the window out of state 0, so the check below proves that the second click restored
    // it.
    r.ui.set_int(first, Prop::WindowState, 2);
    r.open();
    EXPECT_EQ(r.settings_loads(), 1);
    EXPECT_EQ(r.p.settings_window, first);
    EXPECT_EQ(r.get(first, Prop::WindowState), 0);
    EXPECT_EQ(r.get(first, Prop::Visible), 1);

    // Once closed, the button loads a fresh one.
    r.ui.destroy(first);
    r.open();
    EXPECT_EQ(r.settings_loads(), 2);
    EXPECT_TRUE(r.ui.window_exists(r.p.settings_window));
    // The old reference stays dead after a reload; code must take the new one from
    // settings_window.
    EXPECT_NE(r.p.settings_window, first);
}

}  // namespace
}  // namespace tavrel::testing
