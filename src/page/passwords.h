// Saved logins: a page's login form sent is offered to the desktop's
// keyring through the question bar (保存 / 不保存 / 此网站永不), and a
// later visit's form is filled from it. The password never reaches the
// core: the backend holds it between the page and the keyring.
//
// The rules:
// - Nothing is offered or filled where no keyring answers; the user hears
//   so once.
// - "此网站永不" is kept as the site's "passwords" rule (deny) in the site
//   permissions file; such a site is never offered again, but what the
//   keyring already keeps for it is still filled.
// - A page whose connection is not secure is offered with a warning in the
//   question and never filled: anyone on the way could read the password.
// - The offer outlives the load its form started (the page after logging
//   in) and goes with the next one, or with its tab.
#pragma once

#include <cstdint>
#include <string>

#include "base/permission_records.h"

namespace tavrel {

struct Program;

// The site permission that keeps "never for this site", and the bar's
// question name for an offer.
inline constexpr const char* kPasswordsPermission = "passwords";
inline constexpr const char* kLoginOfferQuestion = "login-offer";

bool is_login_offer(const PermissionQuestion& q);
// The bar's text for an offer of user's login on origin.
std::string login_offer_text(const std::string& origin, const std::string& user, bool secure);

void on_login_submitted(Program& p, uint64_t offer, bool secure);
void on_login_form_seen(Program& p, const std::string& origin, bool secure, bool kept);
void on_login_store_news(Program& p, int32_t what);

// The settings dialog's rows: the spelling switch and the saved logins.
inline constexpr const char* kSpellCheckKey = "kst\\spellcheck\\";
void apply_spell_checking(Program& p);
void passwords_dialog_opened(Program& p);
void on_spell_choice_selected(Program& p);
// -1 the one before, 1 the next one.
void on_saved_login_step(Program& p, int32_t step);
void on_saved_login_delete(Program& p);
void on_saved_login_reveal(Program& p);

}  // namespace tavrel
