// Saved logins: the bar's offer, what is filled where, the keyring's
// absence, and the settings dialog's rows for logins and spelling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "page/passwords.h"
#include "page/site_permissions.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;
namespace s = settings_form;
using K = EventKind;

constexpr const char* kSite = "https://127.0.0.1:8443";

struct LoginRig : PageRig {
    LoginRig() : PageRig(2) {}
    uint64_t next = 1;

    // The event carries only the security flag and the id, so the site and user have to be in
    // login_offers under that id before it is raised. The returned id is what later save and
    // forget calls name: the first submit of a rig gives "save 1" or "forget 1".
    uint64_t submit(int tab, bool secure = true, const std::string& user = "alice") {
        const uint64_t id = next++;
        ui.login_offers[id] = {kSite, user};
        from_tab(tab, K::LoginSubmitted, secure ? 1 : 0, 0, {}, id);
        return id;
    }
    // Both are asked for, so a visible label with no view recorded for the bar does not count as
    // shown, nor does a recorded view with a hidden label.
    bool bar_shown() { return visible(main(m::标签_权限栏)) && p.permissions.bar_view != ControlRef{}; }
    std::string question() { return text(main(m::标签_权限问题), Prop::Caption); }
    void press(uint32_t button) { ui.raise(main(button), K::Clicked); }
    // Searches all calls since the rig was made, so it says that a call happened, not when. Ids
    // make the save and forget calls distinct.
    bool called(const std::string& call) {
        return std::find(ui.login_calls.begin(), ui.login_calls.end(), call) != ui.login_calls.end();
    }
    // Fills are recorded on the tab's own web view and not in login_calls. The record names the
    // site without the user.
    bool filled(int tab) {
        const auto& calls = web_calls(tab);
        return std::find(calls.begin(), calls.end(), std::string("fill ") + kSite) != calls.end();
    }
    void commit(int tab) { from_tab(tab, K::NavigateComplete, 0, 0, std::string(kSite) + "/next"); }
    // What the status strip says, or waits to say at the end of the load.
    std::string notice() { return p.status_notice.empty() ? text(status(status_form::标签_状态文本), Prop::Caption)
                                                          : p.status_notice; }
};

TEST(SavedLogins, TheBarOffersTheLoginAndKeepsItOnlyWhenAskedTo) {
    LoginRig r;
    const uint64_t id = r.submit(1);
    ASSERT_TRUE(r.bar_shown());
    EXPECT_EQ(r.question(), "是否保存 127.0.0.1:8443 的密码（alice）？");
    EXPECT_EQ(r.text(r.main(m::按钮_权限允许), Prop::Caption), "保存");
    EXPECT_EQ(r.text(r.main(m::按钮_权限拒绝), Prop::Caption), "不保存");
    EXPECT_EQ(r.text(r.main(m::按钮_始终允许), Prop::Caption), "此网站永不");
    EXPECT_TRUE(r.visible(r.main(m::按钮_始终允许)));
    // The page the form led to commits: the offer stays over it.
    r.commit(1);
    EXPECT_TRUE(r.bar_shown());
    r.press(m::按钮_权限允许);
    EXPECT_TRUE(r.called("save " + std::to_string(id)));
    EXPECT_FALSE(r.bar_shown());

    // 不保存, and an offer left alone until the page after next, keep nothing.
    const uint64_t refused = r.submit(1);
    // This is offer 2. The press must forget it by its own id, as offer 1 has been saved by now.
    r.press(m::按钮_权限拒绝);
    EXPECT_TRUE(r.called("forget " + std::to_string(refused)));
    const uint64_t ignored = r.submit(1);
    // The first commit is the page the form led to and leaves offer 3 standing; the second is the
    // page after it and drops the offer.
    r.commit(1);
    r.commit(1);
    EXPECT_TRUE(r.called("forget " + std::to_string(ignored)));
    EXPECT_FALSE(r.bar_shown());
    // Three offers were made and one was saved, so the keyring holds a single login.
    EXPECT_EQ(r.ui.logins.size(), 1u);
}

TEST(SavedLogins, NeverForThisSiteIsKeptAndTheSiteIsNotOfferedAgain) {
    LoginRig r;
    const uint64_t id = r.submit(1);
    r.press(m::按钮_始终允许);
    EXPECT_TRUE(r.called("forget " + std::to_string(id)));
    // -1 is a kept refusal. It lives in the same per-site store as the permissions, under a name
    // of its own.
    EXPECT_EQ(permission_state(r.p, kSite, kPasswordsPermission), -1);
    // In the other tab too, and whatever the link questions' rules.
    const uint64_t again = r.submit(2);
    // Forgotten without a press: the refusal is looked up by site, so tab 2 is covered by the
    // answer given in tab 1, and no question is left in the queue.
    EXPECT_TRUE(r.called("forget " + std::to_string(again)));
    EXPECT_TRUE(r.p.permissions.questions.empty());
    EXPECT_TRUE(r.ui.logins.empty());
    // What the keyring keeps for the site is still filled.
    r.from_tab(1, K::LoginFormSeen, 1, 1, kSite);
    EXPECT_TRUE(r.filled(1));
}

TEST(SavedLogins, APlainPageIsOfferedWithAWarningAndNeverFilled) {
    LoginRig r;
    // An insecure form is still offered; the warning comes as a sentence in front of the usual
    // question.
    r.submit(1, false);
    EXPECT_EQ(r.question(), "此网页的连接不安全。是否保存 127.0.0.1:8443 的密码（alice）？");

    struct Case {
        bool secure, kept, filled;
        const char* notice;
    };
    // Filling needs both a secure page and a kept login. The notice appears just for the plain
    // page with a kept login, where the user would otherwise wonder at the empty field; with
    // nothing kept there is nothing to explain.
    for (const Case c : {Case{true, true, true, ""}, Case{true, false, false, ""},
                         Case{false, true, false, "此网页的连接不安全，未填入已保存的密码"},
                         Case{false, false, false, ""}}) {
        // A new rig for each case, because fill calls and notices of an earlier case would stay on
        // record.
        LoginRig fresh;
        fresh.from_tab(1, K::LoginFormSeen, c.secure ? 1 : 0, c.kept ? 1 : 0, kSite);
        EXPECT_EQ(fresh.filled(1), c.filled) << c.secure << c.kept;
        EXPECT_EQ(fresh.notice(), std::string(c.notice)) << c.secure << c.kept;
    }
}

TEST(SavedLogins, WithoutAKeyringNothingIsOfferedOrFilledAndTheUserHearsItOnce) {
    LoginRig r;
    // 0 is a keyring known to be absent; -1, further down, is one whose state has not been learnt
    // yet.
    r.ui.login_store = 0;
    const uint64_t id = r.submit(1);
    EXPECT_FALSE(r.bar_shown());
    EXPECT_TRUE(r.called("forget " + std::to_string(id)));
    EXPECT_EQ(r.notice(), "未找到密钥环服务，浏览器不会保存密码");
    // Emptied by hand so that a second telling would show up. The login form seen next must leave
    // it empty.
    r.p.status_notice.clear();
    r.from_tab(1, K::LoginFormSeen, 1, 1, kSite);
    EXPECT_FALSE(r.filled(1));
    EXPECT_TRUE(r.p.status_notice.empty());
    // Not known yet: nothing either, and nothing said.
    LoginRig early;
    early.ui.login_store = -1;
    early.submit(1);
    EXPECT_FALSE(early.bar_shown());
    EXPECT_TRUE(early.p.status_notice.empty());
}

TEST(SavedLogins, TheDialogListsDeletesAndRevealsOnlyOnAsking) {
    LoginRig r;
    r.ui.logins = {{"https://a.example", "ann"}, {kSite, "alice"}};
    r.p.settings_window = r.ui.load_window(settings_window_form(), r.p.main_window, false);
    EXPECT_TRUE(r.called("list"));
    EXPECT_EQ(r.text(r.p.settings(s::标签_已保存密码), Prop::Caption), "正在读取密钥环…");
    // The list comes in two steps: loading the dialog sends "list" and shows a waiting text, and
    // this news, raised on the main window, makes the dialog read the logins.
    r.ui.raise(r.p.main_window, K::LoginStoreNews, 1);
    EXPECT_EQ(r.text(r.p.settings(s::标签_已保存密码), Prop::Caption), "a.example  ann  (1/2)");
    EXPECT_EQ(r.get(r.p.settings(s::按钮_上一个密码), Prop::Enabled), 0);
    r.ui.raise(r.p.settings(s::按钮_下一个密码), K::Clicked);
    EXPECT_EQ(r.text(r.p.settings(s::标签_已保存密码), Prop::Caption), "127.0.0.1:8443  alice  (2/2)");
    r.ui.raise(r.p.settings(s::按钮_显示密码), K::Clicked);
    EXPECT_TRUE(r.called(std::string("reveal ") + kSite + " alice"));
    // The second of two rows goes, so the position has to step back to the row that is left: (2/2)
    // becomes (1/1).
    r.ui.raise(r.p.settings(s::按钮_删除密码), K::Clicked);
    EXPECT_TRUE(r.called(std::string("remove ") + kSite + " alice"));
    EXPECT_EQ(r.text(r.p.settings(s::标签_已保存密码), Prop::Caption), "a.example  ann  (1/1)");
    // Removing the last row leaves no login to act on, so the reveal button must be disabled as
    // well.
    r.ui.raise(r.p.settings(s::按钮_删除密码), K::Clicked);
    EXPECT_EQ(r.text(r.p.settings(s::标签_已保存密码), Prop::Caption), "没有已保存的密码");
    EXPECT_EQ(r.get(r.p.settings(s::按钮_显示密码), Prop::Enabled), 0);
}

TEST(SavedLogins, SpellCheckingIsOnUnlessSwitchedOff) {
    LoginRig r;
    // Sent during start-up with no setting written by the test, which makes on the default.
    EXPECT_TRUE(r.called("spelling 1"));
    r.p.settings_window = r.ui.load_window(settings_window_form(), r.p.main_window, false);
    EXPECT_EQ(r.get(r.p.settings(s::组合框_拼写检查), Prop::SelectedItem), 0);
    // The list runs opposite to the setting: item 0 is on and item 1 is off, so choosing item 1
    // must send "spelling 0" and store "0".
    r.ui.set_int(r.p.settings(s::组合框_拼写检查), Prop::SelectedItem, 1);
    r.ui.raise(r.p.settings(s::组合框_拼写检查), K::ListItemSelected, 1);
    // The last call is compared, as "spelling 1" from start-up is still on record.
    EXPECT_EQ(r.ui.login_calls.back(), "spelling 0");
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, kSpellCheckKey, ""), "0");
}

}  // namespace
}  // namespace tavrel::testing
