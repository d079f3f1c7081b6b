#include "platform/gtk/web_first_frame.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrel {

namespace {

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

void draw_child(GtkWidget* child, gpointer data) {
    auto* args = static_cast<std::pair<GtkWidget*, cairo_t*>*>(data);
    gtk_container_propagate_draw(GTK_CONTAINER(args->first), child, args->second);
}

// Runs before the engine's own drawing (the signal's class handler runs last)
// and stops it: the page's background, then whatever the engine has put in
// the view (its dialogs), which must show even before the page does.
gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer) {
    GdkRGBA background{1, 1, 1, 1};
    webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
    cairo_save(cr);
    gdk_cairo_set_source_rgba(cr, &background);
    cairo_paint(cr);
    cairo_restore(cr);
    std::pair<GtkWidget*, cairo_t*> args{widget, cr};
    gtk_container_forall(GTK_CONTAINER(widget), draw_child, &args);
    if (tracing()) std::fprintf(stderr, "tavrel: view drawn before its first page\n");
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A load that ends before committing (refused, stopped, turned into a
    // download) leaves a web process with nothing in flight: the engine's
    // own drawing costs no wait from then on.
    if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) static_cast<FirstFrameGuard*>(data)->lift();
}

void on_gone(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    static_cast<FirstFrameGuard*>(data)->lift();
}

}  // namespace

FirstFrameGuard::FirstFrameGuard(WebKitWebView* view) : view_(view) {
    g_signal_connect(view, "draw", G_CALLBACK(on_draw), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_gone), this);
}

FirstFrameGuard::~FirstFrameGuard() { lift(); }

void FirstFrameGuard::lift() {
    if (!view_) return;
    g_signal_handlers_disconnect_by_data(view_, this);
    view_ = nullptr;
}

}  // namespace tavrel
