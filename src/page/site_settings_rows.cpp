/*
 * Fills the settings dialog's rows for content blocking, developer tools and the kept site
 * permissions, and stores what the user picks there. The permission pager rests on one shared
 * index, listed_shown, into the rules held in memory. Handlers move that index or change a rule,
 * and show_kept_permission_row brings the index back into range and draws the row from it. Since
 * storing a rule may reorder the list, handlers copy the rule before they change it.
 */
#include "page/site_settings_rows.h"

#include <algorithm>
#include <string>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/dev_tools.h"
#include "page/page_info.h"
#include "page/site_permissions.h"
#include "page/site_policies.h"

namespace tavrel {

namespace {

namespace s = settings_form;

// How much of an origin the row shows (GBK bytes).
constexpr int32_t kOriginBytes = 40;

bool dialog_open(Program& p) { return p.settings_window.window != 0 && p.ui.window_exists(p.settings_window); }

// The pointer goes into the rules vector itself, so it holds only until the rules are next read or
// changed. Null when the list is empty or the index is outside it.
const SitePermission* shown_rule(Program& p) {
    const auto& rules = p.permissions.rules;
    const int32_t n = p.permissions.listed_shown;
    if (n < 0 || n >= int32_t(rules.size())) return nullptr;
    return &rules[size_t(n)];
}

}  // namespace

void show_kept_permission_row(Program& p) {
    if (!dialog_open(p)) return;
    PermissionBook& book = p.permissions;
    const int32_t count = int32_t(book.rules.size());
    // Paging past an end and losing the last rule are both put right here: with 3 rules an index
    // of 3 becomes 2. With none the index is 0, and shown_rule still gives null.
    book.listed_shown = std::clamp(book.listed_shown, 0, std::max(count - 1, 0));
    std::string text = "没有为网站保存的权限";
    int32_t answer = -1;
    if (const SitePermission* r = shown_rule(p)) {
        // Only the origin is cut, so a long one can't push the permission's title or the position
        // out of the text.
        text = cut_page_text(without_bidi_controls(r->origin), kOriginBytes) + "  " + permission_title(r->permission);
        // Refused on its pages but never answered for good: asked again (or,
        // refused often enough, no longer) until the user chooses.
        if (r->decision == SiteDecision::Ask) text += "（已拒绝 " + number_to_text(r->refusals) + " 次）";
        text += "  (" + number_to_text(book.listed_shown + 1) + "/" + number_to_text(count) + ")";
        answer = r->decision == SiteDecision::Allow ? 0 : r->decision == SiteDecision::Deny ? 1 : -1;
    }
    p.ui.set_text(p.settings(s::标签_网站权限项), Prop::Caption, text);
    // Item 0 is allow and 1 is deny, as on_kept_permission_chosen reads them; -1 selects neither,
    // for a rule still at Ask or an empty list.
    p.ui.set_int(p.settings(s::组合框_权限选择), Prop::SelectedItem, answer);
    const bool any = count > 0;
    p.ui.set_int(p.settings(s::组合框_权限选择), Prop::Enabled, any ? 1 : 0);
    p.ui.set_int(p.settings(s::按钮_删除权限), Prop::Enabled, any ? 1 : 0);
    p.ui.set_int(p.settings(s::按钮_上一个权限), Prop::Enabled, any && book.listed_shown > 0 ? 1 : 0);
    p.ui.set_int(p.settings(s::按钮_下一个权限), Prop::Enabled, any && book.listed_shown + 1 < count ? 1 : 0);
}

void site_rows_dialog_opened(Program& p) {
    p.ui.set_int(p.settings(s::组合框_内容拦截), Prop::SelectedItem, blocking_switched_on(p) ? 0 : 1);
    p.ui.set_int(p.settings(s::组合框_开发者工具), Prop::SelectedItem, developer_tools_on(p) ? 0 : 1);
    p.permissions.listed_shown = 0;
    all_site_permissions(p);  // the file as it is now
    show_kept_permission_row(p);
}

// The step is added unchecked; the redraw clamps it to the rules just read.
void on_kept_permission_step(Program& p, int32_t step) {
    all_site_permissions(p);
    p.permissions.listed_shown += step;
    show_kept_permission_row(p);
}

void on_kept_permission_chosen(Program& p) {
    const int32_t choice = p.ui.get_int(p.settings(s::组合框_权限选择), Prop::SelectedItem);
    const SitePermission* r = shown_rule(p);
    if (!r || (choice != 0 && choice != 1)) return;
    // Taken before the store is read again, which may reorder what is on show.
    const SitePermission chosen = *r;
    const SiteDecision decision = choice == 0 ? SiteDecision::Allow : SiteDecision::Deny;
    // A rule at Ask always gets past this, since the choice is either Allow or Deny.
    if (chosen.decision == decision) return;
    set_site_permission(p, chosen.origin, chosen.permission, decision);
    // Still the same rule on show, wherever the file now has it.
    const auto& rules = p.permissions.rules;
    // Origin and permission together identify a rule, as one origin may have several. If it is
    // gone, the index stays and the redraw clamps it.
    const auto at = std::find_if(rules.begin(), rules.end(), [&](const SitePermission& k) {
        return k.origin == chosen.origin && k.permission == chosen.permission;
    });
    if (at != rules.end()) p.permissions.listed_shown = int32_t(at - rules.begin());
    show_kept_permission_row(p);
}

void on_kept_permission_delete(Program& p) {
    const SitePermission* r = shown_rule(p);
    if (!r) return;
    // Copied because the call below changes the rules that r points into.
    const SitePermission gone = *r;
    set_site_permission(p, gone.origin, gone.permission, SiteDecision::Ask);
}

void on_blocking_switch_chosen(Program& p) {
    const int32_t choice = p.ui.get_int(p.settings(s::组合框_内容拦截), Prop::SelectedItem);
    if (choice != 0 && choice != 1) return;
    store_blocking_switch(p, choice == 0);
    page_info_site_changed(p);
}

void on_developer_tools_switch_chosen(Program& p) {
    const int32_t choice = p.ui.get_int(p.settings(s::组合框_开发者工具), Prop::SelectedItem);
    if (choice != 0 && choice != 1) return;
    set_developer_tools_setting(p, choice == 0);
}

}  // namespace tavrel
