#include "platform/gtk/gtk_instance_bus.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/gtk/gtk_toolkit.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// The names match the program's AppStream id; the desktop entry, and the
// app_id the compositor sees, is "tavrel", which is no valid bus name.
constexpr const char* kBusNamePrefix = "org.tavrel.tavrel.";
constexpr const char* kObjectPath = "/org/tavrel/tavrel";
constexpr const char* kInterface = "org.tavrel.tavrel.Instance";
constexpr const char* kMethod = "Restore";

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.tavrel.tavrel.Instance'>"
    "    <method name='Restore'>"
    "      <arg type='a{sv}' name='platform_data' direction='in'/>"
    "      <arg type='b' name='restored' direction='out'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// How long the call may stay unanswered before GLib drops it; the later
// start never waits for it. The earlier one waits this long for the bus to
// say who called.
constexpr int kRestoreTimeoutMs = 3000;
constexpr int kCallerCheckTimeoutMs = 1000;

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

std::string text_of(GVariant* dict, const char* key) {
    std::string out;
    if (GVariant* v = g_variant_lookup_value(dict, key, G_VARIANT_TYPE_STRING)) {
        out = g_variant_get_string(v, nullptr);
        g_variant_unref(v);
    }
    return out;
}

// The bus daemon says which user a caller runs as; any doubt is a no.
bool caller_is_this_user(GDBusConnection* bus, const char* sender) {
    if (!sender) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetConnectionUnixUser",
        g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallerCheckTimeoutMs, nullptr,
        &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    guint32 uid = 0;
    g_variant_get(reply, "(u)", &uid);
    g_variant_unref(reply);
    return uid == guint32(::getuid());
}

struct RestoreAsk {
    std::string name, display, token;
};

void on_restore_answered(GObject* bus, GAsyncResult* result, gpointer) {
    // Nobody there, a refusal or no answer: nothing to restore, and nothing
    // this start does differently.
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr))
        g_variant_unref(reply);
}

void on_bus_for_restore(GObject*, GAsyncResult* result, gpointer data) {
    auto* ask = static_cast<RestoreAsk*>(data);
    if (GDBusConnection* bus = g_bus_get_finish(result, nullptr)) {
        GVariantBuilder platform_data;
        g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&platform_data, "{sv}", "display", g_variant_new_string(ask->display.c_str()));
        if (!ask->token.empty())
            g_variant_builder_add(&platform_data, "{sv}", "activation-token", g_variant_new_string(ask->token.c_str()));
        // No auto-start: nobody owning the name just means no earlier instance.
        g_dbus_connection_call(bus, ask->name.c_str(), kObjectPath, kInterface, kMethod,
                               g_variant_new("(a{sv})", &platform_data), G_VARIANT_TYPE("(b)"),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, kRestoreTimeoutMs, nullptr, on_restore_answered,
                               nullptr);
        g_object_unref(bus);
    }
    delete ask;
}

}  // namespace

std::string instance_bus_name(const std::string& display) {
    // A name element takes letters, digits and "_" and begins with no digit.
    std::string element = "display_";
    for (unsigned char c : display) element.push_back(g_ascii_isalnum(c) ? char(c) : '_');
    return kBusNamePrefix + element;
}

bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    // Where a session runs one bus per user, GLib finds it here.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    const std::string socket = std::string(runtime) + "/bus";
    return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

void ask_earlier_instance_to_restore(const std::string& display, const std::string& activation_token) {
    if (!session_bus_configured()) return;
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus_for_restore,
              new RestoreAsk{instance_bus_name(display), display, activation_token});
}

// --- the earlier instance's side ---------------------------------------------------

struct InstanceBus::State {
    Restore restore;
    std::string display;
    guint owner_id = 0;
    guint object_id = 0;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* node = nullptr;
};

namespace {

void on_method_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* state = static_cast<InstanceBus::State*>(data);
    if (g_strcmp0(method, kMethod) != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", "");
        return;
    }
    if (!caller_is_this_user(bus, sender)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "another user's instance");
        return;
    }
    GVariant* platform_data = nullptr;
    g_variant_get(parameters, "(@a{sv})", &platform_data);
    const std::string display = text_of(platform_data, "display");
    const std::string token = text_of(platform_data, "activation-token");
    g_variant_unref(platform_data);
    // Two displays whose names make the same bus name: a window on the
    // other compositor is no business of this one's.
    const bool restored = display == state->display && state->restore && state->restore(token);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", restored));
}

const GDBusInterfaceVTable kVTable = {on_method_call, nullptr, nullptr, {nullptr}};

void on_bus_acquired(GDBusConnection* bus, const gchar*, gpointer data) {
    auto* state = static_cast<InstanceBus::State*>(data);
    state->bus = G_DBUS_CONNECTION(g_object_ref(bus));
    GError* error = nullptr;
    state->object_id = g_dbus_connection_register_object(bus, kObjectPath, state->node->interfaces[0], &kVTable,
                                                         state, nullptr, &error);
    if (!state->object_id) {
        std::fprintf(stderr, "tavrel: a later start cannot reach this window: %s\n", error ? error->message : "?");
        g_clear_error(&error);
    }
}

void on_name_lost(GDBusConnection*, const gchar*, gpointer) {
    // Another instance of this user holds it (its lock elsewhere): later
    // starts ask that one, as they would with no lock at all.
}

}  // namespace

InstanceBus::InstanceBus(const std::string& display, Restore restore) : state_(std::make_unique<State>()) {
    state_->restore = std::move(restore);
    state_->display = display;
    if (!session_bus_configured()) return;
    state_->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (!state_->node) return;
    state_->owner_id = g_bus_own_name(G_BUS_TYPE_SESSION, instance_bus_name(display).c_str(),
                                      G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus_acquired, nullptr, on_name_lost,
                                      state_.get(), nullptr);
}

InstanceBus::~InstanceBus() {
    if (state_->object_id && state_->bus) g_dbus_connection_unregister_object(state_->bus, state_->object_id);
    if (state_->owner_id) g_bus_unown_name(state_->owner_id);
    if (state_->bus) g_object_unref(state_->bus);
    if (state_->node) g_dbus_node_info_unref(state_->node);
}

// --- what the window's own side knows of being minimised ---------------------------

namespace {

constexpr const char* kAskedToMinimise = "tavrel-asked-to-minimise";
// What the window knows since it asked: only that, or that it has lost the
// focus as well, as a minimised window does.
enum Since { Nothing = 0, Asked = 1, AskedAndLeft = 2 };

Since since(GtkWidget* window) { return Since(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(window), kAskedToMinimise))); }
void set_since(GtkWidget* window, Since s) { g_object_set_data(G_OBJECT(window), kAskedToMinimise, GINT_TO_POINTER(s)); }

// Focus that comes back after it left means the window is in sight again.
// Focus before that says nothing: a compositor may confirm the focus the
// click on the minimise button gave only after the window asked, and one
// that cannot minimise leaves the window focused.
void focus_came(GtkWidget* window) {
    if (since(window) == AskedAndLeft) set_since(window, Nothing);
}
void focus_went(GtkWidget* window) {
    if (since(window) == Asked) set_since(window, AskedAndLeft);
}

gboolean on_focus_in(GtkWidget* window, GdkEvent*, gpointer) {
    focus_came(window);
    return FALSE;
}

gboolean on_focus_out(GtkWidget* window, GdkEvent*, gpointer) {
    focus_went(window);
    return FALSE;
}

// Mapped anew, or GDK leaving the iconified state, is the window in sight.
gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer) {
    set_since(window, Nothing);
    return FALSE;
}

// A configure by itself says nothing: compositors send one as they
// minimise a window. The activated state it carries does, as focus.
gboolean on_window_state(GtkWidget* window, GdkEventWindowState* e, gpointer) {
    if ((e->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && !(e->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
        set_since(window, Nothing);
    } else if (e->changed_mask & GDK_WINDOW_STATE_FOCUSED) {
        if (e->new_window_state & GDK_WINDOW_STATE_FOCUSED) focus_came(window);
        else focus_went(window);
    }
    return FALSE;
}

// The launcher's token tells the compositor the user asked for the window;
// without one GTK asks for a token of its own, which a compositor may
// refuse.
void present(GtkWindow* window, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* d = gtk_widget_get_display(GTK_WIDGET(window));
    if (!token.empty() && GDK_IS_WAYLAND_DISPLAY(d)) gdk_wayland_display_set_startup_notification_id(d, token.c_str());
#else
    (void)token;
#endif
    gtk_window_present(window);
}

}  // namespace

void note_asked_to_minimise(GtkWindow* window) {
    GObject* o = G_OBJECT(window);
    if (!g_object_get_data(o, "tavrel-minimise-watched")) {
        g_object_set_data(o, "tavrel-minimise-watched", GINT_TO_POINTER(1));
        g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), nullptr);
        g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), nullptr);
        g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);
        g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
    }
    set_since(GTK_WIDGET(window), Asked);
}

bool seems_minimised(GtkWindow* window) {
    if (since(GTK_WIDGET(window)) != Nothing) return true;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
    return gw && (gdk_window_get_state(gw) & GDK_WINDOW_STATE_ICONIFIED);
}

// --- the toolkit's side ------------------------------------------------------------

namespace {

std::string display_name() {
    GdkDisplay* d = gdk_display_get_default();
    const char* name = d ? gdk_display_get_name(d) : nullptr;
    return name ? name : "";
}

}  // namespace

void GtkToolkit::own_instance_name(NativeHandle main_window) {
    marked_window_ = main_window;
    if (!instance_bus_)
        instance_bus_ = std::make_unique<InstanceBus>(
            display_name(), [this](const std::string& token) { return restore_marked_window(token); });
}

void GtkToolkit::ask_marked_instance_to_restore() { ask_earlier_instance_to_restore(display_name(), activation_token_); }

// Restored only when minimised, as on X11; a window in sight is left where
// it is, not brought forward.
bool GtkToolkit::restore_marked_window(const std::string& activation_token) {
    GtkWidget* top = toplevel_for_handle(marked_window_);
    const bool minimised = top && seems_minimised(GTK_WINDOW(top));
    if (tracing())
        std::fprintf(stderr, "tavrel: a later start asked to restore the window: %s, %s\n",
                     minimised ? "minimised" : "not minimised", activation_token.empty() ? "no token" : "a token");
    if (minimised) present(GTK_WINDOW(top), activation_token);
    return minimised;
}

}  // namespace tavrel
