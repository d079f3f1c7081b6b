#include "platform/gtk/gtk_x11.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xutil.h>

#include <vector>

namespace tavrel {

unsigned long x11_window_id(GtkWidget* toplevel) {
    if (!toplevel) return 0;
    gtk_widget_realize(toplevel);
    GdkWindow* w = gtk_widget_get_window(toplevel);
    if (!w || !GDK_IS_X11_WINDOW(w)) return 0;
    return GDK_WINDOW_XID(w);
}

void x11_set_class_hint(GtkWidget* toplevel, const std::string& name) {
    unsigned long id = x11_window_id(toplevel);
    if (!id) return;
    GdkDisplay* display = gtk_widget_get_display(toplevel);
    if (!GDK_IS_X11_DISPLAY(display)) return;
    // XSetClassHint wants writable strings.
    std::vector<char> text(name.begin(), name.end());
    text.push_back('\0');
    XClassHint hint;
    hint.res_name = text.data();
    hint.res_class = text.data();
    XSetClassHint(GDK_DISPLAY_XDISPLAY(display), id, &hint);
    gdk_display_flush(display);
}

}  // namespace tavrel
