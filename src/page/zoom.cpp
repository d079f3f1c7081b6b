/*
 * Steps the zoom of the tab on show through a fixed table and remembers the result per host.
 * change_zoom sets the tab, stores the percentage under a key made from the host, passes it to the
 * other tabs on that host and shows it in the status strip. When a page commits,
 * on_page_committed_zoom looks the host up again and applies what was kept. TabRecord::zoom
 * mirrors the view's zoom, so both are set together in give_zoom.
 */
#include "page/zoom.h"

#include <cstdlib>
#include <iterator>

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "page/status_window.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

constexpr const char* kZoomKeyRoot = "kst\\zoom\\";
// Also the mark by which the timer's tick knows its own text on the strip.
constexpr const char* kZoomNewsPrefix = "缩放 ";
// How long the news of a change stays before it fades.
constexpr int32_t kZoomNewsMs = 1500;
// A DNS name is at most 253 characters; anything longer is not a host.
constexpr size_t kMaxHostBytes = 253;

bool is_step(int32_t percent) {
    for (int32_t s : kZoomSteps)
        if (s == percent) return true;
    return false;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string host_of_view(Program& p, ControlRef view) {
    return address_host(p.ui.get_text(view, Prop::LocationAddress));
}

// An equal value never reaches the view, so tab.zoom must stay in step with what the view really
// has.
void give_zoom(Program& p, TabRecord& tab, int32_t percent) {
    if (tab.zoom == percent) return;
    tab.zoom = percent;
    p.ui.set_zoom(tab.browser, percent);
}

void show_zoom_news(Program& p, int32_t percent) {
    if (!p.ui.window_exists(p.status_window)) return;
    show_status_notice(p, kZoomNewsPrefix + number_to_text(percent) + "%");
    ControlRef timer = p.status(status_form::时钟_缩放提示);
    // Each change shows for the whole time again.
    p.ui.set_int(timer, Prop::TimerPeriod, 0);
    p.ui.set_int(timer, Prop::TimerPeriod, kZoomNewsMs);
}

}  // namespace

// Relies on kZoomSteps being in ascending order. The percentage needn't be a step itself: the
// nearest one beyond it is taken. At either end the last step is returned again, and direction 0
// resets to 100.
int32_t next_zoom(int32_t percent, int32_t direction) {
    if (direction > 0) {
        for (int32_t s : kZoomSteps)
            if (s > percent) return s;
        return kZoomSteps[std::size(kZoomSteps) - 1];
    }
    if (direction < 0) {
        // Testing before decrementing lets the unsigned index reach 0 without wrapping.
        for (size_t i = std::size(kZoomSteps); i-- > 0;)
            if (kZoomSteps[i] < percent) return kZoomSteps[i];
        return kZoomSteps[0];
    }
    return 100;
}

std::string address_host(const std::string& address) {
    const size_t scheme_end = address.find("://");
    if (scheme_end == std::string::npos || scheme_end == 0) return {};
    for (size_t i = 0; i < scheme_end; ++i) {
        const char c = address[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') ||
                                                                                    c == '+' || c == '-' || c == '.'));
        if (!ok) return {};
    }
    const size_t start = scheme_end + 3;
    size_t end = address.find_first_of("/?#", start);
    if (end == std::string::npos) end = address.size();
    std::string authority = address.substr(start, end - start);
    // Dropped before the port is looked for, since a colon in "me:pw@" would otherwise end the
    // host.
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host;
    // A bracketed IPv6 host contains colons of its own, so it ends at the bracket, which is kept:
    // "[::1]:80" gives "[::1]".
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return {};
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    for (char& c : host) c = lower(c);
    return host;
}

std::string zoom_key(const std::string& host) { return host_key(kZoomKeyRoot, host); }

// Other bytes become % and two hex digits, so "[::1]" under the zoom root gives
// "kst\zoom\%5B%3A%3A1%5D\". A backslash in a host can't open a further key level, and as % is
// escaped too, different hosts never share a key. Capitals would be escaped as well, so hosts must
// come in lower case. An empty or overlong host gives "", meaning nothing is kept.
std::string host_key(const char* root, const std::string& host) {
    if (host.empty() || host.size() > kMaxHostBytes) return {};
    static const char digits[] = "0123456789ABCDEF";
    std::string key = root;
    for (unsigned char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (plain) {
            key.push_back(char(c));
        } else {
            key.push_back('%');
            key.push_back(digits[c >> 4]);
            key.push_back(digits[c & 15]);
        }
    }
    key.push_back('\\');
    return key;
}

int32_t stored_zoom(Program& p, const std::string& host) {
    const std::string key = zoom_key(host);
    if (key.empty()) return 100;
    // Looking up an unknown key in the private map adds an empty entry, which reads as nothing
    // kept.
    const std::string text = p.ui.private_browsing() ? p.private_site_settings[key]
                                                     : p.ui.read_registry_text(RegistryRoot::CurrentUser, key, "");
    // At most three digits get through, so atoi can't overflow; a number such as 999 must then
    // still be in the step table.
    if (text.empty() || text.size() > 3) return 100;
    for (char c : text)
        if (c < '0' || c > '9') return 100;
    const int32_t percent = std::atoi(text.c_str());
    return is_step(percent) ? percent : 100;
}

void change_zoom(Program& p, int32_t direction) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return;
    TabRecord& shown = p.tabs().at(p.current_tab);
    const int32_t percent = next_zoom(shown.zoom, direction);
    const std::string host = host_of_view(p, shown.browser);
    give_zoom(p, shown, percent);
    // Without a host only this tab changes, and nothing is stored.
    if (const std::string key = zoom_key(host); !key.empty()) {
        // 100 is kept as nothing: the host is back to how every host starts.
        const std::string text = percent == 100 ? "" : number_to_text(percent);
        // A private instance's sites leave no trace in the settings file.
        if (p.ui.private_browsing()) p.private_site_settings[key] = text;
        else p.ui.write_registry_value(RegistryRoot::CurrentUser, key, text);
        // Tabs count from 1. Stored zoom is read only when a page commits, so tabs already open on
        // the host are changed here.
        for (int32_t i = 1; i <= p.tabs().count(); ++i) {
            TabRecord& tab = p.tabs().at(i);
            if (i != p.current_tab && host_of_view(p, tab.browser) == host) give_zoom(p, tab, percent);
        }
    }
    show_zoom_news(p, percent);
}

void on_page_committed_zoom(Program& p, const std::string& address) {
    const int32_t n = event_tab_index(p);
    if (!p.tab_table || !p.tabs().has(n)) return;
    TabRecord& tab = p.tabs().at(n);
    // The engine keeps a view's zoom from page to page; each page gets its host's.
    const int32_t percent = stored_zoom(p, address_host(address));
    give_zoom(p, tab, percent);
}

void on_zoom_notice_timer_tick(Program& p) {
    // Stopped first, even if the strip is gone, so that the notice ends once and the timer doesn't
    // keep ticking.
    p.ui.set_int(p.status(status_form::时钟_缩放提示), Prop::TimerPeriod, 0);
    if (!p.ui.window_exists(p.status_window)) return;
    // Another text may have taken the strip meanwhile; that one stays.
    const std::string shown = p.ui.get_text(p.status(status_form::标签_状态文本), Prop::Caption);
    if (shown.rfind(kZoomNewsPrefix, 0) == 0 && p.ui.get_int(p.status_window, Prop::Visible)) start_fade_out(p);
}

}  // namespace tavrel
