#include "platform/gtk/gtk_instance_bus.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/gtk/gtk_toolkit.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// The name matches the program's AppStream id; the desktop entry, and the
// app_id the compositor sees, is "tavrel", which is no valid bus name.
constexpr const char* kBusName = "org.tavrel.tavrel";
constexpr const char* kObjectPath = "/org/tavrel/tavrel";
constexpr const char* kInterface = "org.tavrel.tavrel.Instance";
constexpr const char* kMethod = "CommandLine";

constexpr const char* kIntrospection =
    "<node>"
    "  <interface name='org.tavrel.tavrel.Instance'>"
    "    <method name='CommandLine'>"
    "      <arg type='as' name='arguments' direction='in'/>"
    "      <arg type='a{sv}' name='platform_data' direction='in'/>"
    "      <arg type='b' name='taken' direction='out'/>"
    "    </method>"
    "  </interface>"
    "</node>";

// A later start waits this long for the earlier one's answer before it
// opens a window of its own; the earlier one this long for the bus to say
// who called.
constexpr int kHandOverTimeoutMs = 3000;
constexpr int kCallerCheckTimeoutMs = 1000;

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

}  // namespace

bool session_bus_configured() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    // Where a session runs one bus per user, GLib finds it here.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    const std::string socket = std::string(runtime) + "/bus";
    return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS);
}

bool hand_over_to_earlier_instance(const HandedCommandLine& line) {
    if (!session_bus_configured()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
    for (const std::string& a : line.arguments) g_variant_builder_add(&args, "s", a.c_str());
    GVariantBuilder data;
    g_variant_builder_init(&data, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&data, "{sv}", "display", g_variant_new_string(line.display.c_str()));
    if (!line.activation_token.empty())
        g_variant_builder_add(&data, "{sv}", "activation-token", g_variant_new_string(line.activation_token.c_str()));
    // No auto-start: nobody owning the name just means no earlier instance.
    GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, kObjectPath, kInterface, kMethod,
                                                  g_variant_new("(asa{sv})", &args, &data), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, kHandOverTimeoutMs, nullptr, &error);
    bool taken = false;
    if (reply) {
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        taken = b;
        g_variant_unref(reply);
    } else {
        g_clear_error(&error);
    }
    g_object_unref(bus);
    return taken;
}

// --- the earlier instance's side ---------------------------------------------------

struct InstanceBus::State {
    Take take;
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
    HandedCommandLine line;
    GVariantIter* items = nullptr;
    GVariant* platform_data = nullptr;
    g_variant_get(parameters, "(as@a{sv})", &items, &platform_data);
    const gchar* item = nullptr;
    while (g_variant_iter_next(items, "&s", &item)) line.arguments.emplace_back(item);
    g_variant_iter_free(items);
    line.display = text_of(platform_data, "display");
    line.activation_token = text_of(platform_data, "activation-token");
    g_variant_unref(platform_data);
    const bool taken = state->take && state->take(line);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", taken));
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
    // Another instance of this user holds it (on another display): later
    // starts here open windows of their own, as with no earlier instance.
}

}  // namespace

InstanceBus::InstanceBus(Take take) : state_(std::make_unique<State>()) {
    state_->take = std::move(take);
    if (!session_bus_configured()) return;
    state_->node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    if (!state_->node) return;
    state_->owner_id = g_bus_own_name(G_BUS_TYPE_SESSION, kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                      on_bus_acquired, nullptr, on_name_lost, state_.get(), nullptr);
}

InstanceBus::~InstanceBus() {
    if (state_->object_id && state_->bus) g_dbus_connection_unregister_object(state_->bus, state_->object_id);
    if (state_->owner_id) g_bus_unown_name(state_->owner_id);
    if (state_->bus) g_object_unref(state_->bus);
    if (state_->node) g_dbus_node_info_unref(state_->node);
}

// --- the toolkit's side ------------------------------------------------------------

namespace {

std::string display_name() {
    GdkDisplay* d = gdk_display_get_default();
    const char* name = d ? gdk_display_get_name(d) : nullptr;
    return name ? name : "";
}

// The compositor decides whether the window comes forward (and out of the
// minimised state): with the launcher's token it knows the user asked for
// it; without one GTK asks for a token of its own.
void present(GtkWidget* top, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* d = gtk_widget_get_display(top);
    if (!token.empty() && GDK_IS_WAYLAND_DISPLAY(d)) gdk_wayland_display_set_startup_notification_id(d, token.c_str());
#else
    (void)token;
#endif
    gtk_window_present(GTK_WINDOW(top));
}

}  // namespace

void GtkToolkit::own_instance_name(NativeHandle main_window) {
    marked_window_ = main_window;
    if (!instance_bus_)
        instance_bus_ = std::make_unique<InstanceBus>([this](const HandedCommandLine& line) {
            return take_handed_command_line(line);
        });
}

bool GtkToolkit::take_handed_command_line(const HandedCommandLine& line) {
    const HandOverReading reading = read_handed_command_line(line, display_name());
    if (reading.what == HandOverReading::What::Refuse || !rt_) return false;
    GtkWidget* top = toplevel_for_handle(marked_window_);
    Control* start = rt_->find(rt_->start_window());
    if (!top || !start) return false;
    // The core opens it as it opens the command line's address.
    if (reading.what == HandOverReading::What::OpenTab)
        rt_->raise(*start, EventKind::AddressHandedOver, 0, 0, 0, reading.address);
    present(top, line.activation_token);
    return reading.what == HandOverReading::What::OpenTab;
}

}  // namespace tavrel
