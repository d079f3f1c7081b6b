/*
 * Connects a web view's site matters to the browser's core: autoplay, mixed content, certificates,
 * desktop notifications and stored site data. Signals from the view become events raised to the
 * core, which is expected to answer during the raise by calling back in; the code after the raise
 * then reads that answer. Notifications live in one process-wide table, and callbacks carry a
 * number rather than a pointer because an entry may vanish while a D-Bus call is under way. Site
 * data requests run as a chain of asynchronous steps sharing one heap object, and need the
 * engine's context to have been noted first.
 */
#include "platform/gtk/web_site.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/gtk/gtk_record.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// Off when the variable is unset, empty or exactly "0"; another value, such as "1", turns it on.
// The environment is read again on each call.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

Event site_event(EventKind kind, int32_t a = 0, std::string text = {}, uint64_t request = 0) {
    Event ev;
    ev.kind = kind;
    ev.a = a;
    ev.text = std::move(text);
    ev.request = request;
    return ev;
}

bool is_https(const char* uri) { return uri && g_ascii_strncasecmp(uri, "https:", 6) == 0; }

// A missing date becomes 0, so readers of the certificate must take 0 as no date given.
int64_t seconds_of(GDateTime* t) { return t ? int64_t(g_date_time_to_unix(t)) : 0; }

// Problems add up as bits: an expired certificate for another host gives both Expired and
// WrongHost. No flags set gives 0.
int32_t problems_of(GTlsCertificateFlags errors) {
    int32_t out = 0;
    if (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) out |= CertificateProblem::UnknownIssuer;
    if (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) out |= CertificateProblem::WrongHost;
    if (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED) out |= CertificateProblem::NotYetValid;
    if (errors & G_TLS_CERTIFICATE_EXPIRED) out |= CertificateProblem::Expired;
    if (errors & G_TLS_CERTIFICATE_REVOKED) out |= CertificateProblem::Revoked;
    if (errors & G_TLS_CERTIFICATE_INSECURE) out |= CertificateProblem::Insecure;
    if (errors & G_TLS_CERTIFICATE_GENERIC_ERROR) out |= CertificateProblem::Other;
    return out;
}

// --- desktop notifications ---------------------------------------------------

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kBusPath = "/org/freedesktop/Notifications";
constexpr const char* kAppName = "Tavrel浏览器";

// One page notification from the moment the page asks until it is closed or dropped. The answered
// flag turns true when the core asks for it to be shown; server_id stays 0 until the desktop
// replies, and 0 never matches a desktop signal.
struct PageNotification {
    WebKitNotification* notification = nullptr;  // held
    std::function<bool(Event)> raise;            // the view's, while alive says so
    std::shared_ptr<bool> alive;
    bool answered = false;
    guint32 server_id = 0;  // the desktop's id once shown
};

// Numbering starts at 1 because id_for_server returns 0 for no match.
struct Notifications {
    std::map<uint64_t, PageNotification> pending;
    uint64_t next_id = 1;
    GDBusConnection* bus = nullptr;
    bool bus_failed = false;
    guint action_watch = 0, closed_watch = 0;
};

Notifications& notifications() {
    static Notifications* all = new Notifications;  // lives as long as the process
    return *all;
}

// An unknown id does nothing, so paths that may both drop the same notification can each call
// this.
void forget(uint64_t id) {
    Notifications& all = notifications();
    auto it = all.pending.find(id);
    if (it == all.pending.end()) return;
    WebKitNotification* n = it->second.notification;
    // The entry leaves the table and the "closed" handler is disconnected before the reference is
    // released, so letting go of the notification cannot lead back to this id.
    all.pending.erase(it);
    if (n) {
        g_signal_handlers_disconnect_matched(n, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                             reinterpret_cast<gpointer>(uintptr_t(id)));
        g_object_unref(n);
    }
}

// Turns the desktop's number into ours. Entries still waiting for the desktop's reply hold 0,
// hence the guard against a signal that carries 0.
uint64_t id_for_server(guint32 server_id) {
    for (auto& [id, pn] : notifications().pending)
        if (server_id != 0 && pn.server_id == server_id) return id;
    return 0;
}

// Handles a click and a close reported by the desktop. The argument types are checked before
// unpacking, and a server id that belongs to no pending entry is ignored.
void on_desktop_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                       GVariant* parameters, gpointer) {
    guint32 server_id = 0;
    if (std::strcmp(signal, "ActionInvoked") == 0 && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        // The action string is borrowed from the parameters and needs no free. Its value is not
        // compared, because show_page_notification offers a single action.
        g_variant_get(parameters, "(u&s)", &server_id, &action);
        const uint64_t id = id_for_server(server_id);
        if (!id) return;
        if (tracing()) std::fprintf(stderr, "tavrel: notification %llu clicked\n", (unsigned long long)id);
        PageNotification pn = notifications().pending[id];  // a copy: the handlers below may forget it
        // The copied entry holds only a bare pointer. If a handler forgets the entry, the table's
        // reference goes with it, so this one keeps the notification valid through both calls.
        g_object_ref(pn.notification);
        webkit_notification_clicked(pn.notification);
        // The view may have gone since the notification was shown, or during the click just
        // delivered. The shared flag outlives the view's watch and says whether raise may still be
        // called.
        if (pn.alive && *pn.alive && pn.raise) pn.raise(site_event(EventKind::NotificationClicked));
        g_object_unref(pn.notification);
    } else if (std::strcmp(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &server_id, &reason);
        // The desktop has already closed it, so only our entry is dropped and no CloseNotification
        // is sent.
        if (const uint64_t id = id_for_server(server_id)) forget(id);
    }
}

// Connects on first use, blocking until the session bus answers. A failure is remembered, so later
// notifications give up at once and the message is printed a single time.
GDBusConnection* desktop_bus() {
    Notifications& all = notifications();
    if (all.bus || all.bus_failed) return all.bus;
    GError* error = nullptr;
    all.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!all.bus) {
        all.bus_failed = true;
        std::fprintf(stderr, "tavrel: no session bus for notifications: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return nullptr;
    }
    // The bus matches the name's owner: only the desktop's server reaches these.
    all.action_watch = g_dbus_connection_signal_subscribe(all.bus, kBusName, kBusName, "ActionInvoked", kBusPath,
                                                          nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_desktop_signal,
                                                          nullptr, nullptr);
    all.closed_watch = g_dbus_connection_signal_subscribe(all.bus, kBusName, kBusName, "NotificationClosed",
                                                          kBusPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          on_desktop_signal, nullptr, nullptr);
    return all.bus;
}

void on_notify_answered(GObject* source, GAsyncResult* result, gpointer data) {
    const uint64_t id = uint64_t(uintptr_t(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    // Looked up by number, since the page may have closed the notification while the desktop was
    // still working on the call.
    auto it = notifications().pending.find(id);
    if (!reply) {
        // No server on the desktop: the page's notification is lost, and it
        // is said where a user who runs the program from a terminal sees it.
        std::fprintf(stderr, "tavrel: notification not shown: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        if (it != notifications().pending.end()) forget(id);
        return;
    }
    guint32 server_id = 0;
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(u)"))) g_variant_get(reply, "(u)", &server_id);
    g_variant_unref(reply);
    if (it == notifications().pending.end()) {
        // The page closed it while the desktop was still showing it.
        if (server_id && notifications().bus)
            g_dbus_connection_call(notifications().bus, kBusName, kBusPath, kBusName, "CloseNotification",
                                   g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                   nullptr, nullptr);
        return;
    }
    // From here on a click or close on the desktop finds this entry, and the page closing it can
    // close it on the desktop too.
    it->second.server_id = server_id;
}

// The page closed its notification (or the engine dropped it).
void on_page_closed_notification(WebKitNotification*, gpointer data) {
    const uint64_t id = uint64_t(uintptr_t(data));
    auto it = notifications().pending.find(id);
    if (it == notifications().pending.end()) return;
    // Read before forget erases the entry. A 0 here means the desktop has not replied yet;
    // on_notify_answered will then find no entry and send the close itself.
    const guint32 server_id = it->second.server_id;
    forget(id);
    if (server_id && notifications().bus)
        g_dbus_connection_call(notifications().bus, kBusName, kBusPath, kBusName, "CloseNotification",
                               g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               nullptr, nullptr);
}

std::string escaped(const std::string& text) {
    // Servers that show markup would read a page's "<b>" as theirs.
    gchar* e = g_markup_escape_text(text.c_str(), -1);
    std::string out = e;
    g_free(e);
    return out;
}

// --- the site's data ---------------------------------------------------------

WebKitWebContext* g_site_data_context = nullptr;

// The engine names site data by its registrable domain: "example.com" holds
// the data of www.example.com too.
bool data_belongs_to(const char* name, const std::string& host) {
    if (!name || !*name || host.empty()) return false;
    const size_t n = std::strlen(name);
    if (host == name) return true;
    return host.size() > n && host.compare(host.size() - n, n, name) == 0 && host[host.size() - n - 1] == '.';
}

// The state of one request, handed from callback to callback. It is deleted after the report,
// along with its manager reference; the toolkit is a bare pointer that must outlast the whole
// chain.
struct SiteDataAsk {
    GtkToolkit* toolkit;
    std::string host;
    bool clear;
    WebKitWebsiteDataManager* manager;  // held
};

// The answer goes to the start window as an event that names the host. With no start window it is
// dropped.
void report_site_data(SiteDataAsk* ask, bool cookies, bool other) {
    Runtime& rt = ask->toolkit->runtime();
    if (Control* start = rt.find(rt.start_window()))
        rt.raise(*start, EventKind::SiteDataCounted, cookies ? 1 : 0, other ? 1 : 0, 0, ask->host);
}

void fetch_site_data(SiteDataAsk* ask);

void after_site_data_removed(GObject*, GAsyncResult* result, gpointer data) {
    auto* ask = static_cast<SiteDataAsk*>(data);
    // There is no result when the fetch found nothing to remove and called this directly, and then
    // there is no operation to finish.
    if (result) webkit_website_data_manager_remove_finish(ask->manager, result, nullptr);
    if (tracing()) std::fprintf(stderr, "tavrel: site data cleared %s\n", ask->host.c_str());
    // Cleared before fetching again, so that the second fetch reports; left set, it would start
    // another removal instead.
    ask->clear = false;
    fetch_site_data(ask);  // what is left is what the user sees next
}

// Runs once for a count and twice for a clear: the first pass removes the host's entries, and the
// second reports what remains.
void after_site_data_fetched(GObject*, GAsyncResult* result, gpointer data) {
    auto* ask = static_cast<SiteDataAsk*>(data);
    GList* all = webkit_website_data_manager_fetch_finish(ask->manager, result, nullptr);
    GList* mine = nullptr;
    bool cookies = false, other = false;
    for (GList* l = all; l; l = l->next) {
        auto* d = static_cast<WebKitWebsiteData*>(l->data);
        if (!data_belongs_to(webkit_website_data_get_name(d), ask->host)) continue;
        // This list borrows its entries from the full one and takes no references, so below only
        // its links are freed, while the full list releases the data.
        mine = g_list_prepend(mine, d);
        const int types = webkit_website_data_get_types(d);
        if (types & WEBKIT_WEBSITE_DATA_COOKIES) cookies = true;
        // The types are a bit mask, so one entry with both cookies and a disk cache sets both
        // flags.
        if (types & ~WEBKIT_WEBSITE_DATA_COOKIES) other = true;
    }
    if (ask->clear) {
        if (mine) {
            webkit_website_data_manager_remove(ask->manager, WEBKIT_WEBSITE_DATA_ALL, mine, nullptr,
                                               after_site_data_removed, ask);
        } else {
            after_site_data_removed(nullptr, nullptr, ask);
        }
    } else {
        if (tracing())
            std::fprintf(stderr, "tavrel: site data %s cookies %d other %d\n", ask->host.c_str(), int(cookies),
                         int(other));
        report_site_data(ask, cookies, other);
        g_object_unref(ask->manager);
        delete ask;
    }
    // The request may already be deleted at this point, so nothing from here on may use it. The
    // lists are freed only after the removal call has been given its entries.
    g_list_free(mine);
    g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

void fetch_site_data(SiteDataAsk* ask) {
    webkit_website_data_manager_fetch(ask->manager, WEBKIT_WEBSITE_DATA_ALL, nullptr, after_site_data_fetched, ask);
}

void ask_site_data(GtkToolkit* toolkit, const std::string& host, bool clear) {
    WebKitWebsiteDataManager* manager =
        g_site_data_context ? webkit_web_context_get_website_data_manager(g_site_data_context) : nullptr;
    auto* ask = new SiteDataAsk{toolkit, host, clear, manager ? WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(manager))
                                                              : nullptr};
    // Without a context or a host nothing can be looked up, but a report of no data is still
    // raised, at once and before this returns, so the asker is not left waiting.
    if (!manager || host.empty()) {
        report_site_data(ask, false, false);
        if (ask->manager) g_object_unref(ask->manager);
        delete ask;
        return;
    }
    fetch_site_data(ask);
}

}  // namespace

// --- the page's connection -------------------------------------------------------

int32_t page_connection(WebKitWebView* view) {
    // Plain covers both a page that is not https and an https page for which the engine has no
    // certificate to give.
    if (!is_https(webkit_web_view_get_uri(view))) return Connection::Plain;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    if (!webkit_web_view_get_tls_info(view, &certificate, &errors) || !certificate) return Connection::Plain;
    // A certificate the user let through keeps its problems here.
    return errors == G_TLS_CERTIFICATE_NO_FLAGS ? Connection::Valid : Connection::Accepted;
}

// The present flag stays false, with the other fields at their defaults, when there is no view, no
// https address or no certificate.
Platform::PageCertificate page_certificate(WebKitWebView* view) {
    Platform::PageCertificate out;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors = G_TLS_CERTIFICATE_NO_FLAGS;
    if (!view || !is_https(webkit_web_view_get_uri(view))) return out;
    if (!webkit_web_view_get_tls_info(view, &certificate, &errors) || !certificate) return out;
    gchar* subject = nullptr;
    gchar* issuer = nullptr;
    GDateTime* from = nullptr;
    GDateTime* until = nullptr;
    // The strings and dates come back as our own copies or references and are released below; the
    // certificate itself is borrowed from the view. A property that is not set stays null and
    // becomes an empty string or 0.
    g_object_get(certificate, "subject-name", &subject, "issuer-name", &issuer, "not-valid-before", &from,
                 "not-valid-after", &until, nullptr);
    out.present = true;
    out.subject = subject ? subject : "";
    out.issuer = issuer ? issuer : "";
    out.not_before = seconds_of(from);
    out.not_after = seconds_of(until);
    out.problems = problems_of(errors);
    g_free(subject);
    g_free(issuer);
    if (from) g_date_time_unref(from);
    if (until) g_date_time_unref(until);
    return out;
}

// --- one view's site ---------------------------------------------------------------

struct SiteWatch::State {
    WebKitWebView* view;
    std::function<bool(Event)> raise;
    // Handlers copy this pointer before they raise an event, and each notification keeps a copy.
    // The destructor sets the shared value to false, so a holder can tell that the State is gone
    // without touching it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int32_t autoplay = Autoplay::WithoutSound;
    // Limits mixed content to one report per page; page_committed resets it for the next.
    bool mixed_reported = false;
};

namespace {

WebKitAutoplayPolicy engine_autoplay(int32_t policy) {
    switch (policy) {
        case Autoplay::Allow: return WEBKIT_AUTOPLAY_ALLOW;
        case Autoplay::Never: return WEBKIT_AUTOPLAY_DENY;
        default: return WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND;
    }
}

// Runs after every other handler that may take the question (they return
// FALSE for a navigation that goes ahead): the navigation goes ahead with
// the site's policies.
gboolean on_decide_with_site_policies(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
    auto* s = static_cast<SiteWatch::State*>(data);
    // Other decisions, such as those on new windows and responses, are left to the remaining
    // handlers and the engine.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
    if (!uri) return FALSE;
    std::shared_ptr<bool> alive = s->alive;
    // The core is expected to call set_autoplay for this address during the raise, which is why
    // the policy is read only afterwards. If it does not, the value from the previous navigation
    // applies.
    s->raise(site_event(EventKind::PagePoliciesAsked, 0, uri));
    // The raise may have destroyed the watch and its State with it, so the copied flag is checked
    // before the State is read again.
    if (!*alive) return FALSE;
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", engine_autoplay(s->autoplay), nullptr);
    if (tracing()) std::fprintf(stderr, "tavrel: autoplay %d for %s\n", int(s->autoplay), uri);
    // This settles the decision, and the TRUE below tells the engine not to decide it a second
    // time.
    webkit_policy_decision_use_with_policies(decision, policies);
    g_object_unref(policies);
    return TRUE;
}

void on_insecure_content(WebKitWebView* view, WebKitInsecureContentEvent, gpointer data) {
    auto* s = static_cast<SiteWatch::State*>(data);
    // A page already counted as Plain has no secure state to lose, so it is not reported as mixed.
    if (s->mixed_reported || page_connection(view) == Connection::Plain) return;
    // Set before the raise, because the State may no longer exist once the raise returns.
    s->mixed_reported = true;
    s->raise(site_event(EventKind::SecurityChange, Connection::Mixed));
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
    auto* s = static_cast<SiteWatch::State*>(data);
    Notifications& all = notifications();
    const uint64_t id = all.next_id++;
    // The entry is complete before the raise, since the core calls show_page_notification with
    // this id from inside it. That call may also erase the entry, so this reference must not be
    // used after the raise.
    PageNotification& pn = all.pending[id];
    pn.notification = WEBKIT_NOTIFICATION(g_object_ref(notification));
    // The notification can outlive the view, so the callback is copied together with the flag that
    // says whether it may still be called.
    pn.raise = s->raise;
    pn.alive = s->alive;
    g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed_notification),
                     reinterpret_cast<gpointer>(uintptr_t(id)));
    const gchar* uri = webkit_web_view_get_uri(view);
    if (tracing()) std::fprintf(stderr, "tavrel: notification %llu asked by %s\n", (unsigned long long)id, uri ? uri : "");
    std::shared_ptr<bool> alive = s->alive;
    s->raise(site_event(EventKind::NotificationAsked, 0, uri ? uri : "", id));
    // The core answers at once; one it did not answer is not shown.
    auto it = all.pending.find(id);
    if (it != all.pending.end() && !it->second.answered) forget(id);
    return TRUE;  // never the engine's own way to the desktop
}

}  // namespace

SiteWatch::SiteWatch(WebKitWebView* view, std::function<bool(Event)> raise)
    : state_(std::make_unique<State>(State{view, std::move(raise)})) {
    // Handlers run in the order they were connected and the first TRUE ends the signal, so the
    // watch must be made after the other "decide-policy" handlers for them to be asked first.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_with_site_policies), state_.get());
    g_signal_connect(view, "insecure-content-detected", G_CALLBACK(on_insecure_content), state_.get());
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), state_.get());
}

SiteWatch::~SiteWatch() {
    *state_->alive = false;
    // The State is freed right after this, so the view must still exist here for its handlers to
    // be removed. The flag is cleared first for whoever holds a copy.
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
}

void SiteWatch::set_autoplay(int32_t policy) {
    // A value other than Allow or Never is stored as WithoutSound, so the State holds one of three
    // known policies.
    state_->autoplay = policy == Autoplay::Allow || policy == Autoplay::Never ? policy : Autoplay::WithoutSound;
}

void SiteWatch::page_committed() { state_->mixed_reported = false; }

// Kept without a reference. Until this is called, requests about site data report that there is
// none.
void note_context_for_site_data(WebKitWebContext* context) { g_site_data_context = context; }

void show_page_notification(uint64_t id, const std::string& site) {
    Notifications& all = notifications();
    auto it = all.pending.find(id);
    if (it == all.pending.end()) return;
    // Marked before the bus is tried, because on_show_notification drops an entry that is still
    // unanswered when the raise returns.
    it->second.answered = true;
    GDBusConnection* bus = desktop_bus();
    if (!bus) {
        forget(id);
        return;
    }
    WebKitNotification* n = it->second.notification;
    const char* title = webkit_notification_get_title(n);
    const char* body = webkit_notification_get_body(n);
    // The site's name heads the text, so a page cannot pass for another program.
    std::string text = escaped(site);
    // For the site "example.com" and the body "Hi" the text is two lines; with no body it is the
    // site's name alone.
    if (body && *body) text += "\n" + escaped(body);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go in pairs, a key and then its label. "default" is the key a server reports when
    // the notification itself is clicked.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "打开");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("tavrel"));
    if (tracing()) std::fprintf(stderr, "tavrel: notification %llu shown for %s\n", (unsigned long long)id, site.c_str());
    // The 0 replaces no earlier notification and the -1 leaves the display time to the server.
    // g_variant_new consumes both builders, so they need no clearing. The reply carries the
    // server's id to on_notify_answered.
    g_dbus_connection_call(bus, kBusName, kBusPath, kBusName, "Notify",
                           g_variant_new("(susssasa{sv}i)", kAppName, guint32(0), "", title ? title : "",
                                         text.c_str(), &actions, &hints, gint32(-1)),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notify_answered,
                           reinterpret_cast<gpointer>(uintptr_t(id)));
}

// Only forgets the entry; neither the page nor the desktop is told. Called while the core is being
// asked, it leaves on_show_notification with nothing to find, so nothing is shown.
void drop_page_notification(uint64_t id) {
    if (tracing()) std::fprintf(stderr, "tavrel: notification %llu dropped\n", (unsigned long long)id);
    forget(id);
}

// --- the toolkit's calls -----------------------------------------------------------

void GtkToolkit::show_notification(uint64_t id, const std::string& site) { show_page_notification(id, site); }

void GtkToolkit::drop_notification(uint64_t id) { drop_page_notification(id); }

void GtkToolkit::count_site_data(const std::string& host) { ask_site_data(this, host, false); }

// Ends in the same SiteDataCounted event as a count, raised after the removal with what is left.
void GtkToolkit::clear_site_data(const std::string& host) { ask_site_data(this, host, true); }

void GtkToolkit::bring_forward(Control& window) {
    auto& w = static_cast<Ctl&>(window);
    // A control without a widget, or whose widget is not a window, is ignored.
    if (w.widget && GTK_IS_WINDOW(w.widget)) gtk_window_present(GTK_WINDOW(w.widget));
}

}  // namespace tavrel
