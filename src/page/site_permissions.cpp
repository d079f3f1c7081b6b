/*
 * Answers what pages ask for, permissions and links to desktop programs, from per-site rules, and
 * queues what the rules leave open as questions for one bar. on_permission_requested reloads the
 * rules and passes the request to ask_link or ask_permission, which answer at once or add to
 * p.permissions.questions. refresh_bar shows the first question of the view on show, and
 * on_permission_bar_clicked turns the button into rules and answers. Rules, questions, per-page
 * records and the bar's view all live in p.permissions. Code that changes rules calls load_rules
 * first, since that replaces them, and code that changes the shown view's questions ends with
 * refresh_bar.
 */
#include "page/site_permissions.h"

#include <algorithm>
#include <utility>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/page_info.h"
#include "page/passwords.h"
#include "page/site_settings_rows.h"
#include "page/status_window.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;
namespace names = permission_names;

// place_permission_bar sets positions and widths but no heights, so the controls, which start up
// to 6 below the row's top, have to fit into this.
constexpr int32_t kBarHeight = 28;
// Refused this often, a site is no longer asked until the user changes it.
constexpr int32_t kRefusalsBeforeDeny = 3;
// Different questions one page may have waiting; more are refused unasked.
constexpr size_t kWaitingPerPage = 4;
// How much of the site and of a link's address the bar shows (GBK bytes).
constexpr int32_t kSiteBytes = 48;
constexpr int32_t kAddressBytes = 40;
constexpr int32_t kProgramBytes = 24;

// refresh_bar shows and hides the bar through this list, so a control left out of it would stay
// behind when the bar goes.
constexpr uint32_t kBarControls[] = {m::标签_权限栏, m::标签_权限问题, m::按钮_权限允许,
                                     m::按钮_权限拒绝, m::按钮_始终允许, m::按钮_关闭权限栏};

// rfind from position 0 can match at the start alone, so it works as a prefix test. What follows
// the prefix is the link's scheme.
bool is_link(const std::string& permission) {
    return permission.rfind(names::kExternalPrefix, 0) == 0;
}

// "camera+microphone" is asked and answered as one, kept as two.
std::vector<std::string> parts_of(const std::string& permission) {
    // Splits at the plus signs: "camera+microphone" gives "camera" and "microphone". A text
    // without a plus comes back as the one element, so the result is not empty even for an empty
    // text.
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t plus = permission.find('+', start);
        out.push_back(permission.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
        if (plus == std::string::npos) return out;
        start = plus + 1;
    }
}

// The pointer leads into the rules vector and is null when nothing is kept. Adding or erasing a
// rule, or load_rules, may leave it dangling, so use it before the next change.
SitePermission* rule_of(Program& p, const std::string& origin, const std::string& permission) {
    for (auto& r : p.permissions.rules)
        if (r.origin == origin && r.permission == permission) return &r;
    return nullptr;
}

// The file is the truth: read again before each decision, so that the
// answers given in another running window count. A file that cannot be read
// leaves this run's answers as they are, and nothing is written over it.
void load_rules(Program& p) {
    PermissionBook& book = p.permissions;
    // A private instance starts knowing no site and keeps its answers in
    // memory: they end with it, and nothing of its sites reaches the file.
    if (p.ui.private_browsing()) return;
    // Parsed into a local vector first, so that a failed read or parse cannot leave book.rules
    // half filled.
    const Platform::FavouritesFile file = p.ui.read_site_permissions();
    std::vector<SitePermission> rules;
    if (!file.ok || site_permissions_from_text(file.text, rules) != SitePermissionsRead::Ok) {
        book.writable = false;
        // The flag is set together with the notice. A failure met while there is no status window
        // is therefore told at a later read, and then once per run.
        if (!book.told_unreadable && p.ui.window_exists(p.status_window)) {
            book.told_unreadable = true;
            show_status_notice(p, "无法读取网站权限文件，本次运行中的选择不会保存");
        }
        return;
    }
    book.writable = true;
    // Replaces whatever was in memory. A change has to be put after this call and saved before the
    // next one, or a successful read drops it.
    book.rules = std::move(rules);
    // A damaged file that was set aside still arrives here as a successful read, so saving goes on
    // as usual and the user just learns where the old copy went.
    if (!file.set_aside.empty() && !book.told_damage && p.ui.window_exists(p.status_window)) {
        book.told_damage = true;
        show_status_notice(p, "网站权限文件已损坏，已另存为 " + file.set_aside + "，网站将重新询问");
    }
}

// A private instance reports success without writing, so its callers treat the change in memory as
// saved. Otherwise false means that the last read failed or that the write did.
bool write_rules(Program& p) {
    if (p.ui.private_browsing()) return true;
    if (!p.permissions.writable) return false;
    return p.ui.write_site_permissions(site_permissions_to_text(p.permissions.rules));
}

// Every change, whoever made it, shows wherever the rules are on show.
bool save_rules(Program& p) {
    const bool saved = write_rules(p);
    // Called even when the write failed, because the rules in memory have changed either way.
    show_kept_permission_row(p);
    // The page info reads the file again: only once it holds the change.
    if (saved) page_info_site_changed(p);
    return saved;
}

// A rule that still says Ask but carries three or more refusals counts as Deny. The bar stores
// Deny itself at the third refusal, so this covers such a rule when it comes from the file.
SiteDecision decision_of_one(Program& p, const std::string& origin, const std::string& permission) {
    const SitePermission* r = rule_of(p, origin, permission);
    if (!r) return SiteDecision::Ask;
    if (r->decision == SiteDecision::Ask && r->refusals >= kRefusalsBeforeDeny) return SiteDecision::Deny;
    return r->decision;
}

// One denied part denies the whole, and Allow needs every part allowed. With "camera" allowed and
// no rule for "microphone", "camera+microphone" gives Ask.
SiteDecision decision_of(Program& p, const std::string& origin, const std::string& permission) {
    bool all_allowed = true;
    for (const auto& part : parts_of(permission)) {
        const SiteDecision d = decision_of_one(p, origin, part);
        if (d == SiteDecision::Deny) return SiteDecision::Deny;
        all_allowed = all_allowed && d == SiteDecision::Allow;
    }
    return all_allowed ? SiteDecision::Allow : SiteDecision::Ask;
}

// Ask without refusals is what a site without a rule has anyway, so it erases the rule instead of
// storing one. Ask with one or two refusals is stored, because the count has to survive.
void put_rule(Program& p, const std::string& origin, const std::string& permission, SiteDecision decision,
              int32_t refusals) {
    auto& rules = p.permissions.rules;
    SitePermission* r = rule_of(p, origin, permission);
    if (decision == SiteDecision::Ask && refusals == 0) {
        // r points into the vector's own storage, so its distance from data() is the index to
        // erase. r must not be used afterwards.
        if (r) rules.erase(rules.begin() + (r - rules.data()));
        return;
    }
    if (!r) {
        rules.push_back({origin, permission, decision, refusals});
        return;
    }
    r->decision = decision;
    r->refusals = refusals;
}

// Gives an empty reference when there is no tab table or the current tab is not in it. Callers
// have to tell that apart from a real view.
ControlRef shown_view(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return {};
    return p.tabs().at(p.current_tab).browser;
}

// Tabs are numbered from 1. The empty reference is turned away first, so it cannot match a tab
// whose browser is empty too.
bool is_tab_view(Program& p, ControlRef view) {
    if (!p.tab_table || view == ControlRef{}) return false;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == view) return true;
    return false;
}

// Finds the view's record or adds one. The reference holds until the pages vector next grows or
// shrinks. The record goes when the view commits a page or loses its tab, and the page's refusals,
// used gesture and count of blocked links go with it.
PageAsking& page_of(Program& p, ControlRef view) {
    auto& pages = p.permissions.pages;
    for (auto& page : pages)
        if (page.view == view) return page;
    PageAsking page;
    page.view = view;
    pages.push_back(std::move(page));
    return pages.back();
}

// The key is the origin, a space and the permission as it was asked. Refusing "camera+microphone"
// therefore does not match a later request for "camera" alone on the same page.
bool refused_on_page(const PageAsking& page, const std::string& key) {
    return std::find(page.refused.begin(), page.refused.end(), key) != page.refused.end();
}

// Gives one answer to all the requests that joined the question. It leaves the list alone: the
// caller removes the question, or its requests would be answered again later.
void answer_all(Program& p, const PermissionQuestion& q, bool allow) {
    if (is_login_offer(q)) {
        for (uint64_t id : q.requests) p.ui.answer_login_offer(id, allow);
        return;
    }
    for (uint64_t id : q.requests) p.ui.answer_permission(id, allow);
}

std::string without_scheme(const std::string& origin) {
    const size_t sep = origin.find("://");
    return sep == std::string::npos ? origin : origin.substr(sep + 3);
}

// The direction controls go before the cut, so that text from the page cannot reorder the sentence
// around it and the bytes are spent on what is visible.
std::string shown_part(const std::string& text, int32_t bytes) {
    return cut_page_text(without_bidi_controls(text), bytes);
}

// Looks for the exact name, which is why the pair has a row of its own. Links do not come this
// way, as permission_question_text words them itself, and an unknown name gets the general
// sentence.
const char* wish_of(const std::string& permission) {
    struct Row {
        const char* name;
        const char* text;
    };
    static const Row rows[] = {
        {names::kGeolocation, "想要获取您的位置"},
        {names::kNotifications, "想要向您发送通知"},
        {names::kCamera, "想要使用您的摄像头"},
        {names::kMicrophone, "想要使用您的麦克风"},
        {"camera+microphone", "想要使用您的摄像头和麦克风"},
        {names::kScreen, "想要共享您的屏幕"},
        {names::kPointerLock, "想要隐藏并锁定您的鼠标指针"},
        {names::kClipboard, "想要读取您的剪贴板"},
        {names::kMediaKeys, "想要播放受版权保护的内容"},
        {names::kPersistentStorage, "想要在本机长期保存数据"},
        {names::kDeviceList, "想要查看您的摄像头和麦克风列表"},
        {names::kSiteData, "想要在其他网站上使用它的 Cookie 和数据"},
    };
    for (const Row& r : rows)
        if (permission == r.name) return r.text;
    return "想要获得一项权限";
}

// The bar shows the first question of the tab on show, or goes.
void refresh_bar(Program& p) {
    if (!p.ui.window_exists(p.main_window)) return;
    PermissionBook& book = p.permissions;
    const ControlRef view = shown_view(p);
    const PermissionQuestion* q = nullptr;
    for (const auto& each : book.questions)
        if (view != ControlRef{} && each.view == view) {
            q = &each;
            break;
        }
    // Read before bar_view changes below: the layout has to run when the row appears or goes, not
    // at each refresh.
    const bool was_shown = book.bar_view != ControlRef{};
    if (!q) {
        // Cleared before rows_changed runs, because permission_bar_height derives the row's height
        // from it and would otherwise still report 28.
        book.bar_view = {};
        if (was_shown) {
            for (uint32_t id : kBarControls) p.ui.set_int(p.main(id), Prop::Visible, 0);
            if (p.rows_changed) p.rows_changed(p);
        }
        return;
    }
    const bool link = is_link(q->permission);
    const bool login = is_login_offer(*q);
    book.bar_view = q->view;
    p.ui.set_text(p.main(m::标签_权限问题), Prop::Caption,
                  login ? login_offer_text(q->origin, q->program, q->address.empty())
                        : permission_question_text(q->origin, q->permission, q->program, q->address));
    p.ui.set_text(p.main(m::按钮_权限允许), Prop::Caption, login ? "保存" : link ? "打开链接" : "允许");
    p.ui.set_text(p.main(m::按钮_权限拒绝), Prop::Caption, login ? "不保存" : link ? "取消" : "拒绝");
    if (login || link) p.ui.set_text(p.main(m::按钮_始终允许), Prop::Caption, login ? "此网站永不" : "始终允许");
    // A lasting answer is kept against an origin, so without one the button stays away. Other
    // permissions do not need it, since a plain 允许 is already kept for them.
    const bool offers_always = (link || login) && !q->origin.empty();
    // Compared before the loop below sets the new state, or the change would go unnoticed and the
    // buttons would keep their old places.
    const bool buttons_change = p.ui.get_int(p.main(m::按钮_始终允许), Prop::Visible) != (offers_always ? 1 : 0);
    for (uint32_t id : kBarControls) {
        const bool visible = id != m::按钮_始终允许 || offers_always;
        p.ui.set_int(p.main(id), Prop::Visible, visible ? 1 : 0);
    }
    // A new row, or other buttons in it: the window is laid out again.
    if ((!was_shown || buttons_change) && p.rows_changed) p.rows_changed(p);
}

// Questions whose answer the store now gives (the user answered the same
// question in another tab) are answered without asking.
void settle_questions(Program& p) {
    auto& qs = p.permissions.questions;
    for (size_t i = 0; i < qs.size();) {
        // Links and login offers stay whatever the rules say: each belongs to one click or one
        // login and waits for its own answer.
        const SiteDecision d = is_link(qs[i].permission) || is_login_offer(qs[i]) ? SiteDecision::Ask
                                                         : decision_of(p, qs[i].origin, qs[i].permission);
        if (d == SiteDecision::Ask) {
            ++i;
            continue;
        }
        // Taken out before it is answered, so its requests are answered once. i stays put, because
        // the next question moves into this place.
        const PermissionQuestion q = std::move(qs[i]);
        qs.erase(qs.begin() + ptrdiff_t(i));
        answer_all(p, q, d == SiteDecision::Allow);
    }
}

// The count is kept on the page's record, so it starts again with the next page, and it goes up
// even when there is no status window to show it.
void tell_links_blocked(Program& p, PageAsking& page) {
    ++page.links_blocked;
    if (!p.ui.window_exists(p.status_window)) return;
    show_status_notice(p, "已阻止此网页打开外部程序 " + number_to_text(page.links_blocked) + " 次");
}

// Drops the questions of views that no longer belong to a tab.
void forget_gone_views(Program& p) {
    // Runs when the bar follows a tab change. The requests of a closed tab still need an answer,
    // and that is no.
    auto& qs = p.permissions.questions;
    for (size_t i = 0; i < qs.size();) {
        if (is_tab_view(p, qs[i].view)) {
            ++i;
            continue;
        }
        const PermissionQuestion q = std::move(qs[i]);
        qs.erase(qs.begin() + ptrdiff_t(i));
        answer_all(p, q, false);
    }
    auto& pages = p.permissions.pages;
    pages.erase(std::remove_if(pages.begin(), pages.end(),
                               [&](const PageAsking& page) { return !is_tab_view(p, page.view); }),
                pages.end());
}

// Checks go from the gesture to the program to the rule, and what passes them all opens or becomes
// a question. Refusals for want of a gesture or by a rule are counted for the status strip; a link
// without a program gets its own notice.
void ask_link(Program& p, ControlRef view, uint64_t request, const Platform::PermissionAsk& ask, bool gesture,
              int32_t gesture_number) {
    PageAsking& page = page_of(p, view);
    // A page may not start programs by itself, nor many with one click.
    if (!gesture || gesture_number == 0 || gesture_number == page.gesture_used) {
        p.ui.answer_permission(request, false);
        tell_links_blocked(p, page);
        return;
    }
    if (ask.program.empty()) {
        p.ui.answer_permission(request, false);
        if (p.ui.window_exists(p.status_window))
            show_status_notice(p, "没有程序可以打开此链接：" + shown_part(ask.address, kAddressBytes));
        return;
    }
    const SiteDecision d = decision_of(p, ask.origin, ask.permission);
    if (d == SiteDecision::Deny) {
        p.ui.answer_permission(request, false);
        tell_links_blocked(p, page);
        return;
    }
    // Marked here, after the refusals above, so a link that was turned away does not use up the
    // click. If gesture 7 opens or asks about one link, a second link with gesture 7 is blocked at
    // the top.
    page.gesture_used = gesture_number;
    if (d == SiteDecision::Allow) {
        p.ui.answer_permission(request, true);
        return;
    }
    // A new click on a link replaces the link question the tab waits on.
    auto& qs = p.permissions.questions;
    // Each new link question removes the one before it, so a view has at most one and the loop can
    // stop at the first match.
    for (size_t i = 0; i < qs.size(); ++i)
        if (qs[i].view == view && is_link(qs[i].permission)) {
            answer_all(p, qs[i], false);
            qs.erase(qs.begin() + ptrdiff_t(i));
            break;
        }
    qs.push_back({view, ask.origin, ask.permission, ask.address, ask.program, {request}});
}

// Relies on the caller having loaded the rules. The rule is looked at before the page's own
// refusals, so an Allow set meanwhile in the settings counts even on a page where the user
// refused.
void ask_permission(Program& p, ControlRef view, uint64_t request, const Platform::PermissionAsk& ask) {
    const SiteDecision d = decision_of(p, ask.origin, ask.permission);
    if (d != SiteDecision::Ask) {
        p.ui.answer_permission(request, d == SiteDecision::Allow);
        return;
    }
    PageAsking& page = page_of(p, view);
    if (refused_on_page(page, ask.origin + " " + ask.permission)) {
        p.ui.answer_permission(request, false);
        return;
    }
    // The loop looks for a question to join while it counts, so a repeat joins even when four are
    // waiting. Links and login offers of the view count towards the four as well.
    size_t waiting = 0;
    for (auto& q : p.permissions.questions) {
        if (q.view != view) continue;
        if (q.origin == ask.origin && q.permission == ask.permission) {
            q.requests.push_back(request);
            return;
        }
        ++waiting;
    }
    // A fifth different question is refused without being noted, so the page may ask it again once
    // there is room.
    if (waiting >= kWaitingPerPage) {
        p.ui.answer_permission(request, false);
        return;
    }
    p.permissions.questions.push_back({view, ask.origin, ask.permission, {}, {}, {request}});
}

}  // namespace

// --- the store ---------------------------------------------------------------------

// What a kept permission lets the site do, in a word or two.
std::string permission_title(const std::string& permission) {
    // Rules are kept by part, so the pair needs no row here as it does in wish_of. The passwords
    // row is for the rule that 此网站永不 stores.
    static const struct {
        const char* name;
        const char* title;
    } rows[] = {
        {names::kGeolocation, "位置"},
        {names::kNotifications, "通知"},
        {names::kCamera, "摄像头"},
        {names::kMicrophone, "麦克风"},
        {names::kScreen, "共享屏幕"},
        {names::kPointerLock, "锁定鼠标指针"},
        {names::kClipboard, "读取剪贴板"},
        {names::kMediaKeys, "媒体键"},
        {names::kPersistentStorage, "长期保存数据"},
        {names::kDeviceList, "摄像头和麦克风列表"},
        {names::kSiteData, "在其他网站上使用其数据"},
        {kPasswordsPermission, "保存密码"},
    };
    for (const auto& r : rows)
        if (permission == r.name) return r.title;
    const std::string prefix = names::kExternalPrefix;
    if (permission.compare(0, prefix.size(), prefix) == 0)
        return "打开 " + page_text_for_display(permission.substr(prefix.size())) + ": 链接";
    return page_text_for_display(permission);
}

// Returns copies, so the result stays valid when a later load_rules replaces the rules.
std::vector<SitePermission> site_permissions_for(Program& p, const std::string& origin) {
    load_rules(p);
    std::vector<SitePermission> out;
    for (const auto& r : p.permissions.rules)
        if (r.origin == origin) out.push_back(r);
    return out;
}

std::vector<SitePermission> all_site_permissions(Program& p) {
    load_rules(p);
    return p.permissions.rules;
}

bool set_site_permission(Program& p, const std::string& origin, const std::string& permission,
                         SiteDecision decision) {
    // The file holds no rule without both; one would make it unreadable.
    if (origin.empty() || permission.empty()) return false;
    // Loaded first so that the change goes on top of what the file holds now and another window's
    // answers are not overwritten.
    load_rules(p);
    put_rule(p, origin, permission, decision, 0);
    const bool saved = save_rules(p);
    // Runs even when saving failed, since the decision in memory counts. It has to come before
    // refresh_bar, or the bar could show a question that is already decided.
    settle_questions(p);
    refresh_bar(p);
    return saved;
}

// Removing rules decides no waiting question, so nothing is settled here, unlike in
// set_site_permission.
bool reset_site_permissions(Program& p, const std::string& origin) {
    load_rules(p);
    auto& rules = p.permissions.rules;
    rules.erase(std::remove_if(rules.begin(), rules.end(), [&](const SitePermission& r) { return r.origin == origin; }),
                rules.end());
    return save_rules(p);
}

// Looks at the rules alone. A refusal that holds just until the page's next load still gives 0.
int32_t permission_state(Program& p, const std::string& origin, const std::string& permission) {
    load_rules(p);
    switch (decision_of(p, origin, permission)) {
        case SiteDecision::Allow: return 1;
        case SiteDecision::Deny: return -1;
        case SiteDecision::Ask: break;
    }
    return 0;
}

// --- the bar -----------------------------------------------------------------------

int32_t permission_bar_height(const Program& p) { return p.permissions.bar_view != ControlRef{} ? kBarHeight : 0; }

// Works from the right edge. With left 0, width 800, a close button 24 wide and two buttons of 60,
// close sits at 772, 拒绝 at 700 and 允许 at 634. x ends at 628, so the question starts at 8 and is
// 616 wide.
void place_permission_bar(Program& p, int32_t left, int32_t top, int32_t width) {
    if (p.permissions.bar_view == ControlRef{}) return;
    auto place = [&](uint32_t id, int32_t l, int32_t t, int32_t w) {
        p.ui.set_int(p.main(id), Prop::Left, l);
        p.ui.set_int(p.main(id), Prop::Top, t);
        // A width of 0 leaves the control as wide as it is, which is how the buttons are placed.
        if (w > 0) p.ui.set_int(p.main(id), Prop::Width, w);
    };
    auto width_of = [&](uint32_t id) { return p.ui.get_int(p.main(id), Prop::Width); };
    place(m::标签_权限栏, left, top, width);
    // The buttons keep to the right end, the question takes what is left.
    int32_t x = left + width - 4 - width_of(m::按钮_关闭权限栏);
    place(m::按钮_关闭权限栏, x, top + 2, 0);
    x -= 12;
    // Read from the button itself, so refresh_bar must have set its visibility before the layout
    // runs. It is true for login offers as well as links.
    const bool link = p.ui.get_int(p.main(m::按钮_始终允许), Prop::Visible) != 0;
    for (uint32_t id : {m::按钮_始终允许, m::按钮_权限拒绝, m::按钮_权限允许}) {
        if (id == m::按钮_始终允许 && !link) continue;
        x -= width_of(id);
        place(id, x, top + 2, 0);
        x -= 6;
    }
    // At least 1, because place takes 0 or less to mean "keep the width", and in a narrow window
    // the question would then run under the buttons.
    place(m::标签_权限问题, left + 8, top + 6, std::max(x - left - 12, 1));
}

std::string permission_question_text(const std::string& origin, const std::string& permission,
                                     const std::string& program, const std::string& address) {
    const std::string site = origin.empty() ? "此网页" : shown_part(without_scheme(origin), kSiteBytes);
    if (is_link(permission))
        return site + " 想用“" + shown_part(program, kProgramBytes) + "”打开：" +
               shown_part(address, kAddressBytes);
    return site + " " + wish_of(permission);
}

// --- events ------------------------------------------------------------------------

void on_permission_requested(Program& p, uint64_t request, bool gesture, int32_t gesture_number) {
    const ControlRef view = p.ui.event_sender();
    const Platform::PermissionAsk ask = p.ui.permission_request(request);
    // A page without an origin of its own (about:blank, data:) has nobody to
    // allow anything to; its links may still be opened once, on a click.
    if (ask.permission.empty() || !is_tab_view(p, view) || (ask.origin.empty() && !is_link(ask.permission))) {
        // A view that belongs to no tab ends here too: it has no bar in which the user could
        // answer.
        p.ui.answer_permission(request, false);
        return;
    }
    // Loaded once here for both branches, which call decision_of without reading the file
    // themselves.
    load_rules(p);
    if (is_link(ask.permission)) ask_link(p, view, request, ask, gesture, gesture_number);
    else ask_permission(p, view, request, ask);
    refresh_bar(p);
}

void on_permission_queried(Program& p, uint64_t request) {
    const Platform::PermissionAsk ask = p.ui.permission_request(request);
    // Without an origin the answer is denied, in line with on_permission_requested, which refuses
    // such a page's permission requests.
    if (ask.origin.empty() || ask.permission.empty()) {
        p.ui.answer_permission_query(request, -1);
        return;
    }
    p.ui.answer_permission_query(request, permission_state(p, ask.origin, ask.permission));
}

void on_permission_bar_clicked(Program& p, uint32_t control) {
    PermissionBook& book = p.permissions;
    // Takes the first question of the view, the one refresh_bar put on show. New questions go to
    // the end, so the click meets the question the user read.
    auto it = std::find_if(book.questions.begin(), book.questions.end(),
                           [&](const PermissionQuestion& q) { return q.view == book.bar_view; });
    if (book.bar_view == ControlRef{} || it == book.questions.end()) {
        refresh_bar(p);
        return;
    }
    // Taken out before anything else runs: set_site_permission and settle_questions may erase from
    // this list, which would leave the iterator dangling.
    const PermissionQuestion q = std::move(*it);
    book.questions.erase(it);
    if (is_login_offer(q)) {
        // 此网站永不 is kept against the site; every other answer is for this login alone.
        if (control == m::按钮_始终允许) set_site_permission(p, q.origin, kPasswordsPermission, SiteDecision::Deny);
        // Just 允许 means yes, so the close button answers no, as 不保存 and 此网站永不 do.
        answer_all(p, q, control == m::按钮_权限允许);
        refresh_bar(p);
        if (p.tab_table && p.tabs().has(p.current_tab) && q.view == shown_view(p)) p.ui.focus(q.view);
        return;
    }
    const bool link = is_link(q.permission);
    load_rules(p);
    PageAsking& page = page_of(p, q.view);
    // Nothing is kept for a page without an origin of its own.
    const bool keeps = !q.origin.empty();
    if (control == m::按钮_权限允许 || control == m::按钮_始终允许) {
        // A link opened once keeps nothing; every other yes is kept.
        if (keeps && (!link || control == m::按钮_始终允许)) {
            // Stores the refusals as 0, so a yes also wipes out an earlier count.
            for (const auto& part : parts_of(q.permission)) put_rule(p, q.origin, part, SiteDecision::Allow, 0);
            save_rules(p);
        }
        answer_all(p, q, true);
    } else if (control == m::按钮_权限拒绝) {
        // Without an origin the loop has nothing to go through, and the refusal is held by
        // page.refused alone.
        for (const auto& part : keeps ? parts_of(q.permission) : std::vector<std::string>{}) {
            const SitePermission* r = rule_of(p, q.origin, part);
            // The first and second refusals store Ask with 1 and 2, the third stores Deny with 3.
            const int32_t refusals = (r ? r->refusals : 0) + 1;
            put_rule(p, q.origin, part, refusals >= kRefusalsBeforeDeny ? SiteDecision::Deny : SiteDecision::Ask,
                     refusals);
        }
        save_rules(p);
        page.refused.push_back(q.origin + " " + q.permission);
        answer_all(p, q, false);
    } else {
        // Closed unanswered: the page hears no, and is not asked again
        // before its next load, but nothing is kept against the site.
        page.refused.push_back(q.origin + " " + q.permission);
        answer_all(p, q, false);
    }
    // The rules may have changed above. If the user has just allowed the camera, the same site's
    // camera question in another tab is answered yes here.
    settle_questions(p);
    refresh_bar(p);
    if (p.tab_table && p.tabs().has(p.current_tab) && q.view == shown_view(p)) p.ui.focus(q.view);
}

void on_permission_page_committed(Program& p) {
    const ControlRef view = p.ui.event_sender();
    auto& qs = p.permissions.questions;
    bool had = false;
    for (size_t i = 0; i < qs.size();) {
        if (qs[i].view != view) {
            ++i;
            continue;
        }
        // Such a question survives as many commits as its count: at 1, the first commit lowers it
        // to 0 and the next one drops it.
        if (qs[i].outlives_commits > 0) {
            --qs[i].outlives_commits;
            ++i;
            continue;
        }
        const PermissionQuestion q = std::move(qs[i]);
        qs.erase(qs.begin() + ptrdiff_t(i));
        had = true;
        // Leaving is no answer: the page that asked is gone, nothing is kept.
        answer_all(p, q, false);
    }
    auto& pages = p.permissions.pages;
    // The record goes even when a question stays, so the new page starts without refusals, used
    // gesture or count.
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const PageAsking& page) { return page.view == view; }),
                pages.end());
    if (had || p.permissions.bar_view == view) refresh_bar(p);
}

// Reads no rules and does not apply the limit of four, so the caller must settle beforehand
// whether the site may be asked.
void ask_in_bar(Program& p, PermissionQuestion q) {
    // One offer per page: a newer one replaces what still waits.
    auto& qs = p.permissions.questions;
    for (size_t i = 0; i < qs.size(); ++i)
        if (qs[i].view == q.view && qs[i].permission == q.permission) {
            const PermissionQuestion old = std::move(qs[i]);
            qs.erase(qs.begin() + ptrdiff_t(i));
            answer_all(p, old, false);
            break;
        }
    qs.push_back(std::move(q));
    refresh_bar(p);
}

void permission_bar_follow_tab(Program& p) {
    // Goes first, so that questions of closed tabs are answered and gone before the bar picks one.
    forget_gone_views(p);
    refresh_bar(p);
}

}  // namespace tavrel
