// The status strip's window on X11. The core asks for a bare child-style
// window; here the same look and manners come from window hints: no frame,
// no entry in the task list or pager, never focused, kept above the main
// window and moving with it (the core places it after every move of the
// main window).
#include "platform/gtk/gtk_native.h"

#include <gtk/gtk.h>

#include "platform/gtk/gtk_platform.h"

namespace tavrel {

void GtkNative::set_child_style(NativeHandle window) {
    GtkWidget* widget = platform_.toplevel_for_handle(window);
    if (!widget || !GTK_IS_WINDOW(widget)) return;
    GtkWindow* strip = GTK_WINDOW(widget);

    gtk_window_set_decorated(strip, FALSE);
    gtk_window_set_skip_taskbar_hint(strip, TRUE);
    gtk_window_set_skip_pager_hint(strip, TRUE);
    gtk_window_set_accept_focus(strip, FALSE);
    gtk_window_set_focus_on_map(strip, FALSE);
    // A window manager reads the type only when the window is mapped; an
    // undecorated transient helper is shown, moved and hidden exactly where
    // it is asked to be, with or without a window manager.
    if (!gtk_widget_get_mapped(widget)) gtk_window_set_type_hint(strip, GDK_WINDOW_TYPE_HINT_UTILITY);
    // The runtime makes a window transient for the window that loaded it,
    // so the strip already stays above the main window and is minimised with
    // it; a strip loaded without an owner has nothing to attach to.
    // The strip only shows text. Letting the pointer through keeps it from
    // stealing the hover from the page under it, which would end the very
    // status text it shows and make it flicker.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, nothing);
    cairo_region_destroy(nothing);
}

}  // namespace tavrel
