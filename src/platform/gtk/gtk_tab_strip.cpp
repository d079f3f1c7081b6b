// The tab strip: a row of headers above or below a page area, drawn here.
// It holds no pages of its own; the web views lie over its page area as
// controls of their own, stacked above it.
#include <algorithm>

#include "platform/gtk/gtk_accessible.h"
#include "platform/gtk/gtk_record.h"

namespace tavrel {

namespace {

constexpr int32_t kFirstHeaderLeft = 2;
constexpr int32_t kHeaderPadding = 6;     // each side of a caption
constexpr int32_t kMinHeaderHeight = 20;
constexpr int32_t kArrowWidth = 17;       // each of the two scroll arrows
// The close button the program lays over each header's right end: the
// caption's padding lies under it, and no caption is drawn there.
constexpr int32_t kCloseButtonRoom = 16;

Ctl& ctl(gpointer p) { return *static_cast<Ctl*>(p); }

PangoLayout* caption_layout(Ctl& c, const std::string& text) {
    PangoLayout* layout = gtk_widget_create_pango_layout(c.inner, text.c_str());
    // The caption is the browser's own line (a title and its padding): it
    // runs left to right whatever script the title is in, or a right-to-left
    // title would put the padding first and itself under the close button.
    pango_layout_set_auto_dir(layout, FALSE);
    PangoFontDescription* font = make_font(c.font);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    return layout;
}

int32_t caption_width(Ctl& c, const std::string& text) {
    PangoLayout* layout = caption_layout(c, text);
    int w = 0, h = 0;
    // The logical width counts trailing spaces, which pad the caption on purpose.
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    return w;
}

int32_t header_width(Ctl& c, size_t i) {
    if (c.header_widths.size() != c.tabs.size()) {
        c.header_widths.clear();
        c.measured_captions.clear();
        for (const auto& tab : c.tabs) c.measured_captions.push_back(tab.caption);
        for (const auto& tab : c.tabs) c.header_widths.push_back(caption_width(c, tab.caption) + 2 * kHeaderPadding);
    }
    return c.header_widths[i];
}

int32_t headers_top(Ctl& c) { return c.drawn_side == 1 ? c.height - strip_header_height(c) : 0; }

// Whether the headers need more room than the row leaves them; the arrows
// then take the end of the row.
bool strip_overflows(Ctl& c) {
    int32_t right = kFirstHeaderLeft;
    for (size_t i = 0; i < c.tabs.size(); ++i) right += header_width(c, i);
    return right > c.width - c.header_reserve;
}

int32_t view_right(Ctl& c) {
    return c.width - c.header_reserve - (strip_overflows(c) ? 2 * kArrowWidth : 0);
}

// The furthest the headers scroll: the last header just fits.
int32_t last_first_header(Ctl& c) {
    const int32_t room = view_right(c) - kFirstHeaderLeft;
    int32_t first = int32_t(c.tabs.size()), used = 0;
    while (first > 0 && used + header_width(c, size_t(first - 1)) <= room) used += header_width(c, size_t(--first));
    return std::min(first, std::max(0, int32_t(c.tabs.size()) - 1));
}

// Whether header i shows: whole inside the view, or the first one shown
// when it alone is wider than the view.
bool header_shown(Ctl& c, int32_t i, const Rect& r) {
    return i == strip_first_header(c) || r.left + r.width <= view_right(c);
}

// The back (0) and on (1) arrows at the end of the header row.
Rect arrow_rect(Ctl& c, int32_t which) {
    return {c.width - 1 - 2 * kArrowWidth + which * kArrowWidth, headers_top(c), kArrowWidth,
            strip_header_height(c)};
}

int32_t arrow_at(Ctl& c, double x, double y) {
    if (!strip_overflows(c)) return -1;
    for (int32_t which = 0; which < 2; ++which) {
        Rect r = arrow_rect(c, which);
        if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height) return which;
    }
    return -1;
}

// A scroll by the user: the program hears of it and moves what lies over the headers.
void scroll_by(Ctl& c, int32_t headers) {
    const int32_t old = strip_first_header(c);
    strip_scroll_to(c, old + headers);
    const int32_t now = strip_first_header(c);
    if (now != old) c.rt->raise(c, EventKind::TabsScrolled, now);
}

void rgb_source(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

gboolean draw_strip(GtkWidget* w, cairo_t* cr, gpointer p) {
    Ctl& c = ctl(p);
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    int32_t hh = strip_header_height(c);
    bool below = c.drawn_side == 1;
    double page_top = below ? 0 : hh, page_bottom = below ? height - hh : height;

    cairo_set_line_width(cr, 1);
    rgb_source(cr, 255, 255, 255);
    cairo_rectangle(cr, 0, page_top, width, page_bottom - page_top);
    cairo_fill(cr);
    rgb_source(cr, 160, 160, 160);
    cairo_rectangle(cr, 0.5, page_top + 0.5, width - 1, page_bottom - page_top - 1);
    cairo_stroke(cr);

    // Headers scrolled away lie outside the view; the one cut by its end
    // is left out whole rather than drawn in part.
    const Rect view = strip_view_rect(c);
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, view.left + view.width, height);
    cairo_clip(cr);
    for (size_t i = size_t(strip_first_header(c)); i < c.tabs.size(); ++i) {
        Rect r = strip_tab_rect(c, int32_t(i));
        if (!header_shown(c, int32_t(i), r)) break;
        bool selected = int32_t(i) == c.selected_tab;
        bool hover = int32_t(i) == c.hover_tab;
        double x = r.left + 0.5, y = r.top + 0.5, rw = r.width - 1, rh = r.height - 1;
        if (selected) rgb_source(cr, 255, 255, 255);
        else if (hover) rgb_source(cr, 238, 243, 250);
        else rgb_source(cr, 222, 222, 222);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        cairo_fill(cr);
        // The outline, open towards the page for the selected header.
        rgb_source(cr, 160, 160, 160);
        double near_page = below ? y : y + rh, far_side = below ? y + rh : y;
        cairo_move_to(cr, x, near_page);
        cairo_line_to(cr, x, far_side);
        cairo_line_to(cr, x + rw, far_side);
        cairo_line_to(cr, x + rw, near_page);
        if (!selected) cairo_close_path(cr);
        cairo_stroke(cr);
        if (selected) {
            rgb_source(cr, 255, 255, 255);
            cairo_rectangle(cr, r.left + 1, below ? r.top - 1 : r.top + r.height - 1, std::max(0, r.width - 2), 2);
            cairo_fill(cr);
        }

        // The caption's trailing spaces only make room for the close button;
        // what the header cannot show whole of the rest ends in an ellipsis
        // at a whole character, never half a character under the button.
        const std::string& caption = c.tabs[i].caption;
        const size_t text_end = caption.find_last_not_of(' ');
        PangoLayout* layout =
            caption_layout(c, text_end == std::string::npos ? std::string() : caption.substr(0, text_end + 1));
        pango_layout_set_width(layout, std::max(0, r.width - kHeaderPadding - kCloseButtonRoom) * PANGO_SCALE);
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(layout, &lw, &lh);
        // A sleeping tab's caption is greyed: its page is not there until shown.
        if (c.tabs[i].dimmed) {
            const int32_t grey = legible_colour(rgb(150, 150, 150), selected ? rgb(255, 255, 255) : rgb(222, 222, 222));
            rgb_source(cr, rgb_red(grey), rgb_green(grey), rgb_blue(grey));
        }
        else if (selected) rgb_source(cr, 0, 0, 0);
        else rgb_source(cr, 64, 64, 64);
        cairo_save(cr);
        cairo_rectangle(cr, r.left, r.top, r.width, r.height);
        cairo_clip(cr);
        cairo_move_to(cr, r.left + kHeaderPadding, r.top + (r.height - lh) / 2);
        pango_cairo_show_layout(cr, layout);
        cairo_restore(cr);
        g_object_unref(layout);
    }
    cairo_restore(cr);

    if (strip_overflows(c)) {
        const int32_t first = strip_first_header(c);
        const bool can[2] = {first > 0, first < last_first_header(c)};
        for (int32_t which = 0; which < 2; ++which) {
            Rect r = arrow_rect(c, which);
            if (can[which] && which == c.hover_arrow) rgb_source(cr, 238, 243, 250);
            else rgb_source(cr, 222, 222, 222);
            cairo_rectangle(cr, r.left, r.top, r.width, r.height);
            cairo_fill(cr);
            rgb_source(cr, 160, 160, 160);
            cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.width - 1, r.height - 1);
            cairo_stroke(cr);
            // A solid triangle pointing the way the headers go; grey at the end.
            if (can[which]) rgb_source(cr, 64, 64, 64);
            else rgb_source(cr, 176, 176, 176);
            const double cx = r.left + r.width / 2.0, cy = r.top + r.height / 2.0, half = 5;
            const double tip = which == 0 ? cx - half / 2 - 1 : cx + half / 2 + 1;
            const double base = which == 0 ? tip + half : tip - half;
            cairo_move_to(cr, tip, cy);
            cairo_line_to(cr, base, cy - half);
            cairo_line_to(cr, base, cy + half);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
    return FALSE;  // the focus ring is drawn over it
}

gboolean strip_press(GtkWidget*, GdkEventButton* e, gpointer p) {
    Ctl& c = ctl(p);
    if (e->type != GDK_BUTTON_PRESS || !c.enabled) return FALSE;
    if (int32_t which = arrow_at(c, e->x, e->y); which >= 0) {
        if (e->button == 1) scroll_by(c, which == 0 ? -1 : 1);
        return TRUE;
    }
    int32_t pos = strip_tab_at(c, e->x, e->y);
    if (pos < 0) return FALSE;
    if (e->button == 1) c.rt->report_tab_clicked(c, pos);
    else if (e->button == 2) c.rt->raise(c, EventKind::TabClose, pos);
    return TRUE;
}

gboolean strip_scroll(GtkWidget*, GdkEventScroll* e, gpointer p) { return strip_wheel(ctl(p), e); }

gboolean strip_motion(GtkWidget* w, GdkEventMotion* e, gpointer p) {
    Ctl& c = ctl(p);
    int32_t pos = strip_tab_at(c, e->x, e->y);
    int32_t arrow = arrow_at(c, e->x, e->y);
    if (pos != c.hover_tab || arrow != c.hover_arrow) {
        c.hover_tab = pos;
        c.hover_arrow = arrow;
        gtk_widget_queue_draw(w);
    }
    return FALSE;
}

gboolean strip_leave(GtkWidget* w, GdkEventCrossing*, gpointer p) {
    Ctl& c = ctl(p);
    if (c.hover_tab != -1 || c.hover_arrow != -1) {
        c.hover_tab = -1;
        c.hover_arrow = -1;
        gtk_widget_queue_draw(w);
    }
    return FALSE;
}

gboolean strip_tooltip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip, gpointer p) {
    Ctl& c = ctl(p);
    int32_t pos = strip_tab_at(c, x, y);
    if (pos < 0 || c.tabs[size_t(pos)].hint.empty()) return FALSE;
    gtk_tooltip_set_text(tooltip, unix_newlines(c.tabs[size_t(pos)].hint).c_str());
    Rect r = strip_tab_rect(c, pos);
    GdkRectangle area{r.left, r.top, r.width, r.height};
    // Moving onto another header asks again.
    gtk_tooltip_set_tip_area(tooltip, &area);
    return TRUE;
}

}  // namespace

int32_t strip_header_height(Ctl& c) {
    if (!c.inner) return kMinHeaderHeight;
    if (!c.header_height) {
        PangoLayout* layout = caption_layout(c, "载入Ag");
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        g_object_unref(layout);
        c.header_height = std::max(kMinHeaderHeight, h + 4);
    }
    return c.header_height;
}

void strip_captions_changed(Ctl& c) {
    c.header_widths.clear();
    c.hover_tab = -1;
    if (c.widget) gtk_widget_queue_draw(c.widget);
}

void strip_headers_changed(Ctl& c) {
    bool same = c.measured_captions.size() == c.tabs.size();
    for (size_t i = 0; same && i < c.tabs.size(); ++i) same = c.measured_captions[i] == c.tabs[i].caption;
    if (!same) strip_captions_changed(c);
    else if (c.widget) gtk_widget_queue_draw(c.widget);
}

Rect strip_tab_rect(Ctl& c, int32_t position) {
    if (position < 0 || position >= int32_t(c.tabs.size()) || !c.inner) return {};
    // Headers before the first one shown lie left of the row, at negative places.
    const int32_t first = strip_first_header(c);
    int32_t left = kFirstHeaderLeft;
    for (int32_t i = first; i < position; ++i) left += header_width(c, size_t(i));
    for (int32_t i = position; i < first; ++i) left -= header_width(c, size_t(i));
    return {left, headers_top(c), header_width(c, size_t(position)), strip_header_height(c)};
}

int32_t strip_tab_at(Ctl& c, double x, double y) {
    if (c.tabs.empty() || !c.inner) return -1;
    int32_t top = headers_top(c);
    if (y < top || y >= top + strip_header_height(c)) return -1;
    for (int32_t i = strip_first_header(c); i < int32_t(c.tabs.size()); ++i) {
        Rect r = strip_tab_rect(c, i);
        if (!header_shown(c, i, r)) break;
        if (x >= r.left && x < std::min(r.left + r.width, view_right(c))) return i;
    }
    return -1;
}

int32_t strip_first_header(Ctl& c) {
    c.first_header = std::clamp(c.first_header, 0, last_first_header(c));
    return c.first_header;
}

Rect strip_view_rect(Ctl& c) {
    return {kFirstHeaderLeft, headers_top(c), std::max(0, view_right(c) - kFirstHeaderLeft), strip_header_height(c)};
}

void strip_scrolled(Ctl& c) {
    const int32_t now = strip_first_header(c);
    if (now == c.shown_first) return;
    c.shown_first = now;
    c.hover_tab = -1;
    if (c.widget) gtk_widget_queue_draw(c.widget);
}

void strip_scroll_to(Ctl& c, int32_t first) {
    c.first_header = first;
    strip_scrolled(c);
}

gboolean strip_wheel(Ctl& c, const GdkEventScroll* e) {
    if (!c.enabled) return FALSE;
    switch (e->direction) {
        case GDK_SCROLL_UP: case GDK_SCROLL_LEFT: scroll_by(c, -1); break;
        case GDK_SCROLL_DOWN: case GDK_SCROLL_RIGHT: scroll_by(c, 1); break;
        case GDK_SCROLL_SMOOTH: {
            // A touchpad turns in fractions; a header moves per whole unit.
            c.wheel_rest += e->delta_y + e->delta_x;
            const int32_t steps = int32_t(c.wheel_rest);
            c.wheel_rest -= steps;
            if (steps != 0) scroll_by(c, steps);
            break;
        }
    }
    return TRUE;
}

void build_tab_strip(Ctl& c) {
    GtkWidget* w = strip_area_new();
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                 GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_widget_set_has_tooltip(w, TRUE);
    g_signal_connect(w, "draw", G_CALLBACK(draw_strip), &c);
    g_signal_connect(w, "button-press-event", G_CALLBACK(strip_press), &c);
    g_signal_connect(w, "motion-notify-event", G_CALLBACK(strip_motion), &c);
    g_signal_connect(w, "scroll-event", G_CALLBACK(strip_scroll), &c);
    g_signal_connect(w, "leave-notify-event", G_CALLBACK(strip_leave), &c);
    g_signal_connect(w, "query-tooltip", G_CALLBACK(strip_tooltip), &c);
    gtk_widget_show(w);
    gtk_widget_set_sensitive(w, c.enabled);
    set_control_widget(c, w);
    connect_focus_ring(c, w);
    connect_control_keys(c, w);
    accessible_sync(c);
}

}  // namespace tavrel
