// The frame's native operations on X11: the strip the desktop reserves for
// its panels, the window's cut-corner shape, the sizing cursors, and handing
// a press on the border or the title to the toolkit's own resize and move.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gtk/gtk_native.h"
#include "platform/gtk/gtk_record.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/gtk/gtk_wayland.h"

namespace tavrel {

namespace {

GtkWindow* as_window(GtkWidget* w) { return w && GTK_IS_WINDOW(w) ? GTK_WINDOW(w) : nullptr; }

// Wayland has no window shapes: what lies outside the shape is cleared to
// transparent after the whole window has drawn (children included, which
// draw into the toplevel's surface past any clip it sets), and the
// compositor shows what is behind. The surface's buffer has an alpha
// channel whatever the visual.
constexpr const char* kSurfaceShape = "tavrel-surface-shape";

gboolean clear_outside_shape(GtkWidget* top, cairo_t* cr, gpointer) {
    auto* shape = static_cast<cairo_region_t*>(g_object_get_data(G_OBJECT(top), kSurfaceShape));
    if (!shape) return FALSE;
    const cairo_rectangle_int_t all{0, 0, gtk_widget_get_allocated_width(top), gtk_widget_get_allocated_height(top)};
    cairo_region_t* outside = cairo_region_create_rectangle(&all);
    cairo_region_subtract(outside, shape);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    for (int i = 0, n = cairo_region_num_rectangles(outside); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(outside, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_region_destroy(outside);
    return FALSE;
}

// GTK sets a window's opaque region anew as it lays the window out; the
// shape's comes back after it.
void restore_opaque_region(GtkWidget* top, GdkRectangle*, gpointer) {
    auto* shape = static_cast<cairo_region_t*>(g_object_get_data(G_OBJECT(top), kSurfaceShape));
    if (GdkWindow* gw = gtk_widget_get_window(top); gw && shape) gdk_window_set_opaque_region(gw, shape);
}

GdkMonitor* primary_monitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return nullptr;
    GdkMonitor* m = gdk_display_get_primary_monitor(display);
    // A bare X server often names no primary output; its first one is the screen.
    if (!m && gdk_display_get_n_monitors(display) > 0) m = gdk_display_get_monitor(display, 0);
    return m;
}

// Where the pointer is now, in root coordinates, and the time of the event
// being handled: what the toolkit's drags want to start from.
void pointer_now(int& x, int& y, guint32& time) {
    x = 0;
    y = 0;
    time = gtk_get_current_event_time();
    double rx = 0, ry = 0;
    if (GdkEvent* e = gtk_get_current_event()) {
        bool have = gdk_event_get_root_coords(e, &rx, &ry);
        gdk_event_free(e);
        if (have) {
            x = int(rx);
            y = int(ry);
            return;
        }
    }
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
        gdk_device_get_position(pointer, nullptr, &x, &y);
}

bool hit_code_edge(int32_t code, GdkWindowEdge& edge) {
    switch (code) {
        case 10: edge = GDK_WINDOW_EDGE_WEST; return true;
        case 11: edge = GDK_WINDOW_EDGE_EAST; return true;
        case 12: edge = GDK_WINDOW_EDGE_NORTH; return true;
        case 13: edge = GDK_WINDOW_EDGE_NORTH_WEST; return true;
        case 14: edge = GDK_WINDOW_EDGE_NORTH_EAST; return true;
        case 15: edge = GDK_WINDOW_EDGE_SOUTH; return true;
        case 16: edge = GDK_WINDOW_EDGE_SOUTH_WEST; return true;
        case 17: edge = GDK_WINDOW_EDGE_SOUTH_EAST; return true;
        default: return false;
    }
}

const char* cursor_name(int32_t cursor_id) {
    switch (cursor_id) {
        case 32512: return "default";
        case 32642: return "nwse-resize";
        case 32643: return "nesw-resize";
        case 32644: return "ew-resize";
        case 32645: return "ns-resize";
        default: return nullptr;
    }
}

// For the program's own GUI tests only: with TAVREL_TEST_HOOKS set, the
// name of the cursor last set is published on the main window as the text
// property _TAVREL_CURSOR, where xprop can read it.
void publish_cursor_name(GdkWindow* window, const char* name) {
    static const bool hooks = std::getenv("TAVREL_TEST_HOOKS") != nullptr;
    if (!hooks || !window) return;
    GdkWindow* top = gdk_window_get_toplevel(window);
    gdk_property_change(top, gdk_atom_intern_static_string("_TAVREL_CURSOR"),
                        gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                        reinterpret_cast<const guchar*>(name), int(strlen(name)));
}

// A press on the title arms a move; the move starts once the pointer has
// gone further than the drag threshold with the button still down. Starting
// it at the press would let a window manager take the pointer at once, and
// the second press of a double click (which toggles maximise) would never
// reach us. The pointer is polled, not watched through events, so that no
// event mask of the title widget needs to change while its press is held.
struct PendingMove {
    GtkToolkit* platform = nullptr;
    NativeHandle window = 0;
    int x = 0, y = 0;  // root coordinates of the press
    guint source = 0;
};
PendingMove pending_move;

constexpr guint kMovePollMs = 10;

gboolean poll_pending_move(gpointer) {
    PendingMove& m = pending_move;
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) {
        m.source = 0;
        return G_SOURCE_REMOVE;
    }
    int x = 0, y = 0;
    GdkModifierType state{};
    gdk_window_get_device_position(gdk_get_default_root_window(), pointer, &x, &y, &state);
    if (!(state & GDK_BUTTON1_MASK)) {  // released where it was pressed: a click
        m.source = 0;
        return G_SOURCE_REMOVE;
    }
    gint threshold = 8;
    g_object_get(gtk_settings_get_default(), "gtk-dnd-drag-threshold", &threshold, nullptr);
    if (std::abs(x - m.x) <= threshold && std::abs(y - m.y) <= threshold) return G_SOURCE_CONTINUE;
    m.source = 0;
    if (GtkWindow* top = as_window(m.platform->toplevel_for_handle(m.window)))
        gtk_window_begin_move_drag(top, 1, m.x, m.y, GDK_CURRENT_TIME);
    return G_SOURCE_REMOVE;
}

}  // namespace

EdgeRect GtkNative::taskbar_rect() {
    GdkMonitor* m = primary_monitor();
    if (!m) return {};
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &wa);
    if (display_is_wayland()) {
        // The compositor publishes no work area; what a maximised window
        // showed of its panels stands for it (gtk_wayland.h).
        const WaylandPanels& panels = platform_.wayland_panels();
        if (panels.bottom >= panels.right && panels.bottom > 0)
            return {g.x, g.y + g.height - panels.bottom, g.x + g.width, g.y + g.height};
        if (panels.right > 0) return {g.x + g.width - panels.right, g.y, g.x + g.width, g.y + g.height};
        return {};
    }

    // The desktop's panels are what its work area leaves out of the monitor.
    // The largest strip stands for the one taskbar the frame knows about.
    const int top = wa.y - g.y;
    const int bottom = (g.y + g.height) - (wa.y + wa.height);
    const int left = wa.x - g.x;
    const int right = (g.x + g.width) - (wa.x + wa.width);
    const int most = std::max({top, bottom, left, right});
    if (most <= 0) return {};
    if (most == bottom) return {g.x, wa.y + wa.height, g.x + g.width, g.y + g.height};
    if (most == top) return {g.x, g.y, g.x + g.width, wa.y};
    if (most == left) return {g.x, g.y, wa.x, g.y + g.height};
    return {wa.x + wa.width, g.y, g.x + g.width, g.y + g.height};
}

uint64_t GtkNative::create_round_rect_region(int32_t left, int32_t top, int32_t right,
                                             int32_t bottom, int32_t ew, int32_t eh) {
    // The shape leaves out the right and bottom edge lines, so it covers
    // [left, right - 1) x [top, bottom - 1). A pixel belongs to it when its
    // centre lies inside the rounded rectangle, so the corners are cut row
    // by row, a cairo region being a set of rectangles.
    cairo_region_t* region = cairo_region_create();
    const int w = right - left - 1, h = bottom - top - 1;
    if (w > 0 && h > 0) {
        const double rx = std::min(ew / 2.0, w / 2.0), ry = std::min(eh / 2.0, h / 2.0);
        auto cut_at_row = [&](int row) {  // pixels left out at each end of a corner row
            const double dy = ry - (row + 0.5);
            if (dy <= 0 || rx <= 0 || ry <= 0) return 0;
            const double dx = rx * std::sqrt(std::max(0.0, 1.0 - (dy / ry) * (dy / ry)));
            return std::max(0, int(std::ceil(rx - dx - 0.5)));
        };
        const int corner_rows = std::min(int(std::ceil(ry)), (h + 1) / 2);
        for (int row = 0; row < corner_rows; ++row) {
            const int cut = cut_at_row(row);
            if (cut * 2 >= w) continue;
            cairo_rectangle_int_t upper{left + cut, top + row, w - 2 * cut, 1};
            cairo_rectangle_int_t lower{left + cut, top + h - 1 - row, w - 2 * cut, 1};
            cairo_region_union_rectangle(region, &upper);
            cairo_region_union_rectangle(region, &lower);
        }
        if (h > 2 * corner_rows) {
            cairo_rectangle_int_t middle{left, top + corner_rows, w, h - 2 * corner_rows};
            cairo_region_union_rectangle(region, &middle);
        }
    }
    const uint64_t id = next_id_++;
    regions_[id] = region;
    return id;
}

bool GtkNative::set_window_region(NativeHandle window, uint64_t region, bool redraw) {
    auto it = regions_.find(region);
    GtkWidget* top = platform_.toplevel_for_handle(window);
    if (it == regions_.end() || !top) return false;
    auto* shape = static_cast<cairo_region_t*>(it->second);
    // The toolkit keeps copies; ours is spent once handed over, as the
    // window owns the region from here on.
    if (display_is_wayland()) {
        // The compositor knows input and opaque regions but no shapes: the
        // cut corners and the last row and column take no clicks, are not
        // claimed as opaque and are drawn transparent. The regions are the
        // surface's, which a maximised window's margins begin before.
        Control* record = platform_.control_for_handle(window);
        const Ctl* w = record ? &gtk_record(*record) : nullptr;
        cairo_region_t* on_surface = cairo_region_copy(shape);
        if (w) cairo_region_translate(on_surface, -w->surface_shift_x, -w->surface_shift_y);
        gtk_widget_input_shape_combine_region(top, on_surface);
        if (GdkWindow* gw = gtk_widget_get_window(top)) gdk_window_set_opaque_region(gw, on_surface);
        if (!g_object_get_data(G_OBJECT(top), kSurfaceShape)) {
            g_signal_connect_after(top, "draw", G_CALLBACK(clear_outside_shape), nullptr);
            g_signal_connect_after(top, "size-allocate", G_CALLBACK(restore_opaque_region), nullptr);
        }
        // The window keeps it: the next shape replaces it.
        g_object_set_data_full(G_OBJECT(top), kSurfaceShape, on_surface,
                               reinterpret_cast<GDestroyNotify>(cairo_region_destroy));
    } else {
        gtk_widget_shape_combine_region(top, shape);
        gtk_widget_input_shape_combine_region(top, shape);
    }
    cairo_region_destroy(shape);
    regions_.erase(it);
    // The shape reaches the X server only with the next repaint.
    if (redraw) gtk_widget_queue_draw(top);
    return true;
}

void GtkNative::delete_region(uint64_t region) {
    auto it = regions_.find(region);
    if (it == regions_.end()) return;
    cairo_region_destroy(static_cast<cairo_region_t*>(it->second));
    regions_.erase(it);
}

uint64_t GtkNative::load_cursor(int32_t cursor_id) {
    const char* name = cursor_name(cursor_id);
    if (!name) return 0;
    // Standard cursors are shared and never freed, so one per id serves
    // every call; the id is the handle.
    const uint64_t handle = uint64_t(cursor_id);
    if (!cursors_.count(handle)) {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) return 0;
        cursors_[handle] = gdk_cursor_new_from_name(display, name);  // may be null: the arrow
    }
    return handle;
}

void GtkNative::set_cursor(uint64_t cursor) {
    // Like its native model this changes the cursor of the window under the
    // pointer: the window of the event being handled, else the one the
    // pointer is over. Other windows keep their own cursors.
    GdkWindow* target = nullptr;
    if (GdkEvent* e = gtk_get_current_event()) {
        if (GdkWindow* w = gdk_event_get_window(e)) target = GDK_WINDOW(g_object_ref(w));
        gdk_event_free(e);
    }
    if (!target) {
        GdkDisplay* display = gdk_display_get_default();
        GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (GdkWindow* w = pointer ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr)
            target = GDK_WINDOW(g_object_ref(w));
    }
    if (!target) return;
    auto it = cursors_.find(cursor);
    auto* shape = it == cursors_.end() ? nullptr : static_cast<GdkCursor*>(it->second);
    gdk_window_set_cursor(target, shape);
    const char* name = cursor_name(int32_t(cursor));
    publish_cursor_name(target, name ? name : "default");
    g_object_unref(target);
}

void GtkNative::send_nc_button_down(NativeHandle window, int32_t hit_code) {
    GdkWindowEdge edge;
    GtkWindow* top = as_window(platform_.toplevel_for_handle(window));
    if (!top || !hit_code_edge(hit_code, edge)) return;
    int x, y;
    guint32 time;
    pointer_now(x, y, time);
    // The toolkit runs the drag (itself, or through the window manager);
    // each size step comes back as a configure event.
    gtk_window_begin_resize_drag(top, edge, 1, x, y, time);
}

void GtkNative::begin_window_move_drag(NativeHandle window) {
    if (!as_window(platform_.toplevel_for_handle(window))) return;
    PendingMove& m = pending_move;
    if (m.source) g_source_remove(m.source);
    guint32 time;
    pointer_now(m.x, m.y, time);
    m.platform = &platform_;
    m.window = window;
    m.source = g_timeout_add(kMovePollMs, poll_pending_move, nullptr);
}

}  // namespace tavrel
