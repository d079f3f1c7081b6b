// The status strip's window on X11. The core asks for a bare child-style
// window; here the same look and manners come from window hints: no frame,
// no entry in the task list or pager, never focused, kept above the main
// window and moving with it (the core places it after every move of the
// main window).
#include "platform/gtk/gtk_native.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_toolkit.h"

namespace tavrel {

namespace {

constexpr const char* kPassThroughKey = "tavrel-status-pass-through";
constexpr const char* kTakesClicksKey = "tavrel-status-takes-clicks";

// While the strip only shows text, the pointer goes through it to the page
// below. Otherwise a link lying under the strip could be hovered (the strip
// shows its address right over it) but not clicked. While it reports a
// download, it takes the click itself (to open the downloads window).
void pass_pointer_through(GtkWidget* window) {
    if (g_object_get_data(G_OBJECT(window), kTakesClicksKey)) {
        gtk_widget_input_shape_combine_region(window, nullptr);
        return;
    }
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(window, nothing);
    cairo_region_destroy(nothing);
}

// Realising a child without a window of its own resets the input shape of
// the window it draws on, and the strip's children are realised when it is
// first shown: the shape is set again once the window is on screen.
gboolean on_strip_mapped(GtkWidget* window, GdkEvent*, gpointer) {
    pass_pointer_through(window);
    return FALSE;
}

}  // namespace

void GtkNative::set_child_style(NativeHandle window) {
    GtkWidget* widget = platform_.toplevel_for_handle(window);
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    GtkWindow* strip = GTK_WINDOW(widget);

    gtk_window_set_decorated(strip, FALSE);
    gtk_window_set_skip_taskbar_hint(strip, TRUE);
    gtk_window_set_skip_pager_hint(strip, TRUE);
    gtk_window_set_accept_focus(strip, FALSE);
    gtk_window_set_focus_on_map(strip, FALSE);
    // A window manager reads the type when the window is mapped. An
    // undecorated transient helper is shown, moved and hidden exactly where
    // it is asked to be, with or without a window manager. The runtime has
    // already made the strip transient for the main window that loaded it,
    // which keeps it above that window and minimises it along.
    if (!gtk_widget_get_mapped(widget)) gtk_window_set_type_hint(strip, GDK_WINDOW_TYPE_HINT_UTILITY);

    pass_pointer_through(widget);
    if (!g_object_get_data(G_OBJECT(widget), kPassThroughKey)) {
        g_object_set_data(G_OBJECT(widget), kPassThroughKey, GINT_TO_POINTER(1));
        g_signal_connect(widget, "map-event", G_CALLBACK(on_strip_mapped), nullptr);
    }
}

void GtkNative::set_click_through(NativeHandle window, bool through) {
    GtkWidget* widget = platform_.toplevel_for_handle(window);
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    g_object_set_data(G_OBJECT(widget), kTakesClicksKey, through ? nullptr : GINT_TO_POINTER(1));
    pass_pointer_through(widget);
}

}  // namespace tavrel
