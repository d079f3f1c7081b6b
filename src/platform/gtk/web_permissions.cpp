/*
 * Turns a page's permission requests, permission state queries and links to other programs into
 * numbered questions, and carries the answers back to the engine or the desktop. Signal handlers
 * on the view build a Pending, give it to the desk and only then raise an event with its id, since
 * the answer may come inside that event. The desk owns each open question and takes it off its map
 * before acting on it, so one id is answered at most once. A view's questions carry a pointer to
 * its Impl as owner, and are dropped when the view is detached.
 */
#include "platform/gtk/web_permissions.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/common/site_permissions_format.h"
#include "platform/gtk/gtk_language.h"
#include "platform/gtk/gtk_no_program.h"

namespace tavrel {

namespace names = permission_names;

namespace {

// Unset, empty and exactly "0" mean no trace; other values, such as "1", turn it on. The
// environment is read anew at each call.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Schemes the engine shows itself, and the browser's own ("tavrel-..."),
// which their own handlers take; every other one belongs to a program.
bool browser_shows(const char* scheme) {
    for (const char* s : {"http", "https", "file", "data", "javascript", "about", "blob", "resource",
                          "webkit-pdfjs-viewer"})
        if (g_ascii_strcasecmp(scheme, s) == 0) return true;
    // Just the first six letters are compared, in either case.
    return g_ascii_strncasecmp(scheme, "tavrel", 6) == 0;
}

// scheme://host[:port] of an address, as the engine names origins; "" for
// an address without a host of its own (about:blank, data:).
std::string origin_of(const char* uri) {
    if (!uri || !*uri) return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin) return {};
    std::string out;
    // The host is tested before the text is made, so an address without one leaves out empty.
    if (const char* host = webkit_security_origin_get_host(origin); host && *host) {
        gchar* text = webkit_security_origin_to_string(origin);
        if (text) out = text;
        g_free(text);
    }
    webkit_security_origin_unref(origin);
    return out;
}

// The permission's name as the store keeps it; "" for a request that is no
// site permission (the engine's own offer to install media plug-ins).
std::string name_of(WebKitPermissionRequest* r) {
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(r)) return names::kGeolocation;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(r)) return names::kNotifications;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(r)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(r);
        // Asked before audio and video: a screen capture is stored under its own name, whatever
        // devices it reports besides.
        if (webkit_user_media_permission_is_for_display_device(media)) return names::kScreen;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        // One request for both devices gets one joint name, the two kept names with a plus sign
        // between them, so it makes a single question. The std::string is needed because two C
        // strings cannot be added.
        if (audio && video) return std::string(names::kCamera) + "+" + names::kMicrophone;
        return video ? names::kCamera : names::kMicrophone;
    }
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(r)) return names::kPointerLock;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(r)) return names::kClipboard;
    if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(r)) return names::kMediaKeys;
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(r)) return names::kDeviceList;
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(r)) return names::kSiteData;
    return {};
}

// What navigator.permissions.query names, as the store keeps it; "" for a
// name the store has nothing to say about.
std::string name_of_query(const char* name) {
    // The match is exact, case included. "push" shares the kept name of "notifications", so one
    // stored answer serves both.
    if (!name) return {};
    struct Row {
        const char* query;
        const char* kept;
    };
    static const Row rows[] = {
        {"geolocation", names::kGeolocation},   {"notifications", names::kNotifications},
        {"push", names::kNotifications},        {"camera", names::kCamera},
        {"microphone", names::kMicrophone},     {"display-capture", names::kScreen},
        {"clipboard-read", names::kClipboard},  {"persistent-storage", names::kPersistentStorage},
        {"pointer-lock", names::kPointerLock},
    };
    for (const Row& r : rows)
        if (std::strcmp(name, r.query) == 0) return r.kept;
    return {};
}

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
        const char* scheme = g_uri_peek_scheme(static_cast<char*>(data));
        say_no_program(LaunchTarget::Link, scheme ? std::string(scheme) + ":" : "", error);
        g_clear_error(&error);
    }
    g_free(data);
}

}  // namespace

// Tells the owner of a link's question that the link was not handed out.
void tell_link_refused(const void* owner, const std::string& link);

// One open question. The handlers below set just one of request, query and link, and answer and
// answer_query tell the kinds apart by which one is set. The destructor answers whatever the
// engine still waits for, so code that answers by itself must first null the pointer.
struct PermissionDesk::Pending {
    const void* owner = nullptr;
    Platform::PermissionAsk ask;
    WebKitPermissionRequest* request = nullptr;  // our own reference
    WebKitPermissionStateQuery* query = nullptr;  // our own reference
    std::string link;                             // the address to hand to its program

    ~Pending() {
        // Unanswered, the engine hears no.
        if (request) {
            webkit_permission_request_deny(request);
            g_object_unref(request);
        }
        if (query) {
            webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_PROMPT);
            webkit_permission_state_query_unref(query);
        }
    }
};

// Defined here, where Pending is complete, because destroying the map's unique_ptrs needs the
// whole type.
PermissionDesk::PermissionDesk() = default;
PermissionDesk::~PermissionDesk() = default;

// Takes the question over and returns the id that events and answers name. Ids count up, so a late
// answer to a closed question does not hit a newer one.
uint64_t PermissionDesk::add(std::unique_ptr<Pending> pending) {
    const uint64_t id = next_++;
    pending_[id] = std::move(pending);
    return id;
}

// Returns a copy, which stays good after the question is answered. An id that is unknown or
// already answered gives an empty PermissionAsk.
Platform::PermissionAsk PermissionDesk::ask(uint64_t id) const {
    auto it = pending_.find(id);
    return it == pending_.end() ? Platform::PermissionAsk{} : it->second->ask;
}

// Closes a permission request or a link question. Unknown ids and the ids of state queries are
// ignored; the latter belong to answer_query.
void PermissionDesk::answer(uint64_t id, bool allow) {
    auto it = pending_.find(id);
    if (it == pending_.end() || it->second->query) return;
    std::unique_ptr<Pending> p = std::move(it->second);
    // Off the map before any call goes out: a handler that closes the view from here runs
    // drop_owner on the same map, while p keeps this question alive until the end.
    pending_.erase(it);
    if (tracing())
        std::fprintf(stderr, "tavrel: permission %s %s %s\n", p->ask.permission.c_str(), p->ask.origin.c_str(),
                     allow ? "allowed" : "refused");
    if (p->request) {
        // Nulled in p so that its destructor does not deny a request that has just been answered.
        WebKitPermissionRequest* r = std::exchange(p->request, nullptr);
        if (allow) webkit_permission_request_allow(r);
        else webkit_permission_request_deny(r);
        g_object_unref(r);
    } else if (!allow && !p->link.empty()) {
        tell_link_refused(p->owner, p->link);
    } else if (allow && !p->link.empty()) {
        // The address the user saw in the question, as the page gave it.
        if (tracing()) std::fprintf(stderr, "tavrel: link handed out %s\n", p->link.c_str());
        // The user's program, in the user's language.
        GAppLaunchContext* context = users_launch_context();
        // The launch ends after p and its link are gone, so it gets its own copy of the address,
        // which on_launched frees.
        g_app_info_launch_default_for_uri_async(p->link.c_str(), context, nullptr, on_launched,
                                                g_strdup(p->link.c_str()));
        g_object_unref(context);
    }
}

// Closes a state query: 1 reports granted, -1 denied and 0 prompt. An id that is already answered,
// or that names another kind of question, does nothing.
void PermissionDesk::answer_query(uint64_t id, int32_t state) {
    auto it = pending_.find(id);
    if (it == pending_.end() || !it->second->query) return;
    std::unique_ptr<Pending> p = std::move(it->second);
    pending_.erase(it);
    WebKitPermissionStateQuery* q = std::exchange(p->query, nullptr);
    webkit_permission_state_query_finish(q, state > 0   ? WEBKIT_PERMISSION_STATE_GRANTED
                                            : state < 0 ? WEBKIT_PERMISSION_STATE_DENIED
                                                        : WEBKIT_PERMISSION_STATE_PROMPT);
    webkit_permission_state_query_unref(q);
}

// Closes all questions of one owner; the pointer is only compared, never followed. Requests are
// denied and queries end as "prompt" through the Pending destructor, while links vanish without a
// call to tell_link_refused.
void PermissionDesk::drop_owner(const void* owner) {
    std::vector<std::unique_ptr<Pending>> gone;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second->owner == owner) {
            gone.push_back(std::move(it->second));
            // erase gives the next entry, so the loop steps forward by itself only in the other
            // branch.
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Answered as they go, once the map no longer holds them.
}

// --- the test position ---------------------------------------------------------------

namespace {

struct TestPosition {
    double latitude = 0, longitude = 0;
};

gboolean on_location_start(WebKitGeolocationManager* manager, gpointer data) {
    const auto* at = static_cast<const TestPosition*>(data);
    // The last number is the accuracy in metres.
    WebKitGeolocationPosition* position = webkit_geolocation_position_new(at->latitude, at->longitude, 10.0);
    webkit_geolocation_manager_update_position(manager, position);
    webkit_geolocation_position_free(position);
    return TRUE;  // the desktop's location service is not asked
}

}  // namespace

// Reads "latitude,longitude": "52.5,13.4" gives 52.5 and 13.4. Without two numbers, as in "52.5",
// no handler is connected and the engine's usual position source stays in use.
void use_test_position(WebKitWebContext* context) {
    const char* value = std::getenv("TAVREL_TEST_POSITION");
    if (!value || !*value) return;
    auto* at = new TestPosition;
    if (std::sscanf(value, "%lf,%lf", &at->latitude, &at->longitude) != 2) {
        delete at;
        return;
    }
    // The signal connection owns the position from here on and deletes it when the handler is
    // released.
    g_signal_connect_data(webkit_web_context_get_geolocation_manager(context), "start",
                          G_CALLBACK(on_location_start), at,
                          [](gpointer data, GClosure*) { delete static_cast<TestPosition*>(data); }, GConnectFlags(0));
}

// --- one view's questions ----------------------------------------------------------------

struct PagePermissions::Impl {
    Impl(PermissionDesk& d, std::function<bool(Event)> r) : desk(d), raise(std::move(r)) {}

    // Held by reference, so the desk must outlive each view's Impl: the destructor still drops its
    // questions there.
    PermissionDesk& desk;
    std::function<bool(Event)> raise;
    std::function<void(const std::string&)> link_refused;
    WebKitWebView* view = nullptr;
    // One number for each click or key press the user gave the page: what
    // a single gesture started shares it.
    int32_t gesture = 0;
    // The next navigation is one the browser started for the user.
    bool user_load = false;

    // Raises the question; false when the view went meanwhile.
    bool raise_question(EventKind kind, uint64_t id, int32_t a = 0, int32_t b = 0) {
        Event ev;
        ev.kind = kind;
        ev.request = id;
        ev.a = a;
        ev.b = b;
        std::function<bool(Event)> cb = raise;  // the call may destroy this object
        // With no handler set the view counts as still there.
        return cb ? cb(ev) : true;
    }

    static gboolean on_input(GtkWidget*, GdkEvent*, gpointer data) {
        ++static_cast<Impl*>(data)->gesture;
        return FALSE;  // the page gets it as ever
    }

    static gboolean on_permission_request(WebKitWebView* v, WebKitPermissionRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const std::string name = name_of(request);
        const std::string origin = origin_of(webkit_web_view_get_uri(v));
        if (tracing()) std::fprintf(stderr, "tavrel: permission request %s %s\n", name.c_str(), origin.c_str());
        if (name.empty()) {
            webkit_permission_request_deny(request);
            return TRUE;
        }
        auto pending = std::make_unique<PermissionDesk::Pending>();
        pending->owner = self;
        pending->ask.origin = origin;
        pending->ask.permission = name;
        // Our own reference keeps the request alive after this handler returns, until the user
        // answers or the view goes.
        pending->request = WEBKIT_PERMISSION_REQUEST(g_object_ref(request));
        const uint64_t id = self->desk.add(std::move(pending));
        // self may be gone after this call, so nothing below may touch it.
        self->raise_question(EventKind::PermissionRequested, id);
        return TRUE;  // answered later, or already
    }

    static gboolean on_query(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const std::string name = name_of_query(webkit_permission_state_query_get_name(query));
        std::string origin;
        if (WebKitSecurityOrigin* o = webkit_permission_state_query_get_security_origin(query)) {
            gchar* text = webkit_security_origin_to_string(o);
            if (text) origin = text;
            g_free(text);
        }
        // FALSE leaves the query to the engine, for names the store does not keep and for queries
        // without an origin.
        if (name.empty() || origin.empty()) return FALSE;  // the engine's own answer
        auto pending = std::make_unique<PermissionDesk::Pending>();
        pending->owner = self;
        pending->ask.origin = origin;
        pending->ask.permission = name;
        pending->query = webkit_permission_state_query_ref(query);
        // Fetched before the event, because self may be destroyed in it and the desk is needed
        // afterwards.
        PermissionDesk& desk = self->desk;  // outlives the view
        const uint64_t id = desk.add(std::move(pending));
        self->raise_question(EventKind::PermissionQueried, id);
        // The browser answers inside the event; one that did not leaves "prompt".
        desk.answer_query(id, 0);
        return TRUE;
    }

    static gboolean on_decide_policy(WebKitWebView* v, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        // The mark is spent by the next navigation in the view, whatever its scheme, so it cannot
        // pass to a later one. A new window does not use it up, because the type is tested first.
        const bool users_own = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && std::exchange(self->user_load, false);
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* req = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* uri = req ? webkit_uri_request_get_uri(req) : nullptr;
        const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;
        if (!scheme || browser_shows(scheme)) return FALSE;
        // The engine drops the navigation and the page stays as it is; the address now goes on
        // only through the desk.
        webkit_policy_decision_ignore(decision);
        // An address the user typed is asked about like a click on a link.
        if (users_own) ++self->gesture;
        const bool gesture = users_own || webkit_navigation_action_is_user_gesture(action);
        if (tracing()) std::fprintf(stderr, "tavrel: link for a program %s gesture %d\n", scheme, int(gesture));
        auto pending = std::make_unique<PermissionDesk::Pending>();
        pending->owner = self;
        // The origin is that of the page the view shows now, the one asking, not of the link.
        pending->ask.origin = origin_of(webkit_web_view_get_uri(v));
        gchar* lower = g_ascii_strdown(scheme, -1);
        pending->ask.permission = std::string(names::kExternalPrefix) + lower;
        pending->ask.address = uri;
        // Names the program the desktop would start, for the question's text. Without one the
        // question is still raised, with program left unset.
        if (GAppInfo* app = g_app_info_get_default_for_uri_scheme(lower)) {
            if (const char* shown = g_app_info_get_display_name(app)) pending->ask.program = shown;
            g_object_unref(app);
        }
        g_free(lower);
        pending->link = uri;
        const uint64_t id = self->desk.add(std::move(pending));
        // After three clicks, a link opened by the third is raised with 1 and 3, and an address
        // typed next with 1 and 4. One the page opened without a gesture has 0 and 0.
        self->raise_question(EventKind::PermissionRequested, id, gesture ? 1 : 0, gesture ? self->gesture : 0);
        return TRUE;
    }
};

PagePermissions::PagePermissions(PermissionDesk& desk, std::function<bool(Event)> raise)
    : impl_(std::make_unique<Impl>(desk, std::move(raise))) {}

// Defined below Impl because it reads its members. The desk calls it with the question already off
// its map, so the callback may close the view.
void tell_link_refused(const void* owner, const std::string& link) {
    // A question whose view went was dropped with it: its owner is alive here.
    auto* impl = static_cast<const PagePermissions::Impl*>(owner);
    if (impl && impl->link_refused) {
        auto cb = impl->link_refused;  // may destroy the view
        cb(link);
    }
}

void PagePermissions::on_link_refused(std::function<void(const std::string&)> refused) {
    impl_->link_refused = std::move(refused);
}

PagePermissions::~PagePermissions() {
    detach();
    // detach returns early when no view is attached, so the questions are dropped here too; a
    // second drop finds nothing and does no harm.
    impl_->desk.drop_owner(impl_.get());
}

// Each handler gets the Impl as its data, which is how detach finds them all again. Only one view
// is remembered, so an earlier one must be detached first. The input handlers run before the
// view's own, so the gesture number has gone up by the time the page sees the click.
void PagePermissions::attach(WebKitWebView* view) {
    Impl* d = impl_.get();
    d->view = view;
    g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), d);
    g_signal_connect(view, "permission-request", G_CALLBACK(Impl::on_permission_request), d);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(Impl::on_query), d);
    g_signal_connect(view, "button-press-event", G_CALLBACK(Impl::on_input), d);
    g_signal_connect(view, "key-press-event", G_CALLBACK(Impl::on_input), d);
}

// To be called just before the browser loads an address for the user; on_decide_policy takes the
// mark at the next navigation.
void PagePermissions::user_load_follows() { impl_->user_load = true; }

// Must run while the view still exists. The handlers go first, so no new question can come in
// while the open ones are dropped. A second call finds no view and returns.
void PagePermissions::detach() {
    Impl* d = impl_.get();
    if (!d->view) return;
    g_signal_handlers_disconnect_by_data(d->view, d);
    d->view = nullptr;
    d->desk.drop_owner(d);
}

}  // namespace tavrel
