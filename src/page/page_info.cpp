/*
 * Fills the page info window from p.page_info, a snapshot on_identity_clicked takes of the tab on
 * show. The show_ functions each write one section, and on_page_info_created runs them all, both
 * for a new window and for one being filled again with another tab. The permission and blocking
 * handlers store the change first and then rewrite their section from the store. Site data comes
 * in two steps: show_site_data asks for a count, and on_site_data_counted writes the answer if the
 * window still shows that host.
 */
#include "page/page_info.h"

#include <vector>

#include "base/forms.h"
#include "base/page_identity.h"
#include "base/page_info_form.h"
#include "base/page_text.h"
#include "base/program.h"
#include "page/blocked_requests.h"
#include "page/site_permissions.h"
#include "page/site_policies.h"
#include "page/zoom.h"

namespace tavrel {

namespace {

namespace pi = page_info_form;

constexpr int32_t kGood = rgb(0, 128, 0);
constexpr int32_t kBad = rgb(192, 0, 0);
constexpr int32_t kWarning = rgb(200, 110, 0);
constexpr int32_t kPlain = rgb(0, 0, 0);
constexpr int32_t kQuiet = rgb(105, 105, 105);

ControlRef pic(Program& p, uint32_t control) { return {p.page_info_window.window, control}; }

// Both tests are needed: closing destroys the window without resetting the reference, so a
// non-zero value may name a window that is gone.
bool window_open(Program& p) { return p.page_info_window.window != 0 && p.ui.window_exists(p.page_info_window); }

// Without a colour the control keeps the one it has, so a label whose colour depends on the state
// needs one passed on every path that gives it text.
void say(Program& p, uint32_t control, const std::string& text, int32_t colour = kNoColour) {
    p.ui.set_text(pic(p, control), Prop::Caption, text);
    if (colour != kNoColour) p.ui.set_int(pic(p, control), Prop::TextColour, colour);
}

std::string host_of_subject(Program& p) { return address_host(p.page_info.address); }

void show_connection(Program& p) {
    const auto& s = p.page_info;
    const std::string site = address_site(s.address);
    const bool own = s.identity == PageIdentity::OwnPage;
    // An address that yields no site is shown itself, so the label isn't left blank.
    say(p, pi::标签_网站, own ? "Tavrel浏览器" : page_text_for_display(site.empty() ? s.address : site));
    switch (s.identity) {
        case PageIdentity::Secure:
            say(p, pi::标签_连接, "连接是安全的", kGood);
            say(p, pi::标签_连接说明, "您与此网站之间传送的信息经过加密，\n不会被他人看到或改动。");
            break;
        case PageIdentity::Accepted:
            say(p, pi::标签_连接, "连接不安全：您已允许此网站使用不受信任的证书", kWarning);
            say(p, pi::标签_连接说明, "此网站的证书没有通过检查，是您选择了继续访问。\n他人可能冒充此网站，或看到您发送的信息。");
            break;
        case PageIdentity::OwnPage:
            say(p, pi::标签_连接, "这是浏览器自己的网页", kPlain);
            say(p, pi::标签_连接说明, "此网页由浏览器生成，并非来自网站。");
            break;
        default:
            // Mixed content is told apart by the connection, not by the identity, so it is looked
            // for among the identities that have no case above.
            if (s.connection == Connection::Mixed) {
                say(p, pi::标签_连接, "连接不完全安全", kBad);
                say(p, pi::标签_连接说明, "此网页的部分内容经由未加密的连接传送，\n他人可能看到或改动这些内容。");
            } else {
                say(p, pi::标签_连接, "连接不安全", kBad);
                say(p, pi::标签_连接说明, "此网站没有使用加密连接，您在此输入的信息\n（如密码）可能被他人看到或改动。");
            }
            break;
    }
}

void show_certificate(Program& p) {
    // An own page never asks the backend for a certificate; the empty record takes the path for
    // none.
    const Platform::PageCertificate cert = p.page_info.identity == PageIdentity::OwnPage
                                               ? Platform::PageCertificate{}
                                               : p.ui.page_certificate(p.page_info.view);
    if (!cert.present) {
        say(p, pi::标签_颁发给, "此网页没有证书。", kQuiet);
        // The window may have been filled for another tab before, so the lines with nothing to say
        // are emptied.
        say(p, pi::标签_颁发者, "");
        say(p, pi::标签_有效期, "");
        say(p, pi::标签_证书问题, "");
        return;
    }
    // A certificate's names are the server's words: shown as a page's text is.
    say(p, pi::标签_颁发给, "颁发给：" + page_text_for_display(cert.subject), kPlain);
    say(p, pi::标签_颁发者, "颁发者：" + page_text_for_display(cert.issuer));
    const std::string from = certificate_day(cert.not_before), until = certificate_day(cert.not_after);
    say(p, pi::标签_有效期, from.empty() && until.empty() ? "" : "有效期：" + from + " 至 " + until);
    if (cert.problems == 0) {
        say(p, pi::标签_证书问题, "此证书由系统信任的机构颁发。", kGood);
    } else {
        say(p, pi::标签_证书问题, "不受信任的原因：" + certificate_problems_text(cert.problems), kBad);
    }
}

void show_autoplay(Program& p) {
    const std::string host = host_of_subject(p);
    const bool has_host = !host.empty() && p.page_info.identity != PageIdentity::OwnPage;
    p.ui.set_int(pic(p, pi::组合框_自动播放), Prop::Enabled, has_host ? 1 : 0);
    // The stored value serves as the item's index, and on_page_info_autoplay_chosen takes the
    // index back as the value. The list's items must therefore keep the order of the Autoplay
    // values.
    p.ui.set_int(pic(p, pi::组合框_自动播放), Prop::SelectedItem, stored_autoplay(p, host));
    say(p, pi::标签_自动播放说明, "");
}

void show_blocking(Program& p) {
    const std::string host = host_of_subject(p);
    const bool has_host = !host.empty() && p.page_info.identity != PageIdentity::OwnPage;
    const bool switched_on = blocking_switched_on(p);
    const bool off_here = has_host && blocking_off_for_site(p, host);
    // The site's exception can only be changed while blocking as a whole is on. The status below
    // follows the same precedence: the general switch, then the site's exception, then the count
    // for this view.
    p.ui.set_int(pic(p, pi::按钮_拦截), Prop::Enabled, has_host && switched_on ? 1 : 0);
    say(p, pi::按钮_拦截, off_here ? "恢复拦截" : "在此网站停用");
    const int32_t blocked = blocked_requests_of_view(p, p.page_info.view);
    say(p, pi::标签_拦截情况, !switched_on ? "已在设置中关闭"
                              : off_here  ? "已在此网站停用"
                              : blocked > 0 ? "本页" + blocked_requests_text(blocked)
                                            : "正在拦截广告和跟踪器");
}

void show_site_data(Program& p) {
    const std::string host = host_of_subject(p);
    const bool has_host = !host.empty() && p.page_info.identity != PageIdentity::OwnPage;
    // Nothing can be cleared until on_site_data_counted reports that something is there.
    p.ui.set_int(pic(p, pi::按钮_清除数据), Prop::Enabled, 0);
    if (!has_host) {
        say(p, pi::标签_数据情况, "没有保存的 Cookie 或网站数据");
        return;
    }
    say(p, pi::标签_数据情况, "正在查看…");
    p.ui.count_site_data(host);
}

void show_permissions(Program& p) {
    // Entry i names the permission shown in row i. The click and choice handlers find the
    // permission by that index, so this list and the rows must be filled together.
    auto& rows = p.page_info.permission_rows;
    rows.clear();
    const std::string origin = address_origin(p.page_info.address);
    std::vector<SitePermission> kept;
    if (!origin.empty() && p.page_info.identity != PageIdentity::OwnPage) kept = site_permissions_for(p, origin);
    int32_t row = 0;
    for (const SitePermission& k : kept) {
        if (row == pi::kPermissionRows) break;
        rows.push_back(k.permission);
        std::string title = permission_title(k.permission);
        if (k.decision == SiteDecision::Ask && k.refusals > 0)
            title += "（已拒绝 " + std::to_string(k.refusals) + " 次）";
        say(p, pi::row_permission(row), title);
        // Allow is 0 and Deny is 1, the same numbers on_page_info_permission_chosen receives; a
        // permission still to be asked leaves the box with no choice.
        p.ui.set_int(pic(p, pi::row_answer(row)), Prop::SelectedItem,
                     k.decision == SiteDecision::Allow ? 0 : k.decision == SiteDecision::Deny ? 1 : -1);
        for (uint32_t c : {pi::row_permission(row), pi::row_answer(row), pi::row_reset(row)})
            p.ui.set_int(pic(p, c), Prop::Visible, 1);
        ++row;
    }
    // Rows left over from a longer list are hidden, or they would show permissions that
    // permission_rows no longer holds.
    for (int32_t r = row; r < pi::kPermissionRows; ++r)
        for (uint32_t c : {pi::row_permission(r), pi::row_answer(r), pi::row_reset(r)})
            p.ui.set_int(pic(p, c), Prop::Visible, 0);
    // Cannot wrap below zero, since each entry in rows came from one in kept. It counts what did
    // not fit: two permissions beyond the last row give 2.
    const size_t more = kept.size() - rows.size();
    say(p, pi::标签_无权限,
        kept.empty() ? "没有为此网站保存的权限。"
        : more > 0   ? "另有 " + std::to_string(more) + " 项，见设置中的“网站权限”。"
                     : "");
}

// Where the mark is: under the address box's left end.
void place_near_mark(Program& p) {
    const ControlRef box = p.main(main_form::地址编辑框);
    // The box's position is relative to the main window, so the two are added: a window at 100
    // with the box at 40 puts page info at 140.
    const int32_t left = p.ui.get_int(p.main_window, Prop::Left) + p.ui.get_int(box, Prop::Left);
    const int32_t top = p.ui.get_int(p.main_window, Prop::Top) + p.ui.get_int(box, Prop::Top) +
                        p.ui.get_int(box, Prop::Height) + 6;
    p.ui.set_int(p.page_info_window, Prop::Left, left);
    p.ui.set_int(p.page_info_window, Prop::Top, top);
}

}  // namespace

std::string certificate_day(int64_t seconds) {
    if (seconds == 0) return {};
    // Days to a civil date (proleptic Gregorian), so every platform writes the same day.
    int64_t days = seconds / 86400;
    // Division rounds towards zero, so a moment before 1970 needs one day less: -1 second gives
    // day 0 with remainder -1, which becomes day -1, 1969-12-31.
    if (seconds % 86400 < 0) --days;
    // Counts from 0000-03-01 instead of 1970-01-01. With years starting in March the leap day
    // comes last, and the month arithmetic below needs no leap year case.
    days += 719468;
    // An era is 400 years, always 146097 days. Day 31 after 1970-01-01 becomes 719499, which is
    // era 4 and day 135111 within it; that gives yoe 369, doy 337, mp 11 and so 1970-02-01.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 369 + 1600 + 1 = 1970 in the example.
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    auto two = [](int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    return std::to_string(year) + "-" + two(month) + "-" + two(day);
}

std::string certificate_problems_text(int32_t problems) {
    static const struct {
        int32_t bit;
        const char* text;
    } kinds[] = {
        {CertificateProblem::UnknownIssuer, "颁发者不受信任"},
        {CertificateProblem::WrongHost, "证书不是颁发给此网站的"},
        {CertificateProblem::NotYetValid, "证书尚未生效"},
        {CertificateProblem::Expired, "证书已过期"},
        {CertificateProblem::Revoked, "证书已被吊销"},
        {CertificateProblem::Insecure, "证书的签名方式不安全"},
        {CertificateProblem::Other, "证书有其他问题"},
    };
    std::string out;
    // Several bits can be set at once, and the reasons come in the table's order: WrongHost with
    // Expired gives "证书不是颁发给此网站的、证书已过期". A bit the table lacks adds no text.
    for (const auto& k : kinds) {
        if (!(problems & k.bit)) continue;
        if (!out.empty()) out += "、";
        out += k.text;
    }
    return out;
}

void on_identity_clicked(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return;
    const TabRecord& tab = p.tabs().at(p.current_tab);
    if (tab.identity == PageIdentity::None) return;
    // Must be in place before on_page_info_created runs, as each section reads it. The row list
    // starts empty and is filled by show_permissions.
    p.page_info = {tab.browser, tab.page_address, tab.identity, tab.connection, {}};
    if (window_open(p)) {
        on_page_info_created(p);
        p.ui.set_int(p.page_info_window, Prop::WindowState, 0);
        p.ui.bring_forward(p.page_info_window);
        return;
    }
    p.page_info_window = p.ui.load_window(page_info_window_form(), p.main_window, false);
}

void page_info_site_changed(Program& p) {
    if (!window_open(p)) return;
    // The connection and certificate don't depend on the site's settings, so they are left alone,
    // and no new count of site data is started.
    show_blocking(p);
    show_permissions(p);
}

void on_page_info_created(Program& p) {
    place_near_mark(p);
    show_connection(p);
    show_certificate(p);
    show_autoplay(p);
    show_blocking(p);
    show_site_data(p);
    show_permissions(p);
}

void on_page_info_permission_chosen(Program& p, uint32_t control, int32_t choice) {
    const auto& rows = p.page_info.permission_rows;
    for (int32_t row = 0; row < int32_t(rows.size()); ++row) {
        // A choice other than 0 or 1, such as the -1 of a row without an answer, stores nothing.
        if (control != pi::row_answer(row) || (choice != 0 && choice != 1)) continue;
        set_site_permission(p, address_origin(p.page_info.address), rows[size_t(row)],
                            choice == 0 ? SiteDecision::Allow : SiteDecision::Deny);
        // This rebuilds the list that rows refers to, so the loop must not go on after it.
        show_permissions(p);
        return;
    }
}

void on_page_info_clicked(Program& p, uint32_t control) {
    const auto& rows = p.page_info.permission_rows;
    for (int32_t row = 0; row < int32_t(rows.size()); ++row) {
        if (control != pi::row_reset(row)) continue;
        // Forgotten: the site is asked again next time.
        set_site_permission(p, address_origin(p.page_info.address), rows[size_t(row)], SiteDecision::Ask);
        show_permissions(p);
        return;
    }
}

void on_page_info_autoplay_chosen(Program& p, int32_t choice) {
    const std::string host = host_of_subject(p);
    if (host.empty() || choice < Autoplay::Allow || choice > Autoplay::Never) return;
    // Choosing the stored value again would otherwise announce a reload that changes nothing.
    if (choice == stored_autoplay(p, host)) return;
    store_autoplay(p, host, choice);
    // The engine takes a site's policies as a page loads.
    say(p, pi::标签_自动播放说明, "重新载入网页后生效");
}

void on_page_info_blocking_clicked(Program& p) {
    const std::string host = host_of_subject(p);
    if (host.empty() || !blocking_switched_on(p)) return;
    store_blocking_off_for_site(p, host, !blocking_off_for_site(p, host));
    // Has to come before the notice, because it writes the same label. A later
    // refresh_page_info_blocking replaces the notice with the current state.
    show_blocking(p);
    // The engine's filters are chosen as a page loads.
    say(p, pi::标签_拦截情况, "重新载入网页后生效");
}

void on_page_info_clear_data_clicked(Program& p) {
    const std::string host = host_of_subject(p);
    if (host.empty()) return;
    // Stays disabled while the data is being cleared, so a second click can't start it again; a
    // count arriving in on_site_data_counted can enable it.
    p.ui.set_int(pic(p, pi::按钮_清除数据), Prop::Enabled, 0);
    say(p, pi::标签_数据情况, "正在清除…");
    p.ui.clear_site_data(host);
}

void on_page_info_close_clicked(Program& p) { p.ui.destroy(p.page_info_window); }

void refresh_page_info_blocking(Program& p) {
    if (window_open(p)) show_blocking(p);
}

void on_site_data_counted(Program& p, const std::string& host, bool cookies, bool other) {
    // Counts arrive later, when the window may be closed or filled for another site. An answer for
    // a.example must not be written under b.example.
    if (!window_open(p) || host != host_of_subject(p)) return;
    const char* text = cookies && other ? "已保存 Cookie 和其他网站数据"
                       : cookies        ? "已保存 Cookie"
                       : other          ? "已保存网站数据"
                                        : "没有保存的 Cookie 或网站数据";
    say(p, pi::标签_数据情况, text);
    p.ui.set_int(pic(p, pi::按钮_清除数据), Prop::Enabled, cookies || other ? 1 : 0);
}

}  // namespace tavrel
