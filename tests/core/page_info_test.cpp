/*
 * Checks the page info window and the per-site choices made in it: certificate details, autoplay,
 * content blocking, stored data and permissions, and also which sites may send notifications. A
 * test commits an address in a tab, clicks the mark in the address box to open the window, then
 * reads captions or raises events on its controls. Effects are read from two recorded lists, the
 * calls made to a tab's view and the identity calls of the whole interface. Autoplay and blocking
 * go by host alone, while permissions go by origin, so a port matters only to the latter.
 */
#include <gtest/gtest.h>

#include "base/page_identity.h"
#include "base/page_info_form.h"
#include "page/page_info.h"
#include "page/site_permissions.h"
#include "page/site_policies.h"
#include "tabs/tab_strip.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

namespace pi = page_info_form;

// Adds to the page rig what these tests repeat: committing a page with its security state, opening
// the window and reading its labels.
struct InfoRig : PageRig {
    explicit InfoRig(int tabs = 1) : PageRig(tabs) {}

    // Plays a finished load in the order the tests rely on: the view's location first, then the
    // commit, then the connection state. With own_page the commit carries 1, marking a page of the
    // browser itself, whatever address it stands under.
    void commit(int tab, const std::string& address, int32_t connection, bool own_page = false) {
        ui.set_location(view(tab), address, "t");
        from_tab(tab, EventKind::NavigateComplete, own_page ? 1 : 0, 0, address);
        from_tab(tab, EventKind::SecurityChange, connection);
    }
    void click_mark() { ui.raise(box(), EventKind::IdentityClicked); }
    // The reference stays zero until a window has been opened, so that is checked before asking
    // whether the window still exists.
    bool info_open() { return p.page_info_window.window != 0 && ui.window_exists(p.page_info_window); }
    // Built from the current window number on each call, so it also fits a window that was closed
    // and opened again. It needs the window to be open.
    ControlRef info(uint32_t id) const { return {p.page_info_window.window, id}; }
    std::string caption(uint32_t id) { return text(info(id), Prop::Caption); }
    // One list for all tabs, unlike web_calls, and returned by reference; its last entry is the
    // latest request.
    std::vector<std::string>& calls() { return ui.identity_calls; }
};

// Days are written in UTC. Zero stands for no date and gives an empty text, while 1, a second
// later, already gives 1970-01-01. Times before 1970 work too: -86400 is exactly one day earlier.
// Problems are flags that can be combined, and their texts are joined in one line.
TEST(PageInfo, DaysAndReasonsInWords) {
    EXPECT_EQ(certificate_day(0), "");
    EXPECT_EQ(certificate_day(1), "1970-01-01");
    EXPECT_EQ(certificate_day(951782400), "2000-02-29");   // a leap day of a century
    EXPECT_EQ(certificate_day(1798761599), "2026-12-31");  // the last second of a year
    EXPECT_EQ(certificate_day(-86400), "1969-12-31");
    EXPECT_EQ(certificate_problems_text(0), "");
    EXPECT_EQ(certificate_problems_text(CertificateProblem::UnknownIssuer), "颁发者不受信任");
    EXPECT_EQ(certificate_problems_text(CertificateProblem::UnknownIssuer | CertificateProblem::Expired),
              "颁发者不受信任、证书已过期");
}

// Both forms lowercase the host and drop user name, path and query. A port is left out when it is
// the scheme's own, so 443 vanishes under https but stays under http. An empty or malformed port,
// such as 99999x, is dropped as well. Addresses without a host give two empty texts.
TEST(PageInfo, SiteNamesAndOrigins) {
    struct Case {
        const char* address;
        const char* site;
        const char* origin;
    } cases[] = {
        {"http://User:pw@Ex.COM:8000/x?y", "ex.com:8000", "http://ex.com:8000"},
        {"HTTPS://a.test:443/", "a.test", "https://a.test"},
        {"http://a.test:443/", "a.test:443", "http://a.test:443"},
        {"https://[::1]:8443/", "[::1]:8443", "https://[::1]:8443"},
        {"https://a.test:/", "a.test", "https://a.test"},
        {"https://a.test:99999x/", "a.test", "https://a.test"},
        {"about:blank", "", ""},
        {"file:///tmp/x", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(address_site(c.address), c.site) << c.address;
        EXPECT_EQ(address_origin(c.address), c.origin) << c.address;
    }
}

// The window tells about the tab on show as it was when the mark was
// clicked: its connection, its certificate and why it is not trusted.
TEST(PageInfo, TellsTheConnectionAndTheCertificate) {
    InfoRig r(2);
    r.commit(1, "about:blank", Connection::Plain);
    r.click_mark();
    EXPECT_FALSE(r.info_open()) << "a blank tab has nothing to tell";

    auto& cert = r.ui.control(r.view(1)).certificate;
    // The certificate is put on the view before the commit. It is valid for exactly one day, from
    // 1798761599 - 86400 to 1798761599, which the window shows as 2026-12-30 to 2026-12-31.
    cert = {true, "CN=127.0.0.1", "CN=127.0.0.1", 1798761599 - 86400, 1798761599,
            CertificateProblem::UnknownIssuer};
    r.commit(1, "https://127.0.0.1:8443/page", Connection::Accepted);
    // Tab 2 commits in the background, so the click that follows must still tell about tab 1.
    r.commit(2, "http://plain.test/", Connection::Plain);
    r.click_mark();
    ASSERT_TRUE(r.info_open());
    EXPECT_EQ(r.caption(pi::标签_网站), "127.0.0.1:8443");
    EXPECT_EQ(r.caption(pi::标签_连接), "连接不安全：您已允许此网站使用不受信任的证书");
    EXPECT_EQ(r.caption(pi::标签_颁发给), "颁发给：CN=127.0.0.1");
    EXPECT_EQ(r.caption(pi::标签_有效期), "有效期：2026-12-30 至 2026-12-31");
    EXPECT_EQ(r.caption(pi::标签_证书问题), "不受信任的原因：颁发者不受信任");
    // Opening the window also asks for the site's stored data, by host without the port 8443 that
    // the site label shows.
    EXPECT_EQ(r.calls().back(), "count 127.0.0.1");

    // Clicked again on another tab: the same window, now about that tab.
    select_tab(r.p, 2);
    // Taken before the second click, to prove that the open window is filled again and not
    // replaced.
    const ControlRef window = r.p.page_info_window;
    r.click_mark();
    EXPECT_EQ(r.p.page_info_window, window);
    EXPECT_EQ(r.caption(pi::标签_网站), "plain.test");
    EXPECT_EQ(r.caption(pi::标签_连接), "连接不安全");
    EXPECT_EQ(r.caption(pi::标签_颁发给), "此网页没有证书。");

    // A failed load's page under an address is the browser's, whatever the address.
    r.commit(2, "https://127.0.0.1:8443/page", Connection::Plain, true);
    r.click_mark();
    EXPECT_EQ(r.caption(pi::标签_连接), "这是浏览器自己的网页");
    // The browser's own page has no site to keep a choice for, so the autoplay box is disabled.
    EXPECT_EQ(r.get(r.info(pi::组合框_自动播放), Prop::Enabled), 0);
    r.ui.raise(r.info(pi::按钮_关闭), EventKind::Clicked);
    EXPECT_FALSE(r.info_open());
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

// Autoplay is kept per host, "without sound" unless chosen, and reaches the
// view as each page of the host is about to load.
TEST(PageInfo, AutoplayPerSite) {
    InfoRig r;
    // Plays a page about to load and returns the latest autoplay call. It searches from the end
    // because other policies, such as blocking, are sent to the same view and may come after it.
    auto asked = [&](const std::string& address) {
        r.from_tab(1, EventKind::PagePoliciesAsked, 0, 0, address);
        const auto& calls = r.web_calls(1);
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind("autoplay", 0) == 0) return *it;
        return std::string();
    };
    EXPECT_EQ(asked("https://video.test/"), "autoplay 1");
    r.commit(1, "https://video.test/", Connection::Valid);
    r.click_mark();
    EXPECT_EQ(r.get(r.info(pi::组合框_自动播放), Prop::SelectedItem), Autoplay::WithoutSound);
    r.ui.raise(r.info(pi::组合框_自动播放), EventKind::ListItemSelected, Autoplay::Never);
    EXPECT_EQ(r.caption(pi::标签_自动播放说明), "重新载入网页后生效");
    // The choice made on video.test also holds for another letter case and port, because only the
    // lowercased host counts.
    EXPECT_EQ(asked("https://VIDEO.test:8080/clip"), "autoplay 2");
    EXPECT_EQ(asked("https://other.test/"), "autoplay 1");
    r.ui.raise(r.info(pi::组合框_自动播放), EventKind::ListItemSelected, Autoplay::Allow);
    EXPECT_EQ(asked("https://video.test/"), "autoplay 0");
    // Back to the default: nothing is kept for the host.
    r.ui.raise(r.info(pi::组合框_自动播放), EventKind::ListItemSelected, Autoplay::WithoutSound);
    EXPECT_EQ(asked("https://video.test/"), "autoplay 1");
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, "kst\\autoplay\\video.test\\", "none"), "");
}

// Content blocking is on for every page until the user excepts a host in
// the page info or turns it off everywhere; each page is told as it loads.
TEST(PageInfo, ContentBlockingPerSite) {
    InfoRig r;
    // Takes the very last call, so it relies on blocking being the last policy sent to the view
    // when a page asks.
    auto blocking = [&](const std::string& address) {
        r.from_tab(1, EventKind::PagePoliciesAsked, 0, 0, address);
        return r.web_calls(1).back();
    };
    EXPECT_EQ(blocking("https://news.test/"), "blocking on");
    r.commit(1, "https://news.test/a", Connection::Valid);
    r.click_mark();
    EXPECT_EQ(r.caption(pi::标签_拦截情况), "正在拦截广告和跟踪器");
    EXPECT_EQ(r.caption(pi::按钮_拦截), "在此网站停用");
    r.ui.raise(r.info(pi::按钮_拦截), EventKind::Clicked);
    // The click changes the kept choice only; the page on show stays as it was loaded, and the
    // label says a reload is needed.
    EXPECT_EQ(r.caption(pi::标签_拦截情况), "重新载入网页后生效");
    EXPECT_EQ(r.caption(pi::按钮_拦截), "恢复拦截");
    EXPECT_EQ(blocking("https://NEWS.test:8443/b"), "blocking off");
    EXPECT_EQ(blocking("https://other.test/"), "blocking on");
    r.ui.raise(r.info(pi::按钮_拦截), EventKind::Clicked);
    EXPECT_EQ(blocking("https://news.test/"), "blocking on");
    EXPECT_EQ(r.ui.read_registry_text(RegistryRoot::CurrentUser, "kst\\blocking\\news.test\\", "none"), "");

    // Off everywhere: no site is filtered, and there is nothing to except.
    r.ui.write_registry_value(RegistryRoot::CurrentUser, "kst\\blocking\\", "0");
    // The general switch sits in the key above the hosts' own keys and works from the next page
    // that asks, here one without any exception.
    EXPECT_EQ(blocking("https://other.test/"), "blocking off");
    // The window is closed and opened again, so its texts are made afresh under the new setting.
    r.ui.raise(r.info(pi::按钮_关闭), EventKind::Clicked);
    r.click_mark();
    EXPECT_EQ(r.caption(pi::标签_拦截情况), "已在设置中关闭");
    EXPECT_EQ(r.get(r.info(pi::按钮_拦截), Prop::Enabled), 0);
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

TEST(PageInfo, SiteDataIsCountedAndCleared) {
    InfoRig r;
    r.commit(1, "https://shop.test/", Connection::Valid);
    r.click_mark();
    EXPECT_EQ(r.caption(pi::标签_数据情况), "正在查看…");
    // Clearing is offered only after a count has found something, so the button is disabled while
    // the answer is awaited.
    EXPECT_EQ(r.get(r.info(pi::按钮_清除数据), Prop::Enabled), 0);
    // A late answer about another host does not speak for this one.
    r.ui.raise(r.p.main_window, EventKind::SiteDataCounted, 1, 1, 0, "other.test");
    EXPECT_EQ(r.caption(pi::标签_数据情况), "正在查看…");
    // The first number tells of cookies and the second of other site data. With 1 and 0 the label
    // names cookies alone.
    r.ui.raise(r.p.main_window, EventKind::SiteDataCounted, 1, 0, 0, "shop.test");
    EXPECT_EQ(r.caption(pi::标签_数据情况), "已保存 Cookie");
    r.ui.raise(r.info(pi::按钮_清除数据), EventKind::Clicked);
    EXPECT_EQ(r.calls().back(), "clear shop.test");
    // The window does not assume that clearing worked; the test sends a new count of nothing, and
    // that disables the button again.
    r.ui.raise(r.p.main_window, EventKind::SiteDataCounted, 0, 0, 0, "shop.test");
    EXPECT_EQ(r.caption(pi::标签_数据情况), "没有保存的 Cookie 或网站数据");
    EXPECT_EQ(r.get(r.info(pi::按钮_清除数据), Prop::Enabled), 0);
}

// The answers kept for the site are listed, changed and forgotten from here.
TEST(PageInfo, PermissionsOfTheSite) {
    InfoRig r;
    const std::string origin = "https://maps.test";
    // Two answers for the site and one for another origin are kept before the window opens. Only
    // the first two may appear as rows, and the third must survive all that follows.
    set_site_permission(r.p, origin, permission_names::kGeolocation, SiteDecision::Allow);
    set_site_permission(r.p, origin, permission_names::kNotifications, SiteDecision::Deny);
    set_site_permission(r.p, "https://other.test", permission_names::kCamera, SiteDecision::Allow);
    r.commit(1, "https://maps.test/here", Connection::Valid);
    r.click_mark();
    EXPECT_EQ(r.caption(pi::row_permission(0)), "位置");
    EXPECT_EQ(r.get(r.info(pi::row_answer(0)), Prop::SelectedItem), 0);
    EXPECT_EQ(r.caption(pi::row_permission(1)), "通知");
    EXPECT_EQ(r.get(r.info(pi::row_answer(1)), Prop::SelectedItem), 1);
    EXPECT_FALSE(r.visible(r.info(pi::row_permission(2))));
    EXPECT_EQ(r.caption(pi::标签_无权限), "");

    // The list's item numbers differ from the kept states: item 0 is allow and reads back as state
    // 1, item 1 is deny. State 0 means that no answer is kept.
    r.ui.raise(r.info(pi::row_answer(1)), EventKind::ListItemSelected, 0);
    EXPECT_EQ(permission_state(r.p, origin, permission_names::kNotifications), 1);
    r.ui.raise(r.info(pi::row_reset(0)), EventKind::Clicked);
    EXPECT_EQ(permission_state(r.p, origin, permission_names::kGeolocation), 0);
    // Once the first row is forgotten, the rest move up. Notifications goes from row 1 to row 0,
    // so the next reset on row 0 removes a different permission.
    EXPECT_EQ(r.caption(pi::row_permission(0)), "通知");
    EXPECT_FALSE(r.visible(r.info(pi::row_permission(1))));
    r.ui.raise(r.info(pi::row_reset(0)), EventKind::Clicked);
    EXPECT_EQ(r.caption(pi::标签_无权限), "没有为此网站保存的权限。");
    EXPECT_EQ(permission_state(r.p, "https://other.test", permission_names::kCamera), 1);
}

// A page's notification reaches the desktop only from a site the user
// allowed; a click on one brings its tab forward.
TEST(PageInfo, NotificationsOnlyFromAllowedSites) {
    InfoRig r(2);
    r.commit(2, "https://chat.test:8443/room", Connection::Valid);
    // With no answer kept, a notification is dropped just as after a refusal. The last argument is
    // its number, which comes back in the recorded call.
    r.from_tab(2, EventKind::NotificationAsked, 0, 0, "https://chat.test:8443/room", 7);
    EXPECT_EQ(r.calls().back(), "drop 7");
    set_site_permission(r.p, "https://chat.test:8443", permission_names::kNotifications, SiteDecision::Deny);
    r.from_tab(2, EventKind::NotificationAsked, 0, 0, "https://chat.test:8443/room", 8);
    EXPECT_EQ(r.calls().back(), "drop 8");
    set_site_permission(r.p, "https://chat.test:8443", permission_names::kNotifications, SiteDecision::Allow);
    r.from_tab(2, EventKind::NotificationAsked, 0, 0, "https://chat.test:8443/room", 9);
    EXPECT_EQ(r.calls().back(), "notify 9 chat.test:8443");
    // Another port is another site.
    r.from_tab(2, EventKind::NotificationAsked, 0, 0, "https://chat.test/room", 10);
    EXPECT_EQ(r.calls().back(), "drop 10");

    // Showing a notification has not switched tabs; only the click below does.
    EXPECT_EQ(r.p.current_tab, 1);
    // The window state is moved away from 0 first, so the click has to restore the window as well
    // as choose the tab and bring it forward.
    r.ui.set_int(r.p.main_window, Prop::WindowState, 2);
    r.from_tab(2, EventKind::NotificationClicked);
    EXPECT_EQ(r.p.current_tab, 2);
    EXPECT_EQ(r.get(r.p.main_window, Prop::WindowState), 0);
    EXPECT_EQ(r.calls().back(), "forward " + std::to_string(r.p.main_window.window));
}

}  // namespace
}  // namespace tavrel::testing
