// The few X11 calls of the runtime, kept apart: the X11 headers define
// macros (None, Status, Bool) that clash with the program's own names.
#pragma once

#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tavrel {

// The X11 id of a toplevel's window (realised first); 0 when it has none.
unsigned long x11_window_id(GtkWidget* toplevel);
// Sets both parts of WM_CLASS to the name.
void x11_set_class_hint(GtkWidget* toplevel, const std::string& name);
// The frame the window manager puts around a toplevel, as the manager
// itself publishes it (_NET_FRAME_EXTENTS; zeros while it has published
// none), or zeros when the window stands on the root unframed. False, with
// zeros, when a frame may exist that no manager describes.
bool x11_frame_extents(GtkWidget* toplevel, int& left, int& right, int& top, int& bottom);

}  // namespace tavrel
