/*
 * Tells whether the display is Wayland's, and works out from a maximised window's size how much of
 * the monitor is taken.
 */
#include "platform/gtk/gtk_wayland.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <algorithm>

namespace tavrel {

bool display_is_wayland() {
#ifdef GDK_WINDOWING_WAYLAND
    GdkDisplay* d = gdk_display_get_default();
    return d && GDK_IS_WAYLAND_DISPLAY(d);
#else
    return false;
#endif
}

void WaylandPanels::learn(int monitor_width, int monitor_height, int maximised_width, int maximised_height) {
    if (maximised_width <= 0 || maximised_height <= 0) return;
    // A 1920x1080 monitor and a 1920x1048 window give right 0, bottom 32.
    right = std::max(0, monitor_width - maximised_width);
    bottom = std::max(0, monitor_height - maximised_height);
}

}  // namespace tavrel
