/*
 * Keeps per-site choices for autoplay and request blocking, hands them to the engine, and decides
 * whether a page's notification is shown. When a page's policies are asked for,
 * on_page_policies_asked looks up its host and sets both on the sending view, while
 * store_blocking_switch also reaches the open tabs at once. The choices live in the registry,
 * except that a private instance keeps autoplay in p.private_site_settings. Notifications follow
 * the site permission rules, looked up by the origin that address_origin builds.
 */
#include "page/site_policies.h"

#include "base/program.h"
#include "page/site_permissions.h"
#include "page/zoom.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

constexpr const char* kAutoplayKeyRoot = "kst\\autoplay\\";
// The switch is the root key itself; a host's exception lives below it.
constexpr const char* kBlockingKey = "kst\\blocking\\";

// The scheme of an address that has a host, lower case.
std::string scheme_of(const std::string& address) {
    // Needs an address that has a host: without "://" the whole text would come back.
    std::string scheme = address.substr(0, address.find("://"));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return scheme;
}

}  // namespace

// Gives the host, with the port when it is not the scheme's own: https on port 8443 gives
// "host:8443", https on 443 just the host. A port that cannot be read falls back to the host.
std::string address_site(const std::string& address) {
    const std::string host = address_host(address);
    if (host.empty()) return {};
    // Relies on address_host having given nothing for an address without "://".
    const size_t start = address.find("://") + 3;
    size_t end = address.find_first_of("/?#", start);
    if (end == std::string::npos) end = address.size();
    std::string authority = address.substr(start, end - start);
    // What stands before the last @ is a user name and perhaps a password. It goes first, because
    // a colon in it would be taken for the port's.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // After an IPv6 literal's bracket, or after the only colon of a name.
    const size_t host_end = authority[0] == '[' ? authority.find(']') + 1 : authority.find(':');
    // A missing bracket makes npos + 1, which is 0, and the character there is the opening bracket
    // and no colon, so that case also ends with the bare host.
    if (host_end == std::string::npos || host_end >= authority.size() || authority[host_end] != ':') return host;
    const std::string port = authority.substr(host_end + 1);
    if (port.empty() || port.size() > 5) return host;
    for (char c : port)
        if (c < '0' || c > '9') return host;
    const std::string scheme = scheme_of(address);
    const bool own_port = (port == "80" && (scheme == "http" || scheme == "ws")) ||
                          (port == "443" && (scheme == "https" || scheme == "wss"));
    return own_port ? host : host + ":" + port;
}

std::string address_origin(const std::string& address) {
    const std::string site = address_site(address);
    if (site.empty()) return {};
    return scheme_of(address) + "://" + site;
}

int32_t stored_autoplay(Program& p, const std::string& host) {
    const std::string key = host_key(kAutoplayKeyRoot, host);
    if (key.empty()) return Autoplay::WithoutSound;
    // For an unknown host the map lookup adds an empty text, which reads as the default below,
    // like a missing registry value.
    const std::string text = p.ui.private_browsing() ? p.private_site_settings[key]
                                                     : p.ui.read_registry_text(RegistryRoot::CurrentUser, key, "");
    if (text == "0") return Autoplay::Allow;
    if (text == "2") return Autoplay::Never;
    return Autoplay::WithoutSound;
}

void store_autoplay(Program& p, const std::string& host, int32_t policy) {
    const std::string key = host_key(kAutoplayKeyRoot, host);
    if (key.empty()) return;
    // The default is kept as nothing: the site is back to how every site starts.
    const char* text = policy == Autoplay::Allow ? "0" : policy == Autoplay::Never ? "2" : "";
    if (p.ui.private_browsing()) p.private_site_settings[key] = text;
    else p.ui.write_registry_value(RegistryRoot::CurrentUser, key, text);
}

bool blocking_switched_on(Program& p) {
    // Whatever is not "0" counts as on, so blocking is on until the user switches it off.
    return p.ui.read_registry_text(RegistryRoot::CurrentUser, kBlockingKey, "") != "0";
}

void store_blocking_switch(Program& p, bool on) {
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kBlockingKey, on ? "1" : "0");
    // At once for every open page: its next request is filtered, or not.
    if (!p.tab_table) return;
    for (int32_t i = 1; i <= p.tabs().count(); ++i) {
        const TabRecord& tab = p.tabs().at(i);
        // The site's own exception outweighs the switch, so turning it on leaves such a tab
        // unfiltered.
        p.ui.set_page_blocking(tab.browser, on && !blocking_off_for_site(p, address_host(tab.page_address)));
    }
}

bool blocking_off_for_site(Program& p, const std::string& host) {
    const std::string key = host_key(kBlockingKey, host);
    return !key.empty() && p.ui.read_registry_text(RegistryRoot::CurrentUser, key, "") == "0";
}

// Stores the choice without telling open pages. It takes hold when a page's policies are next
// asked for or the switch is stored.
void store_blocking_off_for_site(Program& p, const std::string& host, bool off) {
    const std::string key = host_key(kBlockingKey, host);
    if (key.empty()) return;
    p.ui.write_registry_value(RegistryRoot::CurrentUser, key, off ? "0" : "");
}

void on_page_policies_asked(Program& p, const std::string& address) {
    const std::string host = address_host(address);
    p.ui.set_page_autoplay(p.ui.event_sender(), stored_autoplay(p, host));
    p.ui.set_page_blocking(p.ui.event_sender(), blocking_switched_on(p) && !blocking_off_for_site(p, host));
}

bool site_may_notify(Program& p, const std::string& address) {
    // Nothing is allowed until the user has said so for the site.
    const std::string origin = address_origin(address);
    // An undecided site gives 0 and counts as no; the user is not asked from here.
    return !origin.empty() && permission_state(p, origin, permission_names::kNotifications) == 1;
}

void on_notification_asked(Program& p, uint64_t id, const std::string& address) {
    const std::string site = address_site(address);
    if (!site.empty() && site_may_notify(p, address)) {
        p.ui.show_notification(id, site);
    } else {
        p.ui.drop_notification(id);
    }
}

void on_notification_clicked(Program& p) {
    // The tab may have closed since the notification appeared, and the click then does nothing.
    const int32_t n = event_tab_index(p);
    if (!p.tab_table || !p.tabs().has(n)) return;
    if (p.ui.get_int(p.main_window, Prop::WindowState) == 2) p.ui.set_int(p.main_window, Prop::WindowState, 0);
    if (n != p.current_tab) select_tab(p, n);
    p.ui.bring_forward(p.main_window);
}

}  // namespace tavrel
