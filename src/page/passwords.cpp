/*
 * Takes login events from pages to the question bar or the keyring, and runs the saved-login row
 * and spelling switch of the settings dialog. A submitted form is refused at once or becomes a
 * question carrying its offer number; a form seen later is filled if it passes the checks. The
 * dialog row is a position, p.logins.shown, in p.logins.listed. The list arrives through
 * on_login_store_news after passwords_dialog_opened asks for it, and show_saved_login_row runs
 * after each change to either.
 */
#include "page/passwords.h"

#include <algorithm>
#include <utility>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/site_permissions.h"
#include "page/status_window.h"

namespace tavrel {

namespace {

namespace s = settings_form;

// How much of the site and the user name the bar and the dialog show (GBK bytes).
constexpr int32_t kSiteBytes = 40;
constexpr int32_t kUserBytes = 32;

bool is_tab_view(Program& p, ControlRef view) {
    // An empty reference is turned away first, as it would equal the browser of a tab that has
    // none.
    if (!p.tab_table || view == ControlRef{}) return false;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == view) return true;
    return false;
}

// Direction controls in a site or user name could reorder the text around it. They go before the
// cut, so the limit counts only what remains.
std::string shown(const std::string& text, int32_t bytes) { return cut_page_text(without_bidi_controls(text), bytes); }

std::string site_of(const std::string& origin) {
    const size_t sep = origin.find("://");
    return shown(sep == std::string::npos ? origin : origin.substr(sep + 3), kSiteBytes);
}

// True when a keyring answers; where none does the user hears it once.
bool keyring_answers(Program& p) {
    // Only state 1 counts as answering. The flag is set only when the notice can be shown, so
    // without a status window the user is told on a later call.
    const int32_t state = p.ui.login_store_state();
    if (state == 0 && !p.logins.told_no_keyring && p.ui.window_exists(p.status_window)) {
        p.logins.told_no_keyring = true;
        show_status_notice(p, "未找到密钥环服务，浏览器不会保存密码");
    }
    return state == 1;
}

bool dialog_open(Program& p) { return p.settings_window.window != 0 && p.ui.window_exists(p.settings_window); }

void show_saved_login_row(Program& p) {
    if (!dialog_open(p)) return;
    LoginBook& book = p.logins;
    std::string text;
    const int32_t count = int32_t(book.listed.size());
    const int32_t state = p.ui.login_store_state();
    if (state == 0) text = "未找到密钥环服务，不会保存密码";
    else if (state == 2) text = "密码由系统的网页控件保存";
    else if (!book.list_read) text = "正在读取密钥环…";
    else if (count == 0) text = "没有已保存的密码";
    else {
        // Callers may leave the position out of range, and it is brought back here; count is at
        // least 1, so the bounds are in order. Deleting the last of three leaves position 2 with
        // count 2, which becomes 1 and shows "(2/2)".
        book.shown = std::clamp(book.shown, 0, count - 1);
        const auto& login = book.listed[size_t(book.shown)];
        text = site_of(login.origin) + "  " + shown(login.user.empty() ? "(无用户名)" : login.user, kUserBytes) +
               "  (" + number_to_text(book.shown + 1) + "/" + number_to_text(count) + ")";
    }
    p.ui.set_text(p.settings(s::标签_已保存密码), Prop::Caption, text);
    const bool any = book.list_read && count > 0;
    p.ui.set_int(p.settings(s::按钮_上一个密码), Prop::Enabled, any && book.shown > 0 ? 1 : 0);
    p.ui.set_int(p.settings(s::按钮_下一个密码), Prop::Enabled, any && book.shown + 1 < count ? 1 : 0);
    p.ui.set_int(p.settings(s::按钮_删除密码), Prop::Enabled, any ? 1 : 0);
    p.ui.set_int(p.settings(s::按钮_显示密码), Prop::Enabled, any ? 1 : 0);
}

// The pointer leads into the list itself and holds only until the list changes.
const Platform::SavedLogin* shown_login(Program& p) {
    const LoginBook& book = p.logins;
    if (!book.list_read || book.shown < 0 || book.shown >= int32_t(book.listed.size())) return nullptr;
    return &book.listed[size_t(book.shown)];
}

}  // namespace

bool is_login_offer(const PermissionQuestion& q) { return q.permission == kLoginOfferQuestion; }

std::string login_offer_text(const std::string& origin, const std::string& user, bool secure) {
    std::string text = "是否保存 " + site_of(origin) + " 的密码";
    if (!user.empty()) text += "（" + shown(user, kUserBytes) + "）";
    text += "？";
    // Said before the user decides: the password crossed the network in the clear.
    if (!secure) text = "此网页的连接不安全。" + text;
    return text;
}

void on_login_submitted(Program& p, uint64_t offer, bool secure) {
    const ControlRef view = p.ui.event_sender();
    const Platform::LoginOffer login = p.ui.login_offer(offer);
    if (login.origin.empty()) return;
    // The view is checked before the keyring, so a view that is no tab can't bring up the keyring
    // notice. A negative permission state is the site's stored refusal.
    if (!is_tab_view(p, view) || !keyring_answers(p) ||
        permission_state(p, login.origin, kPasswordsPermission) < 0) {
        p.ui.answer_login_offer(offer, false);
        return;
    }
    PermissionQuestion q;
    q.view = view;
    q.origin = login.origin;
    q.permission = kLoginOfferQuestion;
    // The question has no fields of its own for a login: program carries the user name and address
    // marks an insecure page, the two things login_offer_text needs besides the origin.
    q.program = login.user;
    q.address = secure ? "" : "insecure";
    q.requests = {offer};
    q.outlives_commits = 1;
    ask_in_bar(p, std::move(q));
}

void on_login_form_seen(Program& p, const std::string& origin, bool secure, bool kept) {
    const ControlRef view = p.ui.event_sender();
    // kept is tested last, so a missing keyring is announced even where no login is kept for the
    // site.
    if (origin.empty() || !is_tab_view(p, view) || !keyring_answers(p) || !kept) return;
    if (!secure) {
        // Filled in the clear, the password would be anyone's on the way.
        if (view == p.tabs().at(p.current_tab).browser)
            show_status_notice(p, "此网页的连接不安全，未填入已保存的密码");
        return;
    }
    p.ui.fill_saved_login(view, origin);
}

void on_login_store_news(Program& p, int32_t what) {
    if (what == 1) {
        // The whole list is replaced and may be shorter than before; the row then corrects its
        // position.
        p.logins.listed = p.ui.saved_logins();
        p.logins.list_read = true;
        show_saved_login_row(p);
    } else if (what == 0) {
        if (p.ui.window_exists(p.status_window)) show_status_notice(p, "密钥环未能保存密码，密码没有保存");
    } else {
        keyring_answers(p);
        show_saved_login_row(p);
    }
}

void apply_spell_checking(Program& p) {
    p.ui.set_spell_checking(p.ui.read_registry_text(RegistryRoot::CurrentUser, kSpellCheckKey, "1") != "0");
}

void passwords_dialog_opened(Program& p) {
    const bool spelling = p.ui.read_registry_text(RegistryRoot::CurrentUser, kSpellCheckKey, "1") != "0";
    p.ui.set_int(p.settings(s::组合框_拼写检查), Prop::SelectedItem, spelling ? 0 : 1);
    p.logins.shown = 0;
    // The old list stays in memory but is not shown or used until a new one has arrived.
    p.logins.list_read = false;
    show_saved_login_row(p);
    const int32_t state = p.ui.login_store_state();
    // State -1 is asked too, as it is neither of the two states the row reports as having no list.
    if (state == 1 || state == -1) p.ui.list_saved_logins();
}

void on_spell_choice_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框_拼写检查), Prop::SelectedItem);
    // Only item 1 turns checking off; any other index, no selection included, stores "1".
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kSpellCheckKey, index == 1 ? "0" : "1");
    apply_spell_checking(p);
}

void on_saved_login_step(Program& p, int32_t step) {
    // No bounds check is needed here: a step back from 0 gives -1, which the row's clamp returns
    // to 0.
    p.logins.shown += step;
    show_saved_login_row(p);
}

void on_saved_login_delete(Program& p) {
    const Platform::SavedLogin* login = shown_login(p);
    if (!login) return;
    // A copy, because login points into the list that the erase below shifts.
    const Platform::SavedLogin gone = *login;
    p.ui.remove_saved_login(gone);
    // The keyring's own list follows; until then the row shows the rest.
    std::erase(p.logins.listed, gone);
    show_saved_login_row(p);
}

void on_saved_login_reveal(Program& p) {
    if (const Platform::SavedLogin* login = shown_login(p)) p.ui.reveal_saved_password(*login);
}

}  // namespace tavrel
