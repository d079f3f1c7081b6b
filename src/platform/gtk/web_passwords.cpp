/*
 * Saves the logins people type into web pages and fills them in again, with the passwords kept in
 * the desktop's keyring through libsecret. A script in a world of its own posts messages about
 * forms; Impl holds their origin against the engine's, asks the keyring, and raises events to the
 * browser. The browser answers with fill for a page, or with answer_login_offer for a submitted
 * login, known to it by a number only. Keyring calls are asynchronous and share one process-wide
 * LoginStore, so start_login_store comes first, and callbacks check that their page is still
 * there.
 */
#include "platform/gtk/web_passwords.h"

#include <gtk/gtk.h>
#include <libsecret/secret.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/gtk/gtk_toolkit.h"
#include "platform/gtk/web_site.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// The script, its message handler and the later calls into window.tavrelLogins must all name this
// same world; in another one the functions would not be found.
const char* const kWorld = "tavrel-logins";
// The page script spells this name out in messageHandlers.tavrelLogins, so the two change
// together.
const char* const kHandler = "tavrelLogins";
const char* const kBusName = "org.freedesktop.secrets";
// What a page may hand over at most; a longer text is no login of a person's.
constexpr size_t kUserBytes = 512;
// A longer text is refused whole, not cut: 4096 bytes pass, 4097 drop the login. Half a password
// would be worse than none.
constexpr size_t kPasswordBytes = 4096;

// Unset, empty and exactly "0" mean off; any other value, "false" included, turns tracing on.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Origin and user are the attributes items are found by; the password alone is the secret. The
// schema's name is matched in searches too, so changing it would hide the logins saved under the
// old one. Static, because calls still under way point to it.
const SecretSchema* login_schema() {
    static const SecretSchema schema = {
        "org.tavrel.Login",
        SECRET_SCHEMA_NONE,
        {{"origin", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Text that held a password is cleared before its memory goes back.
void wipe(std::string& s) {
    // Volatile, so that the compiler does not drop writes to memory that nobody reads again.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

// A submitted login waiting for the user's answer. The password stays here: login_offer hands out
// the origin and the user only.
struct Offer {
    std::string origin, user, password;
};

// The one keyring state of the process, shared by the pages and the list of saved logins.
struct LoginStore {
    GtkToolkit* toolkit = nullptr;
    // -1 until the session bus has answered, 0 with no keyring, 1 when one runs or can be started.
    // Pages look up, fill and offer logins only at 1.
    int32_t state = -1;
    std::map<uint64_t, Offer> offers;
    // Numbers count up from 1 and are not used again after an answer, so a late answer cannot hit
    // a newer offer.
    uint64_t next_offer = 1;
    // The result of the last finished listing, names only; replaced whole by after_list.
    std::vector<Platform::SavedLogin> listed;
    // Shared by the keyring calls, so that stop_login_store ends those under way in one stroke.
    GCancellable* cancellable = nullptr;
};

LoginStore& store() {
    static LoginStore s;
    return s;
}

// Tells the start window how a keyring job ended: 1 for a saved login or a finished listing, 0 for
// a refused save, 2 when there is no keyring to list. Without a toolkit or a start window the news
// is dropped.
void tell(int32_t what) {
    LoginStore& s = store();
    if (!s.toolkit) return;
    Runtime& rt = s.toolkit->runtime();
    if (Control* start = rt.find(rt.start_window())) rt.raise(*start, EventKind::LoginStoreNews, what);
}

void keyring_failed(const char* what, GError* error) {
    // The message is the service's, which never holds the secret.
    if (tracing()) std::fprintf(stderr, "tavrel: keyring %s failed: %s\n", what, error ? error->message : "?");
}

// Last step of the search for a keyring: the service is not running, so the names the bus could
// start decide between 1 and 0. A failed call leaves no reply and counts as none.
void after_activatable(GObject* bus, GAsyncResult* result, gpointer) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    bool found = false;
    if (reply) {
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        const gchar* name = nullptr;
        // "&s" lends the string from the reply instead of copying it, so the names are compared
        // before the reply is released.
        while (names && g_variant_iter_next(names, "&s", &name))
            if (std::strcmp(name, kBusName) == 0) found = true;
        if (names) g_variant_iter_free(names);
        g_variant_unref(reply);
    }
    store().state = found ? 1 : 0;
    if (tracing()) std::fprintf(stderr, "tavrel: keyring %s\n", found ? "can be started" : "none");
}

// A running service settles the state at once. A failed call leaves owned at FALSE and falls
// through to the second question, as if the service were not running.
void after_has_owner(GObject* bus, GAsyncResult* result, gpointer) {
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    if (owned) {
        store().state = 1;
        if (tracing()) std::fprintf(stderr, "tavrel: keyring answers\n");
        return;
    }
    // Not running, but the bus may start it on the first call.
    g_dbus_connection_call(G_DBUS_CONNECTION(bus), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"),
                           G_DBUS_CALL_FLAGS_NONE, 2000, store().cancellable, after_activatable, nullptr);
}

void after_bus(GObject*, GAsyncResult* result, gpointer) {
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (!bus) {
        store().state = 0;
        if (tracing()) std::fprintf(stderr, "tavrel: keyring none (no session bus)\n");
        return;
    }
    // First question: does someone own the name now? The bus gets 2000 ms to answer; a timeout
    // arrives as an error with no reply.
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", kBusName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, 2000, store().cancellable, after_has_owner, nullptr);
    // The call under way keeps its own reference to the connection.
    g_object_unref(bus);
}

std::string origin_of(const char* uri) {
    if (!uri || !*uri) return {};
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(uri);
    if (!origin) return {};
    gchar* text = webkit_security_origin_to_string(origin);
    std::string out = text ? text : "";
    g_free(text);
    webkit_security_origin_unref(origin);
    // An opaque origin (data:, about:blank) names no site a login could belong to.
    if (out == "null" || out.find("://") == std::string::npos) return {};
    return out;
}

// The page side, in the browser's world of the top frame. Pages reach
// neither its functions nor its message handler; it reports a login form
// once the document is parsed and every form sent with a password.
const char* const kPageSide = R"JS((() => {
  'use strict';
  const post = (message) => {
    try { window.webkit.messageHandlers.tavrelLogins.postMessage(message); } catch (e) {}
  };
  const userTypes = ['text', 'email', 'tel'];
  const loginFields = (root) => {
    const inputs = Array.prototype.slice.call(root.querySelectorAll('input'));
    const at = inputs.findIndex((input) => input.type === 'password');
    if (at < 0) return null;
    let user = null;
    for (let k = at - 1; k >= 0; --k)
      if (userTypes.includes(inputs[k].type)) { user = inputs[k]; break; }
    return { user, password: inputs[at] };
  };
  const put = (input, value) => {
    input.value = value;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.dispatchEvent(new Event('change', { bubbles: true }));
  };
  document.addEventListener('submit', (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const fields = loginFields(form);
    if (!fields || !fields.password.value) return;
    post({ kind: 'submitted', origin: location.origin,
           user: fields.user ? fields.user.value : '', password: fields.password.value });
  }, true);
  window.tavrelLogins = {
    fill(origin, user, password) {
      const fields = location.origin === origin ? loginFields(document) : null;
      if (!fields) return false;
      if (fields.user && user) put(fields.user, user);
      put(fields.password, password);
      return true;
    },
    // Several logins: a click on the user-name field, or the down arrow in
    // it, has the browser show their names under it; none of them enters the page.
    choose(origin) {
      const fields = location.origin === origin ? loginFields(document) : null;
      if (!fields || !fields.user) return false;
      const ask = () => {
        const r = fields.user.getBoundingClientRect();
        post({ kind: 'choose', origin: location.origin,
               left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) });
      };
      fields.user.addEventListener('mousedown', ask);
      fields.user.addEventListener('keydown', (event) => { if (event.key === 'ArrowDown') ask(); });
      return true;
    },
  };
  if (loginFields(document)) post({ kind: 'form', origin: location.origin });
})();)JS";

// Reads one string from a page's message. ok is only ever lowered, never set to true, so a caller
// can read several fields and check once at the end.
std::string text_property(JSCValue* object, const char* name, size_t limit, bool& ok) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    std::string out;
    if (!v || !jsc_value_is_string(v)) {
        ok = false;
    } else {
        gchar* text = jsc_value_to_string(v);
        const size_t n = text ? std::strlen(text) : 0;
        // The length is in bytes, not characters. Invalid UTF-8 is refused because these texts go
        // on into GVariant strings and keyring attributes, which must be valid.
        if (!text || n > limit || !g_utf8_validate(text, gssize(n), nullptr)) ok = false;
        else out.assign(text, n);
        if (text) {
            // The text may be a password, so the engine's copy is overwritten before it is freed.
            secret_password_wipe(text);
            g_free(text);
        }
    }
    if (v) g_object_unref(v);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------

struct PagePasswords::Impl : std::enable_shared_from_this<PagePasswords::Impl> {
    // The browser may destroy the owner during an event. Callers therefore hold a shared pointer
    // across the call and touch no field after it.
    std::function<bool(Event)> raise;
    WebKitWebView* view = nullptr;  // not held: the view state owns it and outlives this
    // Held by a reference from attach to detach, so the handler and script can still be taken off
    // it.
    WebKitUserContentManager* content = nullptr;
    // The site as the engine knows it. Messages and late keyring answers are compared with this,
    // not with what the page claims.
    std::string committed_origin;
    bool committed_secure = false;
    // The origin the core let fill this page; a pick on the user-name field
    // is answered only for it.
    std::string fill_origin;
    std::vector<std::string> choices;  // the user names kept for fill_origin, when there are several
    GtkWidget* menu = nullptr;         // the popover of choices under the user-name field while it shows

    ~Impl() { detach(); }
    void detach();
    void message(JSCValue* value);
    void submitted(std::string origin, std::string user, std::string password);
    void fill_one(const std::string& origin, const std::string& user);
    void form_seen(const std::string& origin, bool kept);
    void show_choices(JSCValue* value);
    void call(const char* body, GVariant* arguments);
};

namespace {

// What a keyring call carries to its callback, which deletes it. The weak pointer lets the page go
// while the keyring takes its time, perhaps waiting for the user to unlock it.
struct Weak {
    std::weak_ptr<PagePasswords::Impl> impl;
    std::string origin, user, password;
    bool secure = false;  // the connection of the page that sent the form
    // Whichever way a callback ends, its copy of the password is cleared here.
    ~Weak() { wipe(password); }
};

// A commit is the point where the view's address belongs to the new document. What was allowed for
// the previous page is forgotten, so a name picked from a popover still open does not fill the new
// one.
void on_committed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* self = static_cast<PagePasswords::Impl*>(data);
    self->committed_origin = origin_of(webkit_web_view_get_uri(view));
    self->committed_secure = page_connection(view) == Connection::Valid;
    self->fill_origin.clear();
    self->choices.clear();
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // A copy of the owner: the event may take the view, and this, away.
    std::shared_ptr<PagePasswords::Impl> self = static_cast<PagePasswords::Impl*>(data)->shared_from_this();
    // Runs while self keeps the Impl alive; the raw pointer in data may be stale afterwards.
    self->message(value);
}

// Decides whether a submitted login is worth an offer. A new user, a changed password and a failed
// lookup all leave same false, and the login is offered; only an equal password is passed over.
void after_existing(GObject*, GAsyncResult* result, gpointer data) {
    Weak* w = static_cast<Weak*>(data);
    GError* error = nullptr;
    gchar* kept = secret_password_lookup_finish(result, &error);
    const bool same = kept && w->password == kept;
    if (kept) secret_password_free(kept);
    if (error) g_error_free(error);
    auto self = w->impl.lock();
    // With the page gone in the meantime nothing is offered: there is no view left to raise the
    // event from.
    if (self && !same) {
        LoginStore& s = store();
        const uint64_t id = s.next_offer++;
        s.offers[id] = {w->origin, w->user, w->password};
        if (tracing()) std::fprintf(stderr, "tavrel: login submitted %s (offer %llu)\n", w->origin.c_str(),
                                    (unsigned long long)id);
        Event ev;
        ev.kind = EventKind::LoginSubmitted;
        // The event carries the offer's number, not its texts; login_offer gives the names for it
        // and answer_login_offer ends it.
        ev.request = id;
        ev.a = w->secure ? 1 : 0;
        self->raise(std::move(ev));
    } else if (same && tracing()) {
        std::fprintf(stderr, "tavrel: login submitted %s (kept already)\n", w->origin.c_str());
    }
    delete w;
}

// Second half of a fill: the password has come, and goes to the page's script if the page is still
// the one it was asked for.
void after_fill_lookup(GObject*, GAsyncResult* result, gpointer data) {
    Weak* w = static_cast<Weak*>(data);
    GError* error = nullptr;
    gchar* kept = secret_password_lookup_finish(result, &error);
    auto self = w->impl.lock();
    // The lookup took time, and the view may have moved to another site. The script compares
    // location.origin once more when it runs, for a move after this check.
    if (kept && self && self->view && self->committed_origin == w->origin) {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "origin", g_variant_new_string(w->origin.c_str()));
        g_variant_builder_add(&args, "{sv}", "user", g_variant_new_string(w->user.c_str()));
        g_variant_builder_add(&args, "{sv}", "password", g_variant_new_string(kept));
        // The values go as named arguments, not pasted into the script text, so quotes or
        // backslashes in a password need no escaping.
        self->call("return window.tavrelLogins ? window.tavrelLogins.fill(origin, user, password) : false;",
                   g_variant_builder_end(&args));
        if (tracing()) std::fprintf(stderr, "tavrel: login filled %s\n", w->origin.c_str());
    } else if (error) {
        keyring_failed("lookup", error);
    }
    if (kept) secret_password_free(kept);
    if (error) g_error_free(error);
    delete w;
}

// Turns keyring items into origin and user pairs, without passwords. Items with no origin are
// skipped; a missing user becomes an empty one. The caller still owns the list.
std::vector<Platform::SavedLogin> logins_of(GList* items) {
    std::vector<Platform::SavedLogin> out;
    for (GList* l = items; l; l = l->next) {
        GHashTable* attributes = secret_retrievable_get_attributes(SECRET_RETRIEVABLE(l->data));
        const char* origin = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "origin")) : nullptr;
        const char* user = attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "user")) : nullptr;
        // The strings belong to the attribute table, so they are copied before it is released
        // below.
        if (origin && *origin) out.push_back({origin, user ? user : ""});
        if (attributes) g_hash_table_unref(attributes);
    }
    // By site, then by user, since the keyring promises no order: a.example/zoe comes before
    // b.example/amy.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.origin != b.origin ? a.origin < b.origin : a.user < b.user;
    });
    return out;
}

// First half of a fill. The search brings names without secrets, so one login needs a lookup of
// its own through fill_one, several are left for the user to choose from, and none does nothing.
void after_fill_search(GObject*, GAsyncResult* result, gpointer data) {
    Weak* w = static_cast<Weak*>(data);
    GError* error = nullptr;
    GList* items = secret_password_search_finish(result, &error);
    const std::vector<Platform::SavedLogin> logins = logins_of(items);
    g_list_free_full(items, g_object_unref);
    if (error) {
        keyring_failed("search", error);
        g_error_free(error);
    }
    auto self = w->impl.lock();
    if (self && self->view && self->committed_origin == w->origin) {
        if (logins.size() == 1) {
            self->fill_one(w->origin, logins.front().user);
        } else if (logins.size() > 1) {
            // The names stay on this side; the page's script learns only that it should ask when
            // the user-name field is used.
            self->choices.clear();
            for (const auto& l : logins) self->choices.push_back(l.user);
            GVariantBuilder args;
            g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&args, "{sv}", "origin", g_variant_new_string(w->origin.c_str()));
            self->call("return window.tavrelLogins ? window.tavrelLogins.choose(origin) : false;",
                       g_variant_builder_end(&args));
            if (tracing()) std::fprintf(stderr, "tavrel: login choice %s (%zu saved)\n", w->origin.c_str(), logins.size());
        }
    }
    delete w;
}

// A failed search counts as nothing kept, and the form is still reported.
void after_form_search(GObject*, GAsyncResult* result, gpointer data) {
    Weak* w = static_cast<Weak*>(data);
    GError* error = nullptr;
    GList* items = secret_password_search_finish(result, &error);
    // An empty GList is a null pointer, so this asks whether there was at least one match.
    const bool kept = items != nullptr;
    g_list_free_full(items, g_object_unref);
    if (error) {
        keyring_failed("search", error);
        g_error_free(error);
    }
    if (auto self = w->impl.lock()) self->form_seen(w->origin, kept);
    delete w;
}

// The finish call is needed to collect the script's result and error, though both are dropped: a
// fill that found no form is not reported.
void after_call(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value) g_object_unref(value);
    // Gone pages and pages without our world end here; nothing to tell.
    if (error) g_error_free(error);
}

}  // namespace

namespace {

// What one button of the popover stands for. The button's signal connection owns it and frees it
// through free_choice.
struct Choice {
    std::weak_ptr<PagePasswords::Impl> impl;
    std::string origin, user;
};

void on_choice(GtkButton* button, gpointer data) {
    auto* c = static_cast<Choice*>(data);
    auto self = c->impl.lock();
    if (!self) return;
    // A copy: hiding the popover below may let this choice go.
    const Choice chosen = *c;
    if (self->menu) gtk_popover_popdown(GTK_POPOVER(self->menu));
    // The page may have changed while the popover was open. A commit clears fill_origin, so an old
    // pick then matches nothing.
    if (self->view && self->fill_origin == chosen.origin) self->fill_one(chosen.origin, chosen.user);
}

void free_choice(gpointer data, GClosure*) { delete static_cast<Choice*>(data); }

// The user closed the popover or picked a name. menu is cleared so that the next click on the
// field can open a new one.
void on_choices_closed(GtkPopover* popover, gpointer data) {
    auto* self = static_cast<PagePasswords::Impl*>(data);
    if (self->menu == GTK_WIDGET(popover)) self->menu = nullptr;
    g_signal_handlers_disconnect_by_data(popover, data);
    gtk_widget_destroy(GTK_WIDGET(popover));
}

int32_t number_property(JSCValue* object, const char* name) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    double n = v && jsc_value_is_number(v) ? jsc_value_to_double(v) : 0;
    if (v) g_object_unref(v);
    // The range is checked before the cast, since converting a double that does not fit an int is
    // undefined. NaN fails both comparisons and gives 0, as does 150000.
    return n > -100000 && n < 100000 ? int32_t(n) : 0;
}

}  // namespace

// Shows the kept user names under the field whose rectangle the page sent. A wrong rectangle only
// misplaces the popover; the names come from choices, not from the message.
void PagePasswords::Impl::show_choices(JSCValue* value) {
    // The field asks on a mouse press and on the down arrow, so a second request can come while
    // the names are showing.
    if (menu || !view) return;
    // The page's coordinates are the view's own.
    GdkRectangle field{number_property(value, "left"), number_property(value, "top"),
                       std::max(number_property(value, "width"), 1), std::max(number_property(value, "height"), 1)};
    menu = gtk_popover_new(GTK_WIDGET(view));
    gtk_popover_set_pointing_to(GTK_POPOVER(menu), &field);
    gtk_popover_set_position(GTK_POPOVER(menu), GTK_POS_BOTTOM);
    GtkWidget* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* first = nullptr;
    for (const std::string& user : choices) {
        GtkWidget* item = gtk_button_new_with_label(user.empty() ? "(无用户名)" : user.c_str());
        gtk_button_set_relief(GTK_BUTTON(item), GTK_RELIEF_NONE);
        // The button gets copies of the origin and user, because choices and fill_origin can be
        // cleared while the popover is open.
        g_signal_connect_data(item, "clicked", G_CALLBACK(on_choice), new Choice{weak_from_this(), fill_origin, user},
                              free_choice, GConnectFlags(0));
        gtk_box_pack_start(GTK_BOX(list), item, FALSE, FALSE, 0);
        if (!first) first = item;
    }
    gtk_container_add(GTK_CONTAINER(menu), list);
    gtk_widget_show_all(list);
    g_signal_connect(menu, "closed", G_CALLBACK(on_choices_closed), this);
    gtk_popover_popup(GTK_POPOVER(menu));
    // The down arrow may have opened the list, so the keyboard can go on from the first name.
    if (first) gtk_widget_grab_focus(first);
    if (tracing()) std::fprintf(stderr, "tavrel: login choice shown (%zu names)\n", choices.size());
}

// Undoes attach and may run repeatedly: attach, the public detach and both destructors call it,
// and the cleared pointers make a second run do nothing.
void PagePasswords::Impl::detach() {
    if (menu) {
        GtkWidget* m = std::exchange(menu, nullptr);
        // Disconnected before the destroy, so on_choices_closed cannot run and destroy the popover
        // a second time.
        g_signal_handlers_disconnect_by_data(m, this);
        gtk_widget_destroy(m);
    }
    choices.clear();
    if (content) {
        g_signal_handlers_disconnect_by_data(content, this);
        webkit_user_content_manager_unregister_script_message_handler_in_world(content, kHandler, kWorld);
        webkit_user_content_manager_remove_all_scripts(content);
        g_object_unref(content);
        content = nullptr;
    }
    if (view) g_signal_handlers_disconnect_by_data(view, this);
    view = nullptr;
}

// Runs a function body in the script's world. It takes over the floating arguments, so callers do
// not release them.
void PagePasswords::Impl::call(const char* body, GVariant* arguments) {
    if (!view) {
        // With no view nobody takes the arguments; sinking the floating reference and dropping it
        // frees them.
        g_variant_unref(g_variant_ref_sink(arguments));
        return;
    }
    webkit_web_view_call_async_javascript_function(view, body, -1, arguments, kWorld, nullptr, nullptr, after_call,
                                                   nullptr);
}

// Reports a login form to the browser, which may answer with fill. Reached at once without a
// keyring, else after a search, so the origin is checked again here.
void PagePasswords::Impl::form_seen(const std::string& origin, bool kept) {
    if (!view || origin != committed_origin) return;
    if (tracing()) std::fprintf(stderr, "tavrel: login form seen %s%s\n", origin.c_str(), kept ? " (kept)" : "");
    Event ev;
    ev.kind = EventKind::LoginFormSeen;
    ev.text = origin;
    ev.a = committed_secure ? 1 : 0;
    ev.b = kept ? 1 : 0;
    raise(std::move(ev));
}

// Looks up one login by its exact origin and user; an empty user finds the login kept without a
// name.
void PagePasswords::Impl::fill_one(const std::string& origin, const std::string& user) {
    auto* w = new Weak{weak_from_this(), origin, user, {}};
    secret_password_lookup(login_schema(), store().cancellable, after_fill_lookup, w, "origin", origin.c_str(), "user",
                           user.c_str(), nullptr);
}

// Entry for what the page script posts: "form" leads to form_seen, "submitted" to an offer,
// "choose" to the popover. Other kinds are ignored.
void PagePasswords::Impl::message(JSCValue* value) {
    if (!value || !jsc_value_is_object(value) || !view) return;
    bool ok = true;
    const std::string kind = text_property(value, "kind", 16, ok);
    const std::string origin = text_property(value, "origin", 1024, ok);
    // The page side names its origin, but the engine's word counts: a page
    // that changed what the script sees gets nothing.
    if (!ok || origin.empty() || origin != committed_origin) return;
    if (kind == "form") {
        // Covers -1 as well: a form seen before the bus has answered is reported as not kept.
        if (store().state != 1) {
            // No keyring: the core hears of the form, and tells the user.
            form_seen(origin, false);
            return;
        }
        // Whether the keyring keeps a login for the site: its names only, nothing unlocked.
        auto* w = new Weak{weak_from_this(), origin, {}, {}};
        secret_password_search(login_schema(), SECRET_SEARCH_ALL, store().cancellable, after_form_search, w,
                               "origin", origin.c_str(), nullptr);
    } else if (kind == "submitted") {
        std::string user = text_property(value, "user", kUserBytes, ok);
        std::string password = text_property(value, "password", kPasswordBytes, ok);
        // Without a ready keyring a submitted login is dropped, as there would be nowhere to save
        // it.
        if (ok && !password.empty() && store().state == 1) submitted(origin, std::move(user), std::move(password));
        wipe(password);
    } else if (kind == "choose") {
        // Names are shown only after the browser called fill for this origin and the search found
        // several.
        if (origin == fill_origin && !choices.empty()) show_choices(value);
    }
}

void PagePasswords::Impl::submitted(std::string origin, std::string user, std::string password) {
    // What the keyring keeps already is not offered again.
    auto* w = new Weak{weak_from_this(), std::move(origin), std::move(user), std::move(password), committed_secure};
    // The lookup reads the names from w, since the parameters were moved from on the line before.
    secret_password_lookup(login_schema(), store().cancellable, after_existing, w, "origin", w->origin.c_str(), "user",
                           w->user.c_str(), nullptr);
}

// make_shared is required: shared_from_this and weak_from_this work only on an object that a
// shared_ptr owns.
PagePasswords::PagePasswords(std::function<bool(Event)> raise) : impl_(std::make_shared<Impl>()) {
    impl_->raise = std::move(raise);
}

// Explicit, although Impl's destructor detaches too: a callback on the stack may still hold the
// Impl, and the signals must stop now.
PagePasswords::~PagePasswords() { impl_->detach(); }

void PagePasswords::detach() { impl_->detach(); }

// Leaves any earlier view first, so one object serves one view at a time. For a private or null
// view it stays detached, and fill then does nothing.
void PagePasswords::attach(WebKitWebView* view) {
    impl_->detach();
    // A private view keeps nothing: no login of it is offered or filled.
    if (!view || webkit_web_view_is_ephemeral(view)) return;
    impl_->view = view;
    impl_->content = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_committed), impl_.get());
    std::string signal = std::string("script-message-received::") + kHandler;
    // Connected before the handler is registered, so that no message can arrive with nobody
    // listening.
    g_signal_connect(impl_->content, signal.c_str(), G_CALLBACK(on_message), impl_.get());
    webkit_user_content_manager_register_script_message_handler_in_world(impl_->content, kHandler, kWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kPageSide, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(impl_->content, script);
    webkit_user_script_unref(script);
    // The view may already show a page whose commit was missed, so the state on_committed would
    // set is read once here.
    impl_->committed_origin = origin_of(webkit_web_view_get_uri(view));
    impl_->committed_secure = page_connection(view) == Connection::Valid;
}

// The browser's permission to fill the page. Refused unless the origin is the one the view shows
// now and a keyring is there.
void PagePasswords::fill(const std::string& origin) {
    Impl& self = *impl_;
    if (!self.view || origin.empty() || origin != self.committed_origin || store().state != 1) return;
    // Set before the search answers, because requests for the popover and picks from it are
    // checked against it.
    self.fill_origin = origin;
    auto* w = new Weak{impl_, origin, {}, {}};
    secret_password_search(login_schema(), SECRET_SEARCH_ALL, store().cancellable, after_fill_search, w, "origin",
                           origin.c_str(), nullptr);
}

// --- the keyring ----------------------------------------------------------------

namespace {

void after_store(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    const bool saved = secret_password_store_finish(result, &error);
    if (!saved) {
        keyring_failed("store", error);
        if (error) g_error_free(error);
    }
    if (tracing()) std::fprintf(stderr, "tavrel: keyring %s\n", saved ? "saved a login" : "refused a login");
    tell(saved ? 1 : 0);
}

// A failed search leaves an empty list, and the start window is still told to read it.
void after_list(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GList* items = secret_password_search_finish(result, &error);
    store().listed = logins_of(items);
    g_list_free_full(items, g_object_unref);
    if (error) {
        keyring_failed("list", error);
        g_error_free(error);
    }
    if (tracing()) std::fprintf(stderr, "tavrel: keyring lists %zu logins\n", store().listed.size());
    tell(1);
}

void after_clear(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    secret_password_clear_finish(result, &error);
    if (error) {
        keyring_failed("clear", error);
        g_error_free(error);
    }
    // Listed again even after an error, so the start window shows what the keyring really holds.
    list_saved_logins();
}

// The window to put a dialog over. Null when none of ours is active; the dialog then has no
// parent.
GtkWindow* active_window() {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l && !found; l = l->next)
        if (gtk_window_is_active(GTK_WINDOW(l->data))) found = GTK_WINDOW(l->data);
    g_list_free(all);
    return found;
}

struct Reveal {
    std::string origin, user;
    GtkWidget* dialog = nullptr;
};

// Shows the password, or that it could not be read, which covers both an error and a login removed
// meanwhile. It frees the Reveal passed on by on_reveal_answer.
void after_reveal_lookup(GObject*, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Reveal*>(data);
    GError* error = nullptr;
    gchar* kept = secret_password_lookup_finish(result, &error);
    const std::string whose = (r->user.empty() ? std::string() : r->user + " 在 ") + r->origin + " 的密码";
    // The text goes through "%s" because a user name may hold a percent sign, which would
    // otherwise be read as a format.
    GtkWidget* shown = gtk_message_dialog_new(active_window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                              GTK_BUTTONS_NONE, "%s", kept ? whose.c_str() : "无法从密钥环读取此密码");
    gtk_window_set_position(GTK_WINDOW(shown), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_title(GTK_WINDOW(shown), "已保存的密码");
    if (kept) {
        // A label of its own, so the text can be selected and copied.
        GtkWidget* label = gtk_label_new(kept);
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(shown))), label);
        gtk_widget_show(label);
        secret_password_free(kept);
    }
    if (error) {
        keyring_failed("lookup", error);
        g_error_free(error);
    }
    gtk_dialog_add_button(GTK_DIALOG(shown), "关闭", GTK_RESPONSE_CLOSE);
    // Any response, the window's close button included, destroys the dialog and with it the label
    // holding the password.
    g_signal_connect(shown, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(shown);
    delete r;
}

// The keyring is asked for the password only after a yes. Closing the window gives another
// response than ACCEPT and counts as no.
void on_reveal_answer(GtkDialog* dialog, gint response, gpointer data) {
    auto* r = static_cast<Reveal*>(data);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    if (response != GTK_RESPONSE_ACCEPT) {
        delete r;
        return;
    }
    secret_password_lookup(login_schema(), store().cancellable, after_reveal_lookup, r, "origin", r->origin.c_str(),
                           "user", r->user.c_str(), nullptr);
}

}  // namespace

// Finds out in the background whether there is a keyring: bus, then running service, then
// startable service. Until that ends the state stays -1.
void start_login_store(GtkToolkit* toolkit) {
    LoginStore& s = store();
    s.toolkit = toolkit;
    if (!s.cancellable) s.cancellable = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, s.cancellable, after_bus, nullptr);
}

// Ends the calls under way and clears the passwords of unanswered offers. Cancelled callbacks
// still run later, which is why the store itself stays.
void stop_login_store() {
    LoginStore& s = store();
    if (s.cancellable) {
        g_cancellable_cancel(s.cancellable);
        g_object_unref(s.cancellable);
        s.cancellable = nullptr;
    }
    for (auto& [id, offer] : s.offers) wipe(offer.password);
    s.offers.clear();
    // From here on tell finds no toolkit, so late callbacks do not reach a runtime that is going.
    s.toolkit = nullptr;
}

int32_t login_store_state() { return store().state; }

// Names for the browser's question to the user. An unknown or already answered number gives empty
// texts.
Platform::LoginOffer login_offer(uint64_t id) {
    auto it = store().offers.find(id);
    if (it == store().offers.end()) return {};
    return {it->second.origin, it->second.user};
}

// Settles an offer, once: it leaves the map before anything else, so a second answer with the same
// number does nothing.
void answer_login_offer(uint64_t id, bool save) {
    LoginStore& s = store();
    auto it = s.offers.find(id);
    if (it == s.offers.end()) return;
    Offer offer = std::move(it->second);
    s.offers.erase(it);
    if (save) {
        const std::string label = "Tavrel: " + (offer.user.empty() ? std::string() : offer.user + " @ ") + offer.origin;
        // An item with the same origin and user is updated, so a changed password replaces the old
        // one. after_store reports the outcome.
        secret_password_store(login_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), offer.password.c_str(),
                              s.cancellable, after_store, nullptr, "origin", offer.origin.c_str(), "user",
                              offer.user.c_str(), nullptr);
    } else if (tracing()) {
        std::fprintf(stderr, "tavrel: login not saved %s\n", offer.origin.c_str());
    }
    wipe(offer.password);
}

// Starts a listing; the result is read with saved_logins once the news arrives. A state still at
// -1 goes on to ask the keyring itself.
void list_saved_logins() {
    if (store().state == 0) {
        tell(2);
        return;
    }
    // No attributes before the closing nullptr, so the search matches every login of this schema.
    secret_password_search(login_schema(), SECRET_SEARCH_ALL, store().cancellable, after_list, nullptr, nullptr);
}

// A copy of the last listing; empty until the first one has finished.
std::vector<Platform::SavedLogin> saved_logins() { return store().listed; }

void remove_saved_login(const Platform::SavedLogin& login) {
    if (login.origin.empty()) return;
    // Both attributes are given, so other users' logins for the same site stay. The new list
    // follows from after_clear.
    secret_password_clear(login_schema(), store().cancellable, after_clear, nullptr, "origin", login.origin.c_str(),
                          "user", login.user.c_str(), nullptr);
}

// Asks before a password comes on screen. The Reveal made here goes to on_reveal_answer, then to
// after_reveal_lookup, and is freed where that path ends.
void reveal_saved_password(const Platform::SavedLogin& login) {
    if (login.origin.empty()) return;
    auto* r = new Reveal{login.origin, login.user, nullptr};
    const std::string question = "显示 " + (login.user.empty() ? std::string() : login.user + " 在 ") + login.origin +
                                 " 保存的密码？";
    GtkWidget* ask = gtk_message_dialog_new(active_window(), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(ask), "%s", "密码将显示在屏幕上，旁人可能看到。");
    gtk_window_set_title(GTK_WINDOW(ask), "显示密码");
    gtk_dialog_add_button(GTK_DIALOG(ask), "取消", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(ask), "显示", GTK_RESPONSE_ACCEPT);
    // Enter pressed without reading cancels instead of showing the password.
    gtk_dialog_set_default_response(GTK_DIALOG(ask), GTK_RESPONSE_CANCEL);
    g_signal_connect(ask, "response", G_CALLBACK(on_reveal_answer), r);
    if (tracing()) std::fprintf(stderr, "tavrel: password reveal asked\n");
    gtk_widget_show(ask);
}

}  // namespace tavrel
