#include "platform/gtk/gtk_app_icon.h"

#include <gtk/gtk.h>

#include <string>

namespace tavrel {

void set_default_window_icon() {
    // The renders from 16 to 128 pixels: the desktop picks the nearest for
    // its task list and switcher instead of scaling one. 256 would only
    // quadruple what every window carries on the X server.
    static const int sizes[] = {16, 24, 32, 48, 64, 128};
    GList* icons = nullptr;
    for (int size : sizes) {
        const std::string path = "/tavrel/icon/" + std::to_string(size) + ".png";
        if (GdkPixbuf* p = gdk_pixbuf_new_from_resource(path.c_str(), nullptr)) icons = g_list_append(icons, p);
    }
    if (!icons) return;
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}  // namespace tavrel
