#include "platform/gtk/gtk_x11.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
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
    // Both fields can share one buffer because Xlib copies the strings into its request.
    XSetClassHint(GDK_DISPLAY_XDISPLAY(display), id, &hint);
    gdk_display_flush(display);
}

bool x11_frame_extents(GtkWidget* toplevel, int& left, int& right, int& top, int& bottom) {
    left = right = top = bottom = 0;
    GdkWindow* w = toplevel ? gtk_widget_get_window(toplevel) : nullptr;
    if (!w || !GDK_IS_X11_WINDOW(w)) return false;
    GdkDisplay* display = gdk_window_get_display(w);
    if (!gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(w),
                                             gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"))) {
        // A window nobody has reparented has no frame at all. Measuring one
        // anyway compares the size of the configure being handled with the
        // server's size now, which a drag has already moved on: a frame made
        // of the difference would swallow the drag's last size.
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        gdk_x11_display_error_trap_push(display);
        const Status ok = XQueryTree(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(w), &root, &parent, &children, &n);
        gdk_x11_display_error_trap_pop_ignored(display);
        if (children) XFree(children);
        return ok && parent == root;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    gdk_x11_display_error_trap_push(display);
    int status = XGetWindowProperty(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(w),
                                    gdk_x11_get_xatom_by_name_for_display(display, "_NET_FRAME_EXTENTS"),
                                    0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 4 && data) {
        // Format 32 arrives as longs; the sizes are device pixels.
        const long* v = reinterpret_cast<const long*>(data);
        const int scale = std::max(1, gdk_window_get_scale_factor(w));
        left = int(v[0]) / scale;
        right = int(v[1]) / scale;
        top = int(v[2]) / scale;
        bottom = int(v[3]) / scale;
    }
    if (data) XFree(data);
    return true;
}

}  // namespace tavrel
