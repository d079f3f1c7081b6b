// Inside the GTK toolkit: the record behind every window and control, and
// the helpers that the toolkit's source files share. Only the files of the
// GTK backend that build windows and controls include this.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/gtk/web_view.h"
#include "platform/platform.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

class GtkToolkit;

// Handles of controls lie far above any X11 window id (29 bits at most), so
// one number space serves both.
constexpr NativeHandle kControlHandleBase = NativeHandle(1) << 40;

// A size or place the program asked for and the window has not reported yet.
struct PendingGeometry {
    int32_t a = 0, b = 0;
    std::chrono::steady_clock::time_point when;
};

// A window's or control's record as GTK shows it: the runtime's record
// (what the program wrote) and the widgets that show it.
struct Ctl : Control {
    GtkToolkit* ui = nullptr;
    Runtime* rt = nullptr;
    NativeHandle handle = 0;  // controls only

    // The widget placed in the layer (a window: its GtkWindow). A reference
    // is held until the record is freed, so that a widget destroyed inside
    // its own signal stays valid until the signal returns.
    GtkWidget* widget = nullptr;
    GtkWidget* inner = nullptr;  // the kind's own widget (the entry, the button…); often the same
    GtkWidget* layer = nullptr;  // the overlay the control lies in; a window: its own
    // A clone enters its layer, just above its template, only once it is
    // first shown (a web view also once it first holds a page): putting a
    // widget in the middle of a layer renumbers every widget above it, and
    // a restored session's thousand tabs are never all shown. A clone other
    // than a web view gets its widget only then.
    bool awaiting_layer = false;
    bool awaiting_widget = false;

    // picture button
    bool hover = false, pressed = false;
    // timer
    guint timer_source = 0;
    // label: where on the screen its last two presses were
    double press_x[2] = {0, 0}, press_y[2] = {0, 0};
    // label: what its last paint showed
    bool painted = false;
    std::string painted_caption;
    int32_t painted_colour = kNoColour;
    // canvas: what was drawn, kept between repaints. The few lines of a
    // window frame are kept as a list (a bitmap of the whole window would
    // cost megabytes to hold a dozen lines); a canvas drawn on at length
    // falls back to a bitmap, which holds any number of lines.
    struct CanvasLine {
        int32_t x1, y1, x2, y2, colour;
    };
    std::vector<CanvasLine> lines;
    int canvas_width = 0, canvas_height = 0;  // the size what was drawn belongs to
    cairo_surface_t* surface = nullptr;
    // combo box
    bool setting_selection = false;
    // tab strip
    int32_t drawn_side = 0;    // the last side that means something: 0 or 1
    int32_t hover_tab = -1;
    int32_t reported_hover = -1;  // the header last reported under the pointer
    // A header pressed with the first button (its place now), dragged once
    // the pointer moved far enough: its tab moves as the pointer passes the
    // others, and goes back to where it came from when let go off the row.
    int32_t press_tab = -1;
    int32_t drag_origin = -1;
    double drag_press_x = 0, drag_x = 0, drag_grab = 0;  // drag_grab: the pointer's offset in the header
    bool dragging = false;
    // Measured once per caption: the core asks for header rectangles often,
    // and a strip may hold a thousand headers. header_lefts[i] is the sum of
    // the widths before header i (one more entry than headers), so a
    // header's place and the row's length cost no walk over the headers.
    struct MeasuredHeader {
        std::string caption;
        int32_t sound = 0;
        bool pinned = false;
    };
    std::vector<int32_t> header_widths;
    std::vector<int32_t> header_lefts;
    std::vector<MeasuredHeader> measured_headers;  // what header_widths belong to
    bool headers_stale = true;  // the headers may have changed since they were measured
    guint accessible_sync_source = 0;  // the accessible headers follow once per turn of the loop
    int32_t header_height = 0;           // 0: not measured yet
    // Headers that do not all fit scroll by whole headers (Control::first_header,
    // kept within range where used); the scroll arrow under the pointer (-1
    // none, 0 back, 1 on) and the part of a smooth wheel turn not yet used.
    int32_t hover_arrow = -1;
    int32_t shown_first = 0;  // the first header as last drawn after a scroll
    double wheel_rest = 0;
    // tab control: one layer per page
    std::vector<GtkWidget*> pages;
    // edit box: the style that carries its colours
    GtkCssProvider* css = nullptr;

    // windows
    GtkWidget* base = nullptr;  // the window's background, under every control
    int32_t frame_l = 0, frame_t = 0, frame_r = 0, frame_b = 0;  // decorations around the client area
    std::deque<PendingGeometry> pending_sizes, pending_places;
    // The outer rectangle the window last reported. A report that repeats
    // it says nothing new: the window also reports its old size when only
    // moved, and its old place when only resized.
    bool reported = false;
    int32_t reported_left = 0, reported_top = 0, reported_width = 0, reported_height = 0;
    // Pixels a dialog was made wider than its form so that its buttons'
    // captions fit in the desktop's font; its tab controls widen with it.
    int32_t grown_w = 0;

    // Wayland (gtk_wayland.h): a surface of its owner's rather than a
    // toplevel of its own; the owner's record; the compositor holds the
    // window maximised; how far the record's rectangle begins before the
    // surface (the margins of a maximised window).
    bool child_surface = false;
    Ctl* owner = nullptr;
    bool compositor_maximised = false;
    bool wayland_size_pending = false;
    int32_t surface_shift_x = 0, surface_shift_y = 0;

    int32_t client_w() const { return std::max(0, width - frame_l - frame_r); }
    int32_t client_h() const { return std::max(0, height - frame_t - frame_b); }
};

inline Ctl& gtk_record(Control& c) { return static_cast<Ctl&>(c); }

// Fonts: the faces of the forms are not installed on Linux desktops; these
// map them to installed CJK faces, and a missing face falls back to the
// toolkit's choice.
std::string font_families(const FontSpec& font);
PangoFontDescription* make_font(const FontSpec& font);  // caller frees
std::string font_css(const FontSpec& font);              // declarations for a CSS rule

// Pictures from the compiled-in resources; nullptr when the picture is missing.
GdkPixbuf* picture_for(const std::string& resource_path);
// The identity mark (a PageIdentity) at the left end of an edit box (a GtkEntry); the
// entry moves its text past it, and a click on it raises IdentityClicked.
void show_identity_mark(GtkWidget* entry, int32_t identity);
// The reader view's button (Prop::ReaderMark) at its right end; a click raises ReaderClicked.
void show_reader_mark(GtkWidget* entry, int32_t mark);

// A container whose children lie at their controls' exact places, stacked
// in the order of its overlay list (the last on top); base is its bottom
// child, which paints the background.
GtkWidget* make_layer(GtkWidget** base);

// Building the widget of a control from its record (gtk_controls.cpp,
// gtk_tab_strip.cpp). Web views are made by the toolkit itself.
void build_control_widget(Ctl& c);
// Makes inner the control's widget, inside a windowed box where it has no window of its own.
void set_control_widget(Ctl& c, GtkWidget* inner);
void build_tab_strip(Ctl& c);
void canvas_resize(Ctl& c);
void stroke_canvas_line(cairo_t* cr, const Ctl::CanvasLine& line);
void canvas_draw_line(Ctl& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void apply_edit_colours(Ctl& c);
void apply_caption(Ctl& c);

// The tab strip's geometry.
int32_t strip_header_height(Ctl& c);
Rect strip_tab_rect(Ctl& c, int32_t position);
int32_t strip_tab_at(Ctl& c, double x, double y);
// The first header shown, kept within what the headers need.
int32_t strip_first_header(Ctl& c);
// The part of the header row in which headers show.
Rect strip_view_rect(Ctl& c);
// A scroll by the user: no event by itself.
void strip_scroll_to(Ctl& c, int32_t first);
// The first header shown may have changed (Control::first_header, as the
// program wrote it): draws the strip again if it did.
void strip_scrolled(Ctl& c);
// The wheel over the strip, or over a button laid on its headers.
gboolean strip_wheel(Ctl& c, const GdkEventScroll* e);
// After a header was added, removed or recaptioned.
void strip_captions_changed(Ctl& c);
// After the runtime changed the headers or the selection: measures again
// only where a caption changed.
void strip_headers_changed(Ctl& c);

// Key codes as the program's handlers know them.
int32_t key_code_for(const GdkEventKey* e);
int32_t char_code_for(const GdkEventKey* e);
int32_t modifier_bits(guint state);

// "\r\n" and lone "\r" become "\n".
std::string unix_newlines(const std::string& text);

}  // namespace tavrel
