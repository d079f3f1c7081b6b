#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/page_info_form.h"
#include "page/site_permissions.h"
#include "platform/common/site_permissions_format.h"
#include "settings/default_browser.h"
#include "settings/settings_dialog.h"
#include "page_rig.h"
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

// The rows for what sites may do, on a program with pages open.
struct SiteRowsRig : PageRig {
    SiteRowsRig() : PageRig(2) {}
    void open() { ui.raise(main(main_form::图形按钮_配置), EventKind::Clicked); }
    ControlRef dlg(uint32_t id) const { return p.settings(id); }
    std::string row() { return text(dlg(s::标签_网站权限项), Prop::Caption); }
    int32_t answer() { return get(dlg(s::组合框_权限选择), Prop::SelectedItem); }
    bool enabled(uint32_t id) { return get(dlg(id), Prop::Enabled) != 0; }
    void press(uint32_t id) { ui.raise(dlg(id), EventKind::Clicked); }
    void choose(uint32_t box, int32_t index) {
        ui.set_int(dlg(box), Prop::SelectedItem, index);
        ui.raise(dlg(box), EventKind::ListItemSelected, index);
    }
    // What a page of the tab learns from navigator.permissions.query.
    std::string query(const std::string& origin, const std::string& permission) {
        const uint64_t id = next_query++;
        ui.permission_asks[id] = {origin, permission, {}, {}};
        from_tab(1, EventKind::PermissionQueried, 0, 0, {}, id);
        return ui.permission_answers.back();
    }
    uint64_t next_query = 100;
};

// Every kept permission is listed one at a time; a change or a removal is
// what the pages are told from then on, and the page info shows it too.
TEST(SettingsDialog, KeptSitePermissionsAreListedChangedAndRemoved) {
    SiteRowsRig r;
    const std::string maps = "https://maps.test";
    set_site_permission(r.p, maps, permission_names::kGeolocation, SiteDecision::Allow);
    set_site_permission(r.p, "http://chat.test:8000", permission_names::kNotifications, SiteDecision::Deny);
    r.open();
    EXPECT_EQ(r.row(), "https://maps.test  位置  (1/2)");
    EXPECT_EQ(r.answer(), 0);
    EXPECT_FALSE(r.enabled(s::按钮_上一个权限));
    EXPECT_TRUE(r.enabled(s::按钮_下一个权限));
    r.press(s::按钮_下一个权限);
    EXPECT_EQ(r.row(), "http://chat.test:8000  通知  (2/2)");
    EXPECT_EQ(r.answer(), 1);
    EXPECT_FALSE(r.enabled(s::按钮_下一个权限));

    // The page info of the first site is open while the dialog changes it.
    r.ui.set_location(r.view(1), maps + "/here", "t");
    r.from_tab(1, EventKind::NavigateComplete, 0, 0, maps + "/here");
    r.from_tab(1, EventKind::SecurityChange, Connection::Valid);
    r.ui.raise(r.box(), EventKind::IdentityClicked);
    const ControlRef info_answer{r.p.page_info_window.window, page_info_form::row_answer(0)};
    EXPECT_EQ(r.get(info_answer, Prop::SelectedItem), 0);
    r.press(s::按钮_上一个权限);
    r.choose(s::组合框_权限选择, 1);
    EXPECT_EQ(r.query(maps, permission_names::kGeolocation), "query 100 -1");
    EXPECT_EQ(r.row(), "https://maps.test  位置  (1/2)");
    EXPECT_EQ(r.answer(), 1);
    EXPECT_EQ(r.get(info_answer, Prop::SelectedItem), 1);

    // Kept elsewhere while the dialog is open: the count follows.
    set_site_permission(r.p, maps, permission_names::kCamera, SiteDecision::Allow);
    EXPECT_EQ(r.row(), "https://maps.test  位置  (1/3)");

    r.press(s::按钮_删除权限);
    EXPECT_EQ(r.query(maps, permission_names::kGeolocation), "query 101 0");
    EXPECT_EQ(r.row(), "http://chat.test:8000  通知  (1/2)");
    EXPECT_FALSE(r.visible({r.p.page_info_window.window, page_info_form::row_permission(1)}));
    r.press(s::按钮_删除权限);
    r.press(s::按钮_删除权限);
    EXPECT_EQ(r.row(), "没有为网站保存的权限");
    EXPECT_EQ(r.answer(), -1);
    for (uint32_t c : {s::按钮_上一个权限, s::按钮_下一个权限, s::按钮_删除权限, s::组合框_权限选择})
        EXPECT_FALSE(r.enabled(c)) << c;
    EXPECT_TRUE(all_site_permissions(r.p).empty());
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

// A site refused on its pages but never answered for good says so, with no
// answer chosen; choosing one keeps it for good.
TEST(SettingsDialog, ARefusedSiteShowsItsRefusalsUntilAnswered) {
    SiteRowsRig r;
    r.ui.site_permissions_file.text = site_permissions_to_text({{"https://a.test", "camera", SiteDecision::Ask, 2}});
    r.open();
    EXPECT_EQ(r.row(), "https://a.test  摄像头（已拒绝 2 次）  (1/1)");
    EXPECT_EQ(r.answer(), -1);
    r.choose(s::组合框_权限选择, 0);
    EXPECT_EQ(r.row(), "https://a.test  摄像头  (1/1)");
    EXPECT_EQ(r.query("https://a.test", "camera"), "query 100 1");
}

// The two switches: stored, and in force at once in the open pages.
TEST(SettingsDialog, TheBlockingAndDeveloperToolsSwitchesActAtOnce) {
    SiteRowsRig r;
    r.ui.set_location(r.view(2), "https://news.test/a", "t");
    r.from_tab(2, EventKind::NavigateComplete, 0, 0, "https://news.test/a");
    r.ui.write_registry_value(RegistryRoot::CurrentUser, "kst\\blocking\\news.test\\", "0");
    r.open();
    EXPECT_EQ(r.get(r.dlg(s::组合框_内容拦截), Prop::SelectedItem), 0);
    EXPECT_EQ(r.get(r.dlg(s::组合框_开发者工具), Prop::SelectedItem), 0);
    r.web_calls(1).clear();
    r.web_calls(2).clear();
    r.choose(s::组合框_内容拦截, 1);
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, "kst\\blocking\\", ""), "0");
    EXPECT_EQ(r.web_calls(1), (std::vector<std::string>{"blocking off"}));
    EXPECT_EQ(r.web_calls(2), (std::vector<std::string>{"blocking off"}));
    r.choose(s::组合框_内容拦截, 0);
    // On again, but not for the site the user excepted.
    EXPECT_EQ(r.web_calls(1).back(), "blocking on");
    EXPECT_EQ(r.web_calls(2).back(), "blocking off");

    r.choose(s::组合框_开发者工具, 1);
    EXPECT_FALSE(r.ui.developer_tools);
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, "kst\\kfzgj\\", ""), "0");
    r.web_calls(1).clear();
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 123, 0);  // F12
    EXPECT_TRUE(r.web_calls(1).empty());

    // Opened again, the dialog shows what is stored.
    r.ui.destroy(r.p.settings_window);
    r.open();
    EXPECT_EQ(r.get(r.dlg(s::组合框_内容拦截), Prop::SelectedItem), 0);
    EXPECT_EQ(r.get(r.dlg(s::组合框_开发者工具), Prop::SelectedItem), 1);
}

}  // namespace
}  // namespace tavrel::testing
