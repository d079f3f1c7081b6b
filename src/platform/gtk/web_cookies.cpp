#include "platform/gtk/web_cookies.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

namespace {

constexpr size_t kMaxCookieBytes = 4096;  // name and value together
constexpr size_t kMaxCookiesPerSite = 180;
constexpr guint kSettleMs = 300;          // one check for a burst of changes

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// The site a cookie counts against: its registrable domain, or the host
// itself where there is none (an address, a single-label name).
std::string site_of(SoupCookie* c) {
    const char* domain = soup_cookie_get_domain(c);
    std::string host = domain ? domain : "";
    if (!host.empty() && host[0] == '.') host.erase(0, 1);
    if (const char* base = soup_tld_get_base_domain(host.c_str(), nullptr)) return base;
    return host;
}

std::string key_of(SoupCookie* c) {
    auto s = [](const char* t) { return std::string(t ? t : ""); };
    return s(soup_cookie_get_domain(c)) + '\n' + s(soup_cookie_get_path(c)) + '\n' + s(soup_cookie_get_name(c));
}

}  // namespace

struct CookieLimits::State {
    WebKitCookieManager* manager;
    GCancellable* cancellable = g_cancellable_new();
    guint timer = 0;
    bool checking = false, again = false;
    // The order in which cookies were first seen, the best age the engine
    // lets us know: it keeps no creation time we can read.
    std::map<std::string, uint64_t> first_seen;
    uint64_t next_seen = 0;

    explicit State(WebKitCookieManager* m) : manager(WEBKIT_COOKIE_MANAGER(g_object_ref(m))) {}
    ~State() {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
        if (timer) g_source_remove(timer);
        g_signal_handlers_disconnect_by_data(manager, this);
        g_object_unref(manager);
    }

    void schedule();
    void check();
    void prune(GList* cookies);
};

namespace {

gboolean on_timer(gpointer data) {
    auto* s = static_cast<CookieLimits::State*>(data);
    s->timer = 0;
    s->check();
    return G_SOURCE_REMOVE;
}

void on_changed(WebKitCookieManager*, gpointer data) { static_cast<CookieLimits::State*>(data)->schedule(); }

void on_all_cookies(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {  // the state is gone
        g_error_free(error);
        return;
    }
    if (error && tracing()) std::fprintf(stderr, "tavrel: cookies not read: %s\n", error->message);
    g_clear_error(&error);
    auto* s = static_cast<CookieLimits::State*>(data);
    s->checking = false;
    s->prune(cookies);
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    if (std::exchange(s->again, false)) s->schedule();
}

void on_deleted(GObject* source, GAsyncResult* result, gpointer) {
    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
}

}  // namespace

void CookieLimits::State::schedule() {
    if (checking) {
        again = true;
        return;
    }
    // Counted from the first change, not the last: a page that keeps
    // setting cookies must not keep the check away.
    if (!timer) timer = g_timeout_add(kSettleMs, on_timer, this);
}

void CookieLimits::State::check() {
    if (tracing()) std::fprintf(stderr, "tavrel: cookies: reading the store\n");
    checking = true;
    webkit_cookie_manager_get_all_cookies(manager, cancellable, on_all_cookies, this);
}

void CookieLimits::State::prune(GList* cookies) {
    std::map<std::string, std::vector<std::pair<uint64_t, SoupCookie*>>> by_site;
    std::map<std::string, uint64_t> seen_now;
    std::vector<SoupCookie*> doomed;
    for (GList* l = cookies; l; l = l->next) {
        auto* c = static_cast<SoupCookie*>(l->data);
        const std::string key = key_of(c);
        auto it = first_seen.find(key);
        const uint64_t age = it != first_seen.end() ? it->second : next_seen++;
        seen_now[key] = age;
        const char* name = soup_cookie_get_name(c);
        const char* value = soup_cookie_get_value(c);
        if ((name ? std::strlen(name) : 0) + (value ? std::strlen(value) : 0) > kMaxCookieBytes)
            doomed.push_back(c);
        else
            by_site[site_of(c)].emplace_back(age, c);
    }
    for (auto& [site, list] : by_site) {
        if (list.size() <= kMaxCookiesPerSite) continue;
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i + kMaxCookiesPerSite < list.size(); ++i) doomed.push_back(list[i].second);
    }
    // Forget what the store no longer holds, so the table does not grow for ever.
    const size_t total = seen_now.size();
    first_seen = std::move(seen_now);
    if (tracing()) std::fprintf(stderr, "tavrel: cookies checked: %zu, removed %zu\n", total, doomed.size());
    for (SoupCookie* c : doomed) webkit_cookie_manager_delete_cookie(manager, c, nullptr, on_deleted, nullptr);
}

CookieLimits::CookieLimits(WebKitCookieManager* manager) : state_(std::make_unique<State>(manager)) {
    g_signal_connect(manager, "changed", G_CALLBACK(on_changed), state_.get());
    state_->schedule();
}

CookieLimits::~CookieLimits() = default;

void CookieLimits::check_soon() { state_->schedule(); }

}  // namespace tavrel
