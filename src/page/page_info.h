// The page info window, opened from the address box's identity mark: the
// site, whether its connection is private and why not, its certificate, and
// what the site may do (autoplay, its cookies and data, its permissions).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tavrel {

struct Program;

// The day a moment falls on, UTC, as "2027-01-02" ("" for 0).
std::string certificate_day(int64_t seconds);
// Why a certificate is not trusted, from its CertificateProblem bits, in
// words ("" for none).
std::string certificate_problems_text(int32_t problems);

// A click on the identity mark: the page info of the tab on show (none for
// a tab whose page has nothing to tell).
void on_identity_clicked(Program& p);
void on_page_info_created(Program& p);
// What a site may do was changed elsewhere (the settings dialog, the bar):
// the open page info shows it.
void page_info_site_changed(Program& p);
void on_page_info_autoplay_chosen(Program& p, int32_t choice);
// 在此网站停用 / 恢复拦截: the site's exception from content blocking.
void on_page_info_blocking_clicked(Program& p);
void on_page_info_clear_data_clicked(Program& p);
void on_page_info_close_clicked(Program& p);
// The page's count of blocked requests changed: an open page info shows it.
void refresh_page_info_blocking(Program& p);
// A row of the site's permissions: its answer chosen (0 allow, 1 deny), or
// its 重置 clicked, which forgets it.
void on_page_info_permission_chosen(Program& p, uint32_t control, int32_t choice);
void on_page_info_clicked(Program& p, uint32_t control);
// What count_site_data found for a host.
void on_site_data_counted(Program& p, const std::string& host, bool cookies, bool other);

}  // namespace tavrel
