// The tab strip: a row of headers above or below a page area, drawn here.
// It holds no pages of its own; the web views lie over its page area as
// controls of their own, stacked above it.
#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gtk/gtk_accessible.h"
#include "platform/gtk/gtk_record.h"

namespace tavrel {

namespace {

constexpr int32_t kFirstHeaderLeft = 2;
constexpr int32_t kHeaderPadding = 6;     // each side of a caption
constexpr int32_t kMinHeaderHeight = 20;
constexpr int32_t kArrowWidth = 17;       // each of the two scroll arrows
constexpr int32_t kSpeakerWidth = 16;     // the speaker before a caption, where sound plays
constexpr double kDragStart = 6;          // pixels the pointer moves before a press drags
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

int32_t measured_width(Ctl& c, const StripTab& tab) {
    int32_t w = caption_width(c, tab.caption) + 2 * kHeaderPadding + (tab.sound ? kSpeakerWidth : 0);
    // A pinned header is about square: room for its one character.
    if (tab.pinned) w = std::max(w, strip_header_height(c) + 4);
    return w;
}

bool same_header(const Ctl::MeasuredHeader& m, const StripTab& tab) {
    return m.sound == tab.sound && m.pinned == tab.pinned && m.caption == tab.caption;
}

// Brings the widths up to the headers: only a header whose caption, speaker
// or pin differs from what was measured at its place is measured again
// (headers that moved are found by their text), so a change of one header
// among a thousand costs one measurement.
void measure_headers(Ctl& c) {
    if (!c.headers_stale && c.header_widths.size() == c.tabs.size()) return;
    const size_t n = c.tabs.size();
    std::vector<int32_t> widths(n);
    std::vector<Ctl::MeasuredHeader> measured(n);
    std::unordered_map<std::string, int32_t> earlier;  // filled only once a header differs
    bool indexed = false;
    for (size_t i = 0; i < n; ++i) {
        const StripTab& tab = c.tabs[i];
        if (i < c.measured_headers.size() && same_header(c.measured_headers[i], tab)) {
            widths[i] = c.header_widths[i];
        } else {
            if (!indexed) {
                for (size_t j = 0; j < c.measured_headers.size(); ++j) {
                    const auto& m = c.measured_headers[j];
                    earlier.emplace(m.caption + '\x1f' + char('0' + m.sound) + (m.pinned ? 'p' : '-'),
                                    c.header_widths[j]);
                }
                indexed = true;
            }
            // New headers often share a caption ("载入.." for each tab opened).
            const auto [it, fresh] =
                earlier.emplace(tab.caption + '\x1f' + char('0' + tab.sound) + (tab.pinned ? 'p' : '-'), 0);
            if (fresh) it->second = measured_width(c, tab);
            widths[i] = it->second;
        }
        measured[i] = {tab.caption, tab.sound, tab.pinned};
    }
    // The highlight under the pointer belonged to the headers as they were.
    if (indexed || n != c.measured_headers.size()) c.hover_tab = -1;
    c.header_widths = std::move(widths);
    c.measured_headers = std::move(measured);
    c.header_lefts.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) c.header_lefts[i + 1] = c.header_lefts[i] + c.header_widths[i];
    c.headers_stale = false;
}

int32_t header_width(Ctl& c, size_t i) {
    measure_headers(c);
    return c.header_widths[i];
}

// The widths of headers from (inclusive) to to (exclusive).
int32_t headers_span(Ctl& c, size_t from, size_t to) {
    measure_headers(c);
    return c.header_lefts[to] - c.header_lefts[from];
}

int32_t headers_top(Ctl& c) { return c.drawn_side == 1 ? c.height - strip_header_height(c) : 0; }

// Whether the headers need more room than the row leaves them; the arrows
// then take the end of the row.
bool strip_overflows(Ctl& c) {
    return kFirstHeaderLeft + headers_span(c, 0, c.tabs.size()) > c.width - c.header_reserve;
}

int32_t view_right(Ctl& c) {
    return c.width - c.header_reserve - (strip_overflows(c) ? 2 * kArrowWidth : 0);
}

// The furthest the headers scroll: the last header just fits.
int32_t last_first_header(Ctl& c) {
    const int32_t room = view_right(c) - kFirstHeaderLeft;
    measure_headers(c);
    // The first header from which the rest takes no more than the room.
    const int32_t total = c.header_lefts.back();
    const int32_t first =
        int32_t(std::lower_bound(c.header_lefts.begin(), c.header_lefts.end(), total - room) - c.header_lefts.begin());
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

// Where a header's speaker lies (sound 1 plays, 2 muted), at its left end.
Rect speaker_rect(const Rect& header) {
    return {header.left + kHeaderPadding - 2, header.top, kSpeakerWidth, header.height};
}

// A speaker: its body and cone, then waves while it plays or a cross when muted.
void draw_speaker(cairo_t* cr, const Rect& r, int32_t sound) {
    const double x = r.left + 1, cy = r.top + r.height / 2.0;
    rgb_source(cr, 64, 64, 64);
    cairo_rectangle(cr, x, cy - 2, 3, 4);
    cairo_fill(cr);
    cairo_move_to(cr, x + 3, cy - 2);
    cairo_line_to(cr, x + 7, cy - 5);
    cairo_line_to(cr, x + 7, cy + 5);
    cairo_line_to(cr, x + 3, cy + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.2);
    if (sound == 2) {
        rgb_source(cr, 200, 40, 40);
        cairo_move_to(cr, x + 9, cy - 3);
        cairo_line_to(cr, x + 14, cy + 3);
        cairo_move_to(cr, x + 14, cy - 3);
        cairo_line_to(cr, x + 9, cy + 3);
        cairo_stroke(cr);
    } else {
        cairo_arc(cr, x + 7, cy, 3.5, -0.8, 0.8);
        cairo_stroke(cr);
        cairo_arc(cr, x + 7, cy, 6.5, -0.8, 0.8);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 1);
}

// One header, drawn at r.
void draw_header(Ctl& c, cairo_t* cr, size_t i, const Rect& r, bool below) {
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

    const StripTab& tab = c.tabs[i];
    int32_t text_left = r.left + kHeaderPadding;
    if (tab.sound) {
        draw_speaker(cr, speaker_rect(r), tab.sound);
        text_left += kSpeakerWidth;
    }
    // The caption's trailing spaces only make room for the close button;
    // what the header cannot show whole of the rest ends in an ellipsis
    // at a whole character, never half a character under the button. A
    // pinned header has no button.
    const std::string& caption = tab.caption;
    const size_t text_end = caption.find_last_not_of(' ');
    PangoLayout* layout =
        caption_layout(c, text_end == std::string::npos ? std::string() : caption.substr(0, text_end + 1));
    const int32_t room = r.left + r.width - text_left - (tab.pinned ? 0 : kCloseButtonRoom);
    pango_layout_set_width(layout, std::max(0, room) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    // A pinned header's one character sits in its middle.
    if (tab.pinned && !tab.sound) {
        pango_layout_set_width(layout, -1);
        pango_layout_get_pixel_size(layout, &lw, &lh);
        text_left = r.left + (r.width - lw) / 2;
    }
    // A sleeping tab's caption is greyed: its page is not there until shown.
    if (tab.dimmed) {
        const int32_t grey = legible_colour(rgb(150, 150, 150), selected ? rgb(255, 255, 255) : rgb(222, 222, 222));
        rgb_source(cr, rgb_red(grey), rgb_green(grey), rgb_blue(grey));
    }
    else if (selected) rgb_source(cr, 0, 0, 0);
    else rgb_source(cr, 64, 64, 64);
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    cairo_clip(cr);
    cairo_move_to(cr, text_left, r.top + (r.height - lh) / 2);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

// The place a dragged header would take with the pointer at x: among the
// headers shown, the first whose middle lies right of the dragged header's.
int32_t drop_place(Ctl& c, double x) {
    const int32_t n = int32_t(c.tabs.size());
    const double middle = x - c.drag_grab + header_width(c, size_t(c.press_tab)) / 2.0;
    int32_t place = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i == c.press_tab) continue;
        const Rect r = strip_tab_rect(c, i);
        if (r.left + r.width / 2.0 < middle) ++place;
    }
    return std::clamp(place, 0, n - 1);
}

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
    if (c.dragging && c.press_tab < int32_t(c.tabs.size())) {
        // The others at their places, the dragged one's place left empty;
        // the dragged header under the pointer, drawn last.
        for (size_t i = 0; i < c.tabs.size(); ++i) {
            const Rect r = strip_tab_rect(c, int32_t(i));
            if (int32_t(i) != c.press_tab && r.left + r.width > 0) draw_header(c, cr, i, r, below);
        }
        Rect r = strip_tab_rect(c, c.press_tab);
        r.left = int32_t(c.drag_x - c.drag_grab);
        draw_header(c, cr, size_t(c.press_tab), r, below);
    } else {
        for (size_t i = size_t(strip_first_header(c)); i < c.tabs.size(); ++i) {
            Rect r = strip_tab_rect(c, int32_t(i));
            if (!header_shown(c, int32_t(i), r)) break;
            draw_header(c, cr, i, r, below);
        }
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
    if (e->button == 1) {
        const int32_t sound = c.tabs[size_t(pos)].sound;
        const Rect speaker = speaker_rect(strip_tab_rect(c, pos));
        if (sound && e->x >= speaker.left && e->x < speaker.left + speaker.width) {
            c.rt->raise(c, EventKind::TabSoundClicked, pos);
            return TRUE;
        }
        // The press may become a drag; the release ends it. The record may
        // go in the handler: nothing of it is touched afterwards.
        c.press_tab = c.drag_origin = pos;
        c.drag_press_x = c.drag_x = e->x;
        c.drag_grab = e->x - strip_tab_rect(c, pos).left;
        c.dragging = false;
        c.rt->report_tab_clicked(c, pos);
    } else if (e->button == 2) {
        c.rt->raise(c, EventKind::TabClose, pos);
    } else if (e->button == 3) {
        c.rt->raise(c, EventKind::TabMenuRequested, pos);
    }
    return TRUE;
}

gboolean strip_release(GtkWidget* w, GdkEventButton* e, gpointer p) {
    Ctl& c = ctl(p);
    if (e->button != 1 || c.press_tab < 0) return FALSE;
    const int32_t now = c.press_tab, origin = c.drag_origin;
    const bool dragged = c.dragging;
    c.press_tab = c.drag_origin = -1;
    c.dragging = false;
    if (!dragged) return FALSE;
    gtk_widget_queue_draw(w);
    // Let go off the header row: the tab goes back where it was.
    const int32_t top = headers_top(c);
    const bool on_row = e->x >= 0 && e->x < c.width && e->y >= top - strip_header_height(c) &&
                        e->y < top + 2 * strip_header_height(c);
    const int32_t n = int32_t(c.tabs.size());
    if (!on_row && now != origin && now < n && origin < n) c.rt->raise(c, EventKind::TabMoved, now, origin);
    return TRUE;
}

gboolean strip_scroll(GtkWidget*, GdkEventScroll* e, gpointer p) { return strip_wheel(ctl(p), e); }

// The program hears which header the pointer is over (its close buttons
// follow on crowded strips).
void report_hover(Ctl& c, int32_t pos) {
    if (pos == c.reported_hover) return;
    c.reported_hover = pos;
    c.rt->raise(c, EventKind::TabHovered, pos);
}

gboolean strip_motion(GtkWidget* w, GdkEventMotion* e, gpointer p) {
    Ctl& c = ctl(p);
    if (c.press_tab >= 0 && (e->state & GDK_BUTTON1_MASK) && c.press_tab < int32_t(c.tabs.size())) {
        if (!c.dragging && std::abs(e->x - c.drag_press_x) >= kDragStart) c.dragging = true;
        if (c.dragging) {
            c.drag_x = e->x;
            gtk_widget_queue_draw(w);
            // Past another header's middle: the tab moves there now, so the
            // strip, the buttons over it and the program agree all the way.
            // The program may refuse (pinned tabs stay first); the dragged
            // header is the selected one wherever it ends up.
            const int32_t place = drop_place(c, e->x);
            if (place != c.press_tab) {
                c.rt->raise(c, EventKind::TabMoved, c.press_tab, place);
                c.press_tab = c.selected_tab;
            }
            return TRUE;
        }
    }
    int32_t pos = strip_tab_at(c, e->x, e->y);
    int32_t arrow = arrow_at(c, e->x, e->y);
    if (pos != c.hover_tab || arrow != c.hover_arrow) {
        c.hover_tab = pos;
        c.hover_arrow = arrow;
        gtk_widget_queue_draw(w);
    }
    report_hover(c, pos);
    return FALSE;
}

gboolean strip_leave(GtkWidget* w, GdkEventCrossing* e, gpointer p) {
    Ctl& c = ctl(p);
    if (c.hover_tab != -1 || c.hover_arrow != -1) {
        c.hover_tab = -1;
        c.hover_arrow = -1;
        gtk_widget_queue_draw(w);
    }
    // Onto a close button over a header, the pointer is still on that header.
    const bool inside = e->x >= 0 && e->x < c.width && e->y >= 0 && e->y < c.height;
    if (!inside) report_hover(c, -1);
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
    c.header_lefts.clear();
    c.measured_headers.clear();
    c.headers_stale = true;
    c.hover_tab = -1;
    if (c.widget) gtk_widget_queue_draw(c.widget);
}

void strip_headers_changed(Ctl& c) {
    // Measured when next asked for: a restore adds a thousand headers
    // before anything asks where one lies.
    c.headers_stale = true;
    if (c.widget) gtk_widget_queue_draw(c.widget);
}

Rect strip_tab_rect(Ctl& c, int32_t position) {
    if (position < 0 || position >= int32_t(c.tabs.size()) || !c.inner) return {};
    // Headers before the first one shown lie left of the row, at negative places.
    const int32_t first = strip_first_header(c);
    measure_headers(c);
    const int32_t left = kFirstHeaderLeft + c.header_lefts[size_t(position)] - c.header_lefts[size_t(first)];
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
    gtk_widget_add_events(w, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                 GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
    gtk_widget_set_has_tooltip(w, TRUE);
    g_signal_connect(w, "draw", G_CALLBACK(draw_strip), &c);
    g_signal_connect(w, "button-press-event", G_CALLBACK(strip_press), &c);
    g_signal_connect(w, "button-release-event", G_CALLBACK(strip_release), &c);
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
