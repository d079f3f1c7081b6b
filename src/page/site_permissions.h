// What a page may do beyond showing itself: the permissions it asks for
// (location, notifications, camera, ...) and the links it would hand to a
// program of the desktop (mailto:, ssh:, ...). The user decides, per site,
// in the question bar above the page; the answers are kept in the site
// permissions file (Platform::read_site_permissions), which is read again
// before every decision and change, so running windows agree.
//
// The rules:
// - Allowed or denied for the site: answered at once, nobody asked.
// - Refused three times: denied until the user changes it.
// - Otherwise the tab's bar asks (one bar per tab, following the tab on
//   show); the page waits and keeps working. Repeats of a waiting question
//   join it: a page asking a hundred times gets one bar and one answer.
// - 允许 keeps "allow"; 拒绝 counts a refusal and holds for the page until
//   its next load; closing the bar or leaving the page is no answer (the
//   page is told no, nothing is kept).
// - A link to a program: nothing without a user gesture, and at most one
//   question (or, allowed, one launch) per gesture; the rest of a burst is
//   dropped and counted in the status strip. 打开链接 opens it once,
//   始终允许 keeps "allow" for the site and that scheme.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/permission_records.h"
#include "platform/common/site_permissions_format.h"

namespace tavrel {

struct Program;

// --- the store, for the page info and the settings dialog -------------------------
// Every rule kept for the origin ("scheme://host[:port]").
std::vector<SitePermission> site_permissions_for(Program& p, const std::string& origin);
// What a kept permission lets the site do, in a word or two ("位置").
std::string permission_title(const std::string& permission);
// Every rule kept, in the file's order.
std::vector<SitePermission> all_site_permissions(Program& p);
// Sets the decision for the origin and permission (refusals start again);
// Ask forgets the rule. False when the file may not be written now (the
// decision then holds for this run).
bool set_site_permission(Program& p, const std::string& origin, const std::string& permission,
                         SiteDecision decision);
// Forgets every rule of the origin: it is asked again.
bool reset_site_permissions(Program& p, const std::string& origin);
// What the page learns from navigator.permissions.query: 1 granted, 0 the
// user would be asked, -1 denied.
int32_t permission_state(Program& p, const std::string& origin, const std::string& permission);

// --- the bar ----------------------------------------------------------------------
// The bar's row height while it shows (0 while hidden): the layout lowers
// the tab strip by it.
int32_t permission_bar_height(const Program& p);
void place_permission_bar(Program& p, int32_t left, int32_t top, int32_t width);
// The question the bar would put for a request.
std::string permission_question_text(const std::string& origin, const std::string& permission,
                                     const std::string& program, const std::string& address);

// A question of the browser's own for the bar (a login offer): it joins the
// page's questions and answers as they do.
void ask_in_bar(Program& p, PermissionQuestion q);

// --- events -----------------------------------------------------------------------
void on_permission_requested(Program& p, uint64_t request, bool gesture, int32_t gesture_number);
void on_permission_queried(Program& p, uint64_t request);
void on_permission_bar_clicked(Program& p, uint32_t control);
// A page committed in the sender's view: its questions go unanswered.
void on_permission_page_committed(Program& p);
// The tab on show changed: the bar shows that tab's question, or goes.
void permission_bar_follow_tab(Program& p);

}  // namespace tavrel
