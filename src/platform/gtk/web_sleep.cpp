#include "platform/gtk/web_sleep.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavrel {

namespace {

const char* const kTypedKey = "tavrel-page-typed";

// Per web process, in MiB. Past a third of it the engine drops its caches
// and collects garbage, past half it does so at once; it never ends a page
// by itself (kill threshold 0): letting whole pages go is the tabs' own
// sleeping, which keeps their place and history.
constexpr guint kWebProcessLimitMib = 768;
constexpr double kConservative = 0.33;
constexpr double kStrict = 0.5;
constexpr guint kNetworkProcessLimitMib = 512;

gboolean on_key(GtkWidget* w, GdkEventKey* key, gpointer) {
    if (is_text_key(key)) g_object_set_data(G_OBJECT(w), kTypedKey, GINT_TO_POINTER(1));
    return FALSE;
}

void on_load(WebKitWebView* v, WebKitLoadEvent load_event, gpointer) {
    if (load_event == WEBKIT_LOAD_COMMITTED) g_object_set_data(G_OBJECT(v), kTypedKey, nullptr);
}

WebKitMemoryPressureSettings* pressure_settings(guint limit_mib) {
    WebKitMemoryPressureSettings* s = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(s, limit_mib);
    // The strict threshold must lie above the conservative one when set.
    webkit_memory_pressure_settings_set_strict_threshold(s, kStrict);
    webkit_memory_pressure_settings_set_conservative_threshold(s, kConservative);
    webkit_memory_pressure_settings_set_kill_threshold(s, 0);
    return s;
}

}  // namespace

bool is_text_key(const GdkEventKey* key) {
    if (key->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK)) return false;
    switch (key->keyval) {
    case GDK_KEY_BackSpace:
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        return true;
    default:
        // An input method's keys reach the page through the same events.
        return gdk_keyval_to_unicode(key->keyval) != 0;
    }
}

void watch_page_typing(WebKitWebView* view) {
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
}

bool page_keeps_awake(WebKitWebView* view) {
    if (!view) return false;
    if (webkit_web_view_is_playing_audio(view)) return true;
    return g_object_get_data(G_OBJECT(view), kTypedKey) != nullptr;
}

void set_network_memory_pressure() {
    WebKitMemoryPressureSettings* s = pressure_settings(kNetworkProcessLimitMib);
    webkit_website_data_manager_set_memory_pressure_settings(s);
    webkit_memory_pressure_settings_free(s);
}

WebKitWebContext* make_web_context(WebKitWebsiteDataManager* data) {
    WebKitMemoryPressureSettings* s = pressure_settings(kWebProcessLimitMib);
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", s, nullptr));
    webkit_memory_pressure_settings_free(s);
    return context;
}

}  // namespace tavrel
