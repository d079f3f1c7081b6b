// What a site may do, as the browser keeps it per site: autoplay, desktop
// notifications; and the name a site goes by in what the browser says.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

// The name a site goes by: its host, lower case, and its port when the
// address names one other than its scheme's ("http://User@Ex.COM:8000/x"
// gives "ex.com:8000");
// "" for addresses without a host.
std::string address_site(const std::string& address);

// The origin the site permissions are kept under: "scheme://" and the
// site's name, without the scheme's own port ("https://a.test:443/" gives
// "https://a.test"); "" for addresses without a host.
std::string address_origin(const std::string& address);

// The autoplay policy kept for a host (an Autoplay value): "without sound"
// unless the user chose otherwise in the page info.
int32_t stored_autoplay(Program& p, const std::string& host);
void store_autoplay(Program& p, const std::string& host, int32_t policy);

// Content blocking: on unless the user turned it off everywhere, or for the
// host ("在此网站停用").
bool blocking_switched_on(Program& p);
// Turns it on or off everywhere; every open page's filters follow at once.
void store_blocking_switch(Program& p, bool on);
bool blocking_off_for_site(Program& p, const std::string& host);
void store_blocking_off_for_site(Program& p, const std::string& host, bool off);

// A page in the sender's view is about to load: its view takes the site's
// policies for it.
void on_page_policies_asked(Program& p, const std::string& address);

// Whether the site of the address may show desktop notifications.
bool site_may_notify(Program& p, const std::string& address);

// The sender's page wants to show a desktop notification: shown with its
// site's name when the site may, dropped otherwise.
void on_notification_asked(Program& p, uint64_t id, const std::string& address);

// The user clicked a notification of the sender's page: its window comes
// forward with that tab on show.
void on_notification_clicked(Program& p);

}  // namespace tavrel
