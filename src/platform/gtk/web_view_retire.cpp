#include "platform/gtk/web_view_retire.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavrel {

namespace {

// The page's own script cannot reach into this world, so it cannot replace
// the call that takes it out of fullscreen.
const char* const kRetireWorld = "tavrel-retire";
const char* const kLeaveFullscreen = "if (document.fullscreenElement) await document.exitFullscreen();";

// How long a page may take to leave fullscreen before its web process is
// ended instead; a page that hangs never answers.
constexpr guint kLeaveTimeoutMs = 3000;

struct Retiring {
    WebKitWebView* view = nullptr;  // the reference handed over
    bool last_of_process = false;
    guint timeout = 0;
    bool done = false;
};

gboolean release_later(gpointer data) {
    g_object_unref(data);
    return G_SOURCE_REMOVE;
}

// Destroying the view closes its page. The last reference goes one turn of
// the loop later: the engine may still be delivering what it started.
void destroy_and_release(WebKitWebView* view) {
    gtk_widget_destroy(GTK_WIDGET(view));
    g_idle_add(release_later, view);
}

void finish(Retiring* r) {
    if (r->done) return;
    r->done = true;
    if (r->timeout) g_source_remove(r->timeout);
    r->timeout = 0;
    if (r->last_of_process) webkit_web_view_terminate_web_process(r->view);
    destroy_and_release(r->view);
    delete r;
}

void on_left(GObject*, GAsyncResult* result, gpointer data) {
    auto* r = static_cast<Retiring*>(data);
    // Answered or failed (a page that refused, a web process that ended):
    // either way the engine has nothing of the transition left to deliver.
    GError* error = nullptr;
    if (JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(r->view, result, &error))
        g_object_unref(value);
    g_clear_error(&error);
    finish(r);
}

gboolean on_leave_timeout(gpointer data) {
    auto* r = static_cast<Retiring*>(data);
    r->timeout = 0;
    // Ending the page's process makes the pending call fail, which finishes.
    webkit_web_view_terminate_web_process(r->view);
    return G_SOURCE_REMOVE;
}

}  // namespace

void retire_engine_view(WebKitWebView* view, const RetireState& state) {
    if (!state.fullscreen) {
        if (state.last_of_process) webkit_web_view_terminate_web_process(view);
        gtk_widget_destroy(GTK_WIDGET(view));
        if (state.inside_signal)
            g_idle_add(release_later, view);
        else
            g_object_unref(view);
        return;
    }
    // The window the page made fullscreen comes back at once, as the tab
    // disappears; the view leaves fullscreen out of sight.
    if (state.fullscreened) gtk_window_unfullscreen(state.fullscreened);
    auto* r = new Retiring;
    r->view = view;
    r->last_of_process = state.last_of_process;
    r->timeout = g_timeout_add(kLeaveTimeoutMs, on_leave_timeout, r);
    webkit_web_view_call_async_javascript_function(view, kLeaveFullscreen, -1, nullptr, kRetireWorld, nullptr,
                                                   nullptr, on_left, r);
}

}  // namespace tavrel
