// The controls of the forms as GTK widgets: how each kind is built, drawn
// and turned into the program's events.
#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/gtk/gtk_accessible.h"
#include "platform/gtk/gtk_record.h"
#include "platform/gtk/gtk_toolkit.h"

namespace tavrel {

// --- fonts, pictures, texts -----------------------------------------------------

namespace {

// One row of the table below. The face is compared byte for byte with the name in the form; the
// family is a comma-separated list in order of preference, which font_css splits again at the
// commas.
struct FaceMapping {
    const char* face;
    const char* family;
};

// The Chinese faces of the forms and the installed faces that stand in for
// them: the Song faces become the serif CJK face, the Hei faces the sans
// one, and the fixed-pitch ones the monospace variant.
constexpr FaceMapping kFaces[] = {
    {"宋体", "Noto Serif CJK SC,serif"},
    {"黑体", "Noto Sans CJK SC,sans-serif"},
    {"新宋体", "Noto Sans Mono CJK SC,monospace"},
    {"长城黑体", "Noto Sans Mono CJK SC,monospace"},
};

// Two hex digits for each part: red 255, green 128, blue 0 gives #ff8000. A caller with kNoColour
// must put a real colour in its place first, as apply_edit_colours does.
std::string css_colour(int32_t colour) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb_red(colour), rgb_green(colour), rgb_blue(colour));
    return buf;
}

// Cairo wants parts from 0 to 1, so 255 becomes 1.0. As with css_colour, kNoColour has to be
// replaced before the call.
void set_source(cairo_t* cr, int32_t colour) {
    cairo_set_source_rgb(cr, rgb_red(colour) / 255.0, rgb_green(colour) / 255.0, rgb_blue(colour) / 255.0);
}

}  // namespace

// An empty result means the form names no face; make_font and font_css then leave the family out,
// so the toolkit's own choice stays.
std::string font_families(const FontSpec& font) {
    if (!font.face || !font.face[0]) return {};
    std::string face = font.face;
    for (const auto& m : kFaces)
        if (face == m.face) return m.family;
    // A face we do not know: asked for first, with a CJK face of the same pitch behind it.
    return face + (font.fixed_pitch ? ",Noto Sans Mono CJK SC,monospace" : ",Noto Sans CJK SC,sans-serif");
}

// The caller owns the result and frees it with pango_font_description_free once the layout, cell
// or attribute has taken its copy.
PangoFontDescription* make_font(const FontSpec& font) {
    PangoFontDescription* desc = pango_font_description_new();
    std::string families = font_families(font);
    if (!families.empty()) pango_font_description_set_family(desc, families.c_str());
    // The forms give the character height; Pango's absolute size is the em
    // height in pixels, which is the same measure.
    if (font.height_px > 0) pango_font_description_set_absolute_size(desc, font.height_px * double(PANGO_SCALE));
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return desc;
}

// Gives declarations without braces, each ended by a semicolon, so that the caller can put them
// inside a rule. A bold 12 pixel font with no face gives "font-size: 12px; font-weight: bold; ".
std::string font_css(const FontSpec& font) {
    std::string css;
    std::string families = font_families(font);
    if (!families.empty()) {
        css += "font-family: ";
        size_t start = 0;
        // The loop ends at the break after the last name. The start may equal the size after a
        // trailing comma; substr still accepts that position and gives an empty name.
        while (start <= families.size()) {
            size_t comma = families.find(',', start);
            std::string name = families.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::string quoted;
            // A quote or backslash in a face name would end or change the CSS string it is placed
            // in, so both are dropped.
            for (char ch : name)
                if (ch != '"' && ch != '\\') quoted += ch;
            // The start is 0 only for the first name, since later ones begin after a comma; this
            // is what puts the separator between names and not before them.
            if (start) css += ", ";
            css += "\"" + quoted + "\"";
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        css += "; ";
    }
    if (font.height_px > 0) css += "font-size: " + std::to_string(font.height_px) + "px; ";
    css += font.bold ? "font-weight: bold; " : "font-weight: normal; ";
    return css;
}

// The cache keeps the one reference to each picture: callers must not unref the result, and must
// be ready for null.
GdkPixbuf* picture_for(const std::string& resource_path) {
    // Pictures never change while the program runs; a missing one is
    // remembered as missing so that every repaint does not look again.
    static std::map<std::string, GdkPixbuf*> cache;
    auto it = cache.find(resource_path);
    if (it != cache.end()) return it->second;
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_resource(resource_path.c_str(), &error);
    if (error) g_error_free(error);
    // Null is stored too, which is why the lookup above tests for the entry and not for the
    // pointer.
    cache[resource_path] = pixbuf;
    return pixbuf;
}

// A picture for the widget's scale: on a desktop scaled by two the sharp
// render "<name>@2x.png" (twice the pixels), else "<name>.png". `scale`
// tells how many of its pixels make one of the widget's.
GdkPixbuf* picture_for_widget(GtkWidget* w, const std::string& name, int& scale) {
    scale = 1;
    if (gtk_widget_get_scale_factor(w) >= 2) {
        if (GdkPixbuf* sharp = picture_for("/tavrel/pictures/" + name + "@2x.png")) {
            scale = 2;
            return sharp;
        }
    }
    return picture_for("/tavrel/pictures/" + name + ".png");
}

// The toolkit gives an entry's icon its tooltip as the description and
// names it only after a themed icon: the icon whose tooltip is `hint` is
// given its name here.
void name_entry_icon(GtkWidget* entry, const char* hint, const char* name) {
    AtkObject* box = gtk_widget_get_accessible(entry);
    const int n = box ? atk_object_get_n_accessible_children(box) : 0;
    for (int i = 0; i < n; ++i) {
        AtkObject* icon = atk_object_ref_accessible_child(box, i);
        if (!icon) continue;
        const gchar* said = atk_object_get_description(icon);
        if (said && std::strcmp(said, hint) == 0) atk_object_set_name(icon, name);
        g_object_unref(icon);
    }
}

void show_identity_mark(GtkWidget* entry, int32_t identity) {
    if (!GTK_IS_ENTRY(entry)) return;
    // The marks as the core numbers them (PageIdentity): none, secure, not
    // secure, a certificate the user let through, the browser's own page.
    struct Mark {
        const char* picture;
        const char* hint;
    };
    static const Mark marks[] = {
        {nullptr, nullptr},
        {"identity-secure", "连接是安全的。点击查看网站信息"},
        {"identity-insecure", "连接不安全。点击查看网站信息"},
        {"identity-accepted", "您已允许此网站使用不受信任的证书。点击查看网站信息"},
        {"identity-own", "这是浏览器自己的网页"},
    };
    const Mark& mark = identity >= 0 && identity < int32_t(std::size(marks)) ? marks[identity] : marks[0];
    GtkEntry* e = GTK_ENTRY(entry);
    const char* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(entry), "tavrel-identity"));
    if ((shown ? std::string(shown) : "") == (mark.picture ? mark.picture : "")) return;
    g_object_set_data_full(G_OBJECT(entry), "tavrel-identity", mark.picture ? g_strdup(mark.picture) : nullptr, g_free);
    int scale = 1;
    GdkPixbuf* picture = mark.picture ? picture_for_widget(entry, mark.picture, scale) : nullptr;
    gtk_entry_set_icon_from_pixbuf(e, GTK_ENTRY_ICON_PRIMARY, picture);
    gtk_entry_set_icon_tooltip_text(e, GTK_ENTRY_ICON_PRIMARY, mark.hint);
    gtk_entry_set_icon_activatable(e, GTK_ENTRY_ICON_PRIMARY, mark.picture != nullptr);
    // Named after what it opens; the hint says what the mark tells.
    if (mark.picture) name_entry_icon(entry, mark.hint, "网站信息");
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: identity mark %s\n", mark.picture ? mark.picture : "none");
}

void show_reader_mark(GtkWidget* entry, int32_t mark) {
    if (!GTK_IS_ENTRY(entry)) return;
    // 0 nothing, 1 an article is offered, 2 its reader page is on show. The
    // icon's tooltip is also the name a screen reader gives it.
    static const char* const pictures[] = {nullptr, "reader", "reader-on"};
    const char* picture = mark >= 0 && mark < int32_t(std::size(pictures)) ? pictures[mark] : nullptr;
    const gpointer shown = g_object_get_data(G_OBJECT(entry), "tavrel-reader");
    if (shown == picture) return;
    g_object_set_data(G_OBJECT(entry), "tavrel-reader", const_cast<char*>(picture));
    GtkEntry* e = GTK_ENTRY(entry);
    int scale = 1;
    gtk_entry_set_icon_from_pixbuf(e, GTK_ENTRY_ICON_SECONDARY, picture ? picture_for_widget(entry, picture, scale) : nullptr);
    gtk_entry_set_icon_tooltip_text(e, GTK_ENTRY_ICON_SECONDARY, picture ? "阅读模式" : nullptr);
    gtk_entry_set_icon_activatable(e, GTK_ENTRY_ICON_SECONDARY, picture != nullptr);
    if (picture) name_entry_icon(entry, "阅读模式", "阅读模式");
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: reader mark %s\n", picture ? picture : "none");
}

// Turns CR LF and a lone CR into one LF, and keeps an LF as it is: "a\r\nb\rc" becomes "a\nb\nc".
// The result is never longer than the input, so the reserved space is enough.
std::string unix_newlines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            // Steps over the LF of a pair, which would otherwise give a second line break. The
            // bounds test covers a text that ends in CR.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// --- keys -------------------------------------------------------------------------

int32_t modifier_bits(guint state) {
    // The bits add up: Ctrl with Alt gives 5. Lock keys and mouse buttons in the state are left
    // out.
    int32_t bits = 0;
    if (state & GDK_CONTROL_MASK) bits |= 1;
    if (state & GDK_SHIFT_MASK) bits |= 2;
    if (state & GDK_MOD1_MASK) bits |= 4;
    return bits;
}

namespace {

// The key as printed on the key cap, without Shift: digits and letters are
// then the same whatever the modifiers.
guint base_keyval(const GdkEventKey* e) {
    guint keyval = e->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
    // Passing no modifiers but the event's own group keeps the user's layout while undoing Shift
    // and Caps Lock: on a US layout Shift+1 arrives as an exclamation mark and comes back as 1. If
    // the lookup fails, the event's own value is used.
    guint base = 0;
    if (keymap && gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, GdkModifierType(0),
                                                      e->group, &base, nullptr, nullptr, nullptr))
        keyval = base;
    return keyval;
}

}  // namespace

// Finds the code in three steps: named keys by their symbol, then the function and keypad ranges,
// and last the printing keys by their unshifted symbol. 0 means the key has no code here.
int32_t key_code_for(const GdkEventKey* e) {
    switch (e->keyval) {
        case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return 13;
        case GDK_KEY_BackSpace: return 8;
        // Shift+Tab arrives as ISO_Left_Tab; it gets the same code, and the Shift bit from
        // modifier_bits tells the two apart.
        case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return 9;
        case GDK_KEY_Escape: return 27;
        case GDK_KEY_space: return 32;
        // The KP_ forms of the movement keys are what the keypad sends with Num Lock off; with it
        // on, its digits reach the range test further down.
        case GDK_KEY_Page_Up: case GDK_KEY_KP_Page_Up: return 33;
        case GDK_KEY_Page_Down: case GDK_KEY_KP_Page_Down: return 34;
        case GDK_KEY_End: case GDK_KEY_KP_End: return 35;
        case GDK_KEY_Home: case GDK_KEY_KP_Home: return 36;
        case GDK_KEY_Left: case GDK_KEY_KP_Left: return 37;
        case GDK_KEY_Up: case GDK_KEY_KP_Up: return 38;
        case GDK_KEY_Right: case GDK_KEY_KP_Right: return 39;
        case GDK_KEY_Down: case GDK_KEY_KP_Down: return 40;
        case GDK_KEY_Insert: case GDK_KEY_KP_Insert: return 45;
        case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return 46;
        case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return 16;
        case GDK_KEY_Control_L: case GDK_KEY_Control_R: return 17;
        case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return 18;
        case GDK_KEY_Pause: return 19;
        case GDK_KEY_Caps_Lock: return 20;
        case GDK_KEY_Menu: return 93;
        case GDK_KEY_KP_Multiply: return 106;
        case GDK_KEY_KP_Add: return 107;
        case GDK_KEY_KP_Subtract: return 109;
        case GDK_KEY_KP_Decimal: return 110;
        case GDK_KEY_KP_Divide: return 111;
        default: break;
    }
    // The symbols are consecutive, so F1 gives 112, F5 gives 116 and F24 gives 135.
    if (e->keyval >= GDK_KEY_F1 && e->keyval <= GDK_KEY_F24) return int32_t(112 + e->keyval - GDK_KEY_F1);
    // Keypad digits get codes of their own, apart from the main row: keypad 7 is 103, while 7 on
    // the main row is 55.
    if (e->keyval >= GDK_KEY_KP_0 && e->keyval <= GDK_KEY_KP_9) return int32_t(96 + e->keyval - GDK_KEY_KP_0);
    // The shifted symbol would match nothing in the switch below: on a US layout Shift+; arrives
    // as a colon, and only the base key leads to 186.
    guint k = base_keyval(e);
    // Both cases of a letter give the capital's code: a and A are 65.
    if (k >= 'a' && k <= 'z') return int32_t(k - 'a' + 'A');
    if ((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) return int32_t(k);
    switch (k) {
        case ';': return 186;
        case '=': return 187;
        case ',': return 188;
        case '-': return 189;
        case '.': return 190;
        case '/': return 191;
        case '`': return 192;
        case '[': return 219;
        case '\\': return 220;
        case ']': return 221;
        case '\'': return 222;
        default: return 0;
    }
}

// The character the key types as a Unicode code point, or 0 if it types none, in which case
// edit_key raises no CharInput.
int32_t char_code_for(const GdkEventKey* e) {
    bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
    // With Alt held a key is a command to the window, never typed text.
    if (e->state & GDK_MOD1_MASK) return 0;
    switch (e->keyval) {
        // Ctrl+Enter types a line feed, Enter alone a carriage return.
        case GDK_KEY_Return: case GDK_KEY_KP_Enter: case GDK_KEY_ISO_Enter: return ctrl ? 10 : 13;
        case GDK_KEY_BackSpace: return ctrl ? 127 : 8;
        case GDK_KEY_Tab: return 9;
        case GDK_KEY_Escape: return 27;
        default: break;
    }
    if (ctrl) {
        guint k = base_keyval(e);
        // Ctrl with a letter gives its control character: Ctrl+A is 1, Ctrl+C is 3, Ctrl+Z is 26.
        // The base key makes this hold with Shift or Caps Lock as well.
        if (k >= 'a' && k <= 'z') return int32_t(k - 'a' + 1);
        return 0;
    }
    gunichar u = gdk_keyval_to_unicode(e->keyval);
    // Keys without a character convert to 0 and fail the lower limit, as the control characters
    // do; 127 is shut out by name.
    return u >= 32 && u != 127 ? int32_t(u) : 0;
}

// --- the kinds ----------------------------------------------------------------------

namespace {

// The signal handlers get the address given to g_signal_connect, so a Ctl must not move, and must
// outlive its widget's signals.
Ctl& ctl(gpointer p) { return *static_cast<Ctl*>(p); }

// The far edges are outside: in a widget 20 pixels wide, x 19.9 is inside and 20 is not.
bool inside(GtkWidget* w, double x, double y) {
    return x >= 0 && y >= 0 && x < gtk_widget_get_allocated_width(w) && y < gtk_widget_get_allocated_height(w);
}

void placeholder(cairo_t* cr, int w, int h, int shade) {
    cairo_set_source_rgb(cr, shade / 255.0, shade / 255.0, shade / 255.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    // The half-pixel offset centres the line on whole pixels, so it is drawn sharp: for a width of
    // 20 it runs from 0.5 to 19.5 and covers pixels 0 to 19. The max keeps an empty widget from
    // giving a negative size.
    cairo_rectangle(cr, 0.5, 0.5, std::max(0, w - 1), std::max(0, h - 1));
    cairo_stroke(cr);
}

// Picture buttons -------------------------------------------------------------------

gboolean draw_picture_button(GtkWidget* w, cairo_t* cr, gpointer p) {
    Ctl& c = ctl(p);
    const char* state = "rest";
    if (c.enabled && c.hover) state = c.pressed ? "pressed" : "hover";
    int scale = 1;
    GdkPixbuf* pix = picture_for_widget(w, c.picture + "-" + state, scale);
    if (!pix) pix = picture_for_widget(w, c.picture + "-rest", scale);
    if (pix) {
        cairo_save(cr);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        gdk_cairo_set_source_pixbuf(cr, pix, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    } else {
        int shade = c.enabled && c.hover ? (c.pressed ? 200 : 240) : 225;
        placeholder(cr, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w), shade);
    }
    return FALSE;  // the focus ring is drawn over it
}

gboolean picture_button_crossing(GtkWidget* w, GdkEventCrossing* e, gpointer p) {
    Ctl& c = ctl(p);
    // One handler serves both entering and leaving. It follows the pointer for a disabled button
    // too, so the hover state is right when the button is enabled under it.
    c.hover = e->type == GDK_ENTER_NOTIFY;
    gtk_widget_queue_draw(w);
    return FALSE;
}

gboolean picture_button_press(GtkWidget* w, GdkEventButton* e, gpointer p) {
    Ctl& c = ctl(p);
    // A double click arrives as two plain presses and an extra event of its own type; the type
    // test drops that extra one.
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || !c.enabled) return FALSE;
    c.pressed = true;
    c.hover = true;
    gtk_widget_queue_draw(w);
    return TRUE;
}

// The wheel over a button laid on the tab strip's headers scrolls them, as
// it does over the headers themselves.
gboolean picture_button_scroll(GtkWidget*, GdkEventScroll* e, gpointer p) {
    Ctl& c = ctl(p);
    Ctl* strip = c.ui->strip_under(c, e->x, e->y);
    // With no strip under the pointer, FALSE lets the wheel event go on to the parent widgets.
    return strip ? strip_wheel(*strip, e) : FALSE;
}

gboolean picture_button_release(GtkWidget* w, GdkEventButton* e, gpointer p) {
    Ctl& c = ctl(p);
    if (e->button != 1 || !c.pressed) return FALSE;
    c.pressed = false;
    c.hover = inside(w, e->x, e->y);
    gtk_widget_queue_draw(w);
    if (c.hover && c.enabled) c.rt->raise(c, EventKind::Clicked);  // may free c: nothing after
    return TRUE;
}

// Enter or Space on the focused button, or a screen reader's click: what a click does.
void picture_button_activate(GtkWidget*, gpointer p) {
    Ctl& c = ctl(p);
    if (c.enabled && c.shown()) c.rt->raise(c, EventKind::Clicked);  // may free c: nothing after
}

// Labels -----------------------------------------------------------------------------

// What a label's text lies on, for its contrast: its own colour, the
// average of its picture, or (a transparent label, a label without either)
// the edit box or window it lies in, white.
int32_t label_background(Ctl& c) {
    if (c.kind == Kind::Label && c.back_colour != kNoColour) return c.back_colour;
    if (c.kind == Kind::Label && !c.picture.empty()) {
        if (GdkPixbuf* pix = picture_for("/tavrel/pictures/" + c.picture + ".png")) {
            const int n = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
            const int w = gdk_pixbuf_get_width(pix), h = gdk_pixbuf_get_height(pix);
            const guchar* px = gdk_pixbuf_read_pixels(pix);
            double sum[3] = {0, 0, 0};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 3; ++k) sum[k] += px[y * stride + x * n + k];
            const double count = std::max(1, w * h);
            return rgb(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count));
        }
    }
    if (Control* window = c.rt->window_of(c); window && window->back_colour != kNoColour && c.kind == Kind::Label)
        return window->back_colour;
    return rgb(255, 255, 255);
}

gboolean draw_label(GtkWidget* w, cairo_t* cr, gpointer p) {
    Ctl& c = ctl(p);
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    // Remembered so that a redraw asked for with nothing new is skipped.
    c.painted = true;
    c.painted_caption = c.caption;
    c.painted_colour = c.text_colour;
    if (c.kind == Kind::Label) {
        if (c.back_colour != kNoColour) {
            set_source(cr, c.back_colour);
            cairo_paint(cr);
        }
        if (!c.picture.empty()) {
            int scale = 1;
            GdkPixbuf* pix = picture_for_widget(w, c.picture, scale);
            int pw = pix ? gdk_pixbuf_get_width(pix) : 0, ph = pix ? gdk_pixbuf_get_height(pix) : 0;
            if (pix && pw > 0 && ph > 0) {
                // Stretched over the label; the edges padded so they do not fade.
                cairo_save(cr);
                cairo_scale(cr, double(width) / pw, double(height) / ph);
                gdk_cairo_set_source_pixbuf(cr, pix, 0, 0);
                cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
                cairo_paint(cr);
                cairo_restore(cr);
            } else {
                placeholder(cr, width, height, 190);
            }
        }
    }
    if (!c.caption.empty()) {
        PangoLayout* layout = gtk_widget_create_pango_layout(w, c.caption.c_str());
        // Left to right like the rest of the window, whatever a page's title starts with.
        pango_layout_set_auto_dir(layout, FALSE);
        PangoFontDescription* font = make_font(c.font);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(layout, &lw, &lh);
        set_source(cr, legible_colour(c.text_colour == kNoColour ? 0 : c.text_colour, label_background(c)));
        cairo_move_to(cr, 0, (height - lh) / 2);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
    }
    return TRUE;
}

// The toolkit pairs two presses at the same place of the window, but the
// title label's first press may have dragged the window away: a click that
// follows a drag lands on the same spot of the moved window and would read
// as a double click (and maximise). Two presses pair only where they are
// close on the screen, as a window manager's title bar pairs them.
bool presses_pair_on_screen(const Ctl& c) {
    gint distance = 5;
    g_object_get(gtk_settings_get_default(), "gtk-double-click-distance", &distance, nullptr);
    return std::abs(c.press_x[1] - c.press_x[0]) <= distance && std::abs(c.press_y[1] - c.press_y[0]) <= distance;
}

gboolean label_press(GtkWidget*, GdkEventButton* e, gpointer p) {
    Ctl& c = ctl(p);
    if (e->button != 1 || !c.enabled) return FALSE;
    int32_t x = int32_t(e->x), y = int32_t(e->y), mods = modifier_bits(e->state);
    if (e->type == GDK_BUTTON_PRESS) {
        c.press_x[0] = c.press_x[1];
        c.press_y[0] = c.press_y[1];
        c.press_x[1] = e->x_root;
        c.press_y[1] = e->y_root;
        c.rt->raise(c, EventKind::MouseDown, x, y, mods);
    } else if (e->type == GDK_2BUTTON_PRESS && presses_pair_on_screen(c)) {
        c.rt->raise(c, EventKind::DoubleClicked, x, y, mods);
    }
    return FALSE;
}

// Shape box ---------------------------------------------------------------------------

gboolean draw_shape(GtkWidget* w, cairo_t* cr, gpointer p) {
    Ctl& c = ctl(p);
    int width = gtk_widget_get_allocated_width(w), height = gtk_widget_get_allocated_height(w);
    // The text colour wins over the back colour, and 0 is used when neither is set.
    int32_t colour = c.text_colour != kNoColour ? c.text_colour : c.back_colour != kNoColour ? c.back_colour : 0;
    set_source(cr, colour);
    if (width <= 1 || height <= 1) {
        cairo_paint(cr);  // a line one pixel thick: the whole box
    } else {
        // Only the outline is drawn; the inside is left unpainted, so what is behind shows
        // through.
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, 0.5, 0.5, width - 1, height - 1);
        cairo_stroke(cr);
    }
    return TRUE;
}

// Canvas ------------------------------------------------------------------------------

gboolean draw_canvas(GtkWidget*, cairo_t* cr, gpointer p) {
    Ctl& c = ctl(p);
    // At most one of the two holds anything: canvas_draw_line fills the list until the bitmap
    // exists, and after that draws into the bitmap alone.
    if (c.surface) {
        cairo_set_source_surface(cr, c.surface, 0, 0);
        cairo_paint(cr);
    }
    if (!c.lines.empty()) {
        // What lies outside the canvas's size was never on its picture.
        cairo_rectangle(cr, 0, 0, c.canvas_width, c.canvas_height);
        cairo_clip(cr);
        for (const auto& line : c.lines) stroke_canvas_line(cr, line);
    }
    return TRUE;
}

gboolean canvas_press(GtkWidget*, GdkEventButton* e, gpointer p) {
    Ctl& c = ctl(p);
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || !c.enabled) return FALSE;
    c.rt->raise(c, EventKind::MouseDown, int32_t(e->x), int32_t(e->y), modifier_bits(e->state));
    return TRUE;
}

gboolean canvas_motion(GtkWidget*, GdkEventMotion* e, gpointer p) {
    Ctl& c = ctl(p);
    if (!c.enabled) return FALSE;
    c.rt->raise(c, EventKind::MouseMove, int32_t(e->x), int32_t(e->y), modifier_bits(e->state));
    return FALSE;
}

// Edit box ----------------------------------------------------------------------------

gboolean edit_focus_in(GtkWidget*, GdkEventFocus*, gpointer p) {
    Ctl& c = ctl(p);
    c.rt->raise(c, EventKind::GotFocus);
    return FALSE;
}

gboolean edit_focus_out(GtkWidget*, GdkEventFocus*, gpointer p) {
    Ctl& c = ctl(p);
    c.rt->raise(c, EventKind::LostFocus);
    return FALSE;
}

// The first click into the main window's edit box (the address box) selects
// its whole text, ready to be typed over; a click once it has the focus
// places the caret as usual.
gboolean edit_press(GtkWidget* w, GdkEventButton* e, gpointer p) {
    if (e->type != GDK_BUTTON_PRESS || e->button != 1 || gtk_widget_has_focus(w)) return FALSE;
    // A press on the identity mark is the mark's (edit_icon_released).
    if (gtk_entry_get_icon_at_pos(GTK_ENTRY(w), int(e->x), int(e->y)) >= 0) return FALSE;
    if (ctl(p).form != FormId::Main) return FALSE;
    gtk_widget_grab_focus(w);
    gtk_editable_select_region(GTK_EDITABLE(w), 0, -1);
    return TRUE;
}

void edit_icon_released(GtkEntry*, GtkEntryIconPosition where, GdkEvent*, gpointer p) {
    Ctl& c = ctl(p);
    if (where == GTK_ENTRY_ICON_PRIMARY && c.enabled) c.rt->raise(c, EventKind::IdentityClicked);
}

// The reader view's button acts on its press: a screen reader's action on
// an entry's icon emits the press alone, and this toolkit's emits it with
// the first place as the icon's and the icon's real place where the event
// belongs (no event can live at address 1).
void edit_icon_pressed(GtkEntry*, GtkEntryIconPosition where, GdkEvent* event, gpointer p) {
    // No event at all: a screen reader's action on the identity mark, which
    // no release follows.
    const bool from_screen_reader = event == nullptr;
    if (reinterpret_cast<uintptr_t>(event) == GTK_ENTRY_ICON_SECONDARY) where = GTK_ENTRY_ICON_SECONDARY;
    Ctl& c = ctl(p);
    if (!c.enabled) return;
    if (where == GTK_ENTRY_ICON_SECONDARY) c.rt->raise(c, EventKind::ReaderClicked);
    else if (from_screen_reader) c.rt->raise(c, EventKind::IdentityClicked);
}

gboolean edit_key(GtkWidget*, GdkEventKey* e, gpointer p) {
    Ctl& c = ctl(p);
    ControlRef ref = c.ref;
    Runtime* rt = c.rt;
    int32_t key = key_code_for(e), character = char_code_for(e);
    GtkWidget* box = GTK_WIDGET(g_object_ref(c.inner));
    rt->raise(c, EventKind::KeyPressed, key, modifier_bits(e->state));
    // The handler moved the focus on (Tab to the next part of the window):
    // the key is spent, or the toolkit would move it once more.
    const bool moved_on = !gtk_widget_has_focus(box);
    g_object_unref(box);
    if (moved_on) return TRUE;
    // The key handler may have destroyed the box.
    Control* again = rt->find(ref);
    if (again && character) rt->raise(*again, EventKind::CharInput, character);
    // Up and Down in the address box choose among its suggestions; they
    // must not move the focus on to the next control.
    const bool up_or_down = key == 38 || key == 40;
    return up_or_down && again && again->form == FormId::Main ? TRUE : FALSE;
}

// Push button and combo box -------------------------------------------------------------

void button_clicked(GtkButton*, gpointer p) {
    Ctl& c = ctl(p);
    if (c.enabled) c.rt->raise(c, EventKind::Clicked);
}

void combo_changed(GtkComboBox* box, gpointer p) {
    Ctl& c = ctl(p);
    if (c.setting_selection) return;
    c.rt->report_item_chosen(c, gtk_combo_box_get_active(box));
}

GtkWidget* drawing_area(Ctl& c, GCallback draw, gint events, GtkWidget* (*make)() = gtk_drawing_area_new) {
    GtkWidget* w = make();
    gtk_widget_add_events(w, events);
    g_signal_connect(w, "draw", draw, &c);
    return w;
}

}  // namespace

void apply_edit_colours(Ctl& c) {
    if (!c.css) return;
    const int32_t back = c.back_colour == kNoColour ? rgb(255, 255, 255) : c.back_colour;
    std::string css = "* { color: " + css_colour(legible_colour(c.text_colour == kNoColour ? 0 : c.text_colour, back)) + "; " +
                      "background-color: " + css_colour(back) +
                      "; " + font_css(c.font) + "}";
    gtk_css_provider_load_from_data(c.css, css.c_str(), -1, nullptr);
}

void apply_caption(Ctl& c) {
    if (!c.inner) return;
    if (c.kind == Kind::Button) gtk_button_set_label(GTK_BUTTON(c.inner), c.caption.c_str());
    else gtk_widget_queue_draw(c.inner);
    accessible_sync(c);
}

void build_control_widget(Ctl& c) {
    GtkWidget* w = nullptr;
    switch (c.kind) {
        case Kind::PictureButton:
            w = drawing_area(c, G_CALLBACK(draw_picture_button),
                             GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                 GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK,
                             picture_button_area_new);
            g_signal_connect(w, "activate", G_CALLBACK(picture_button_activate), &c);
            connect_focus_ring(c, w);
            connect_control_keys(c, w);
            g_signal_connect(w, "enter-notify-event", G_CALLBACK(picture_button_crossing), &c);
            g_signal_connect(w, "leave-notify-event", G_CALLBACK(picture_button_crossing), &c);
            g_signal_connect(w, "button-press-event", G_CALLBACK(picture_button_press), &c);
            g_signal_connect(w, "button-release-event", G_CALLBACK(picture_button_release), &c);
            g_signal_connect(w, "scroll-event", G_CALLBACK(picture_button_scroll), &c);
            break;
        case Kind::Label:
        case Kind::TransparentLabel:
            w = drawing_area(c, G_CALLBACK(draw_label), GDK_BUTTON_PRESS_MASK, label_area_new);
            g_signal_connect(w, "button-press-event", G_CALLBACK(label_press), &c);
            break;
        case Kind::EditBox: {
            w = gtk_entry_new();
            GtkEntry* e = GTK_ENTRY(w);
            gtk_entry_set_has_frame(e, c.border);
            gtk_entry_set_width_chars(e, 1);
            GtkStyleContext* style = gtk_widget_get_style_context(w);
            gtk_style_context_add_class(style, "tavrel-edit");
            if (!c.border) gtk_style_context_add_class(style, "tavrel-borderless");
            c.css = gtk_css_provider_new();
            gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(c.css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
            apply_edit_colours(c);
            {
                // The style sheet's font reaches the entry's text only once
                // the widget's style is next worked out; until then its
                // Chinese text would be laid out in the theme's face and
                // load a CJK face (about 1 MiB) that nothing draws with.
                PangoFontDescription* font = make_font(c.font);
                PangoAttrList* attrs = pango_attr_list_new();
                pango_attr_list_insert(attrs, pango_attr_font_desc_new(font));
                gtk_entry_set_attributes(e, attrs);
                pango_attr_list_unref(attrs);
                pango_font_description_free(font);
            }
            gtk_entry_set_text(e, c.text.c_str());
            g_signal_connect(w, "focus-in-event", G_CALLBACK(edit_focus_in), &c);
            g_signal_connect(w, "focus-out-event", G_CALLBACK(edit_focus_out), &c);
            g_signal_connect(w, "key-press-event", G_CALLBACK(edit_key), &c);
            g_signal_connect(w, "button-press-event", G_CALLBACK(edit_press), &c);
            g_signal_connect(w, "icon-release", G_CALLBACK(edit_icon_released), &c);
            g_signal_connect(w, "icon-press", G_CALLBACK(edit_icon_pressed), &c);
            break;
        }
        case Kind::TabStrip:
            build_tab_strip(c);
            return;
        case Kind::TabControl: {
            w = gtk_notebook_new();
            for (const auto& item : c.items) {
                GtkWidget* page = make_layer(nullptr);
                gtk_widget_show(page);
                gtk_notebook_append_page(GTK_NOTEBOOK(w), page, gtk_label_new(item.c_str()));
                c.pages.push_back(page);
            }
            break;
        }
        case Kind::ComboBox: {
            w = gtk_combo_box_text_new();
            for (const auto& item : c.items) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(w), item.c_str());
            gtk_style_context_add_class(gtk_widget_get_style_context(w), "tavrel-compact");
            PangoFontDescription* font = make_font(c.font);
            GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
            // The form's box is exactly one line high: no padding around the text.
            for (GList* l = cells; l; l = l->next) g_object_set(l->data, "font-desc", font, "ypad", 0, "yalign", 0.5f, nullptr);
            g_list_free(cells);
            pango_font_description_free(font);
            g_signal_connect(w, "changed", G_CALLBACK(combo_changed), &c);
            break;
        }
        case Kind::Button: {
            w = gtk_button_new_with_label(c.caption.c_str());
            gtk_style_context_add_class(gtk_widget_get_style_context(w), "tavrel-button");
            if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(w)); label && GTK_IS_LABEL(label)) {
                PangoFontDescription* font = make_font(c.font);
                PangoAttrList* attrs = pango_attr_list_new();
                pango_attr_list_insert(attrs, pango_attr_font_desc_new(font));
                gtk_label_set_attributes(GTK_LABEL(label), attrs);
                pango_attr_list_unref(attrs);
                pango_font_description_free(font);
            }
            g_signal_connect(w, "clicked", G_CALLBACK(button_clicked), &c);
            break;
        }
        case Kind::ShapeBox:
            w = drawing_area(c, G_CALLBACK(draw_shape), 0);
            break;
        case Kind::Canvas:
            w = drawing_area(c, G_CALLBACK(draw_canvas),
                             GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK);
            g_signal_connect(w, "button-press-event", G_CALLBACK(canvas_press), &c);
            g_signal_connect(w, "motion-notify-event", G_CALLBACK(canvas_motion), &c);
            canvas_resize(c);
            break;
        case Kind::Timer:
        case Kind::WebView:
        case Kind::Inert:
            return;
    }
    if (!w) return;
    if (GTK_IS_CONTAINER(w)) gtk_widget_show_all(w);
    else gtk_widget_show(w);
    gtk_widget_set_sensitive(w, c.enabled);
    set_control_widget(c, w);
    accessible_sync(c);
}

// Sets both handles of a control: inner is the widget that draws and holds the state, widget is
// the outer one to place and stack. They are the same when inner has a window of its own.
void set_control_widget(Ctl& c, GtkWidget* inner) {
    c.inner = inner;
    GtkWidget* outer = inner;
    if (!gtk_widget_get_has_window(inner)) {
        // Controls stack by their windows: one that draws into its parent's
        // window would be painted under every windowed control whatever
        // its place in the stacking order. A window of its own keeps it
        // where the order puts it.
        outer = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(outer), inner);
    }
    // Turns the floating reference into one held for the Ctl, so the widget survives being taken
    // out of a container. It must be released when the control goes.
    g_object_ref_sink(outer);
    // Leads from a widget back to its control. It is a plain pointer with no ownership, so it must
    // not be followed once the Ctl is freed.
    g_object_set_data(G_OBJECT(outer), "tavrel-ctl", &c);
    c.widget = outer;
}

// --- canvas -------------------------------------------------------------------------------

namespace {

// Past this many kept lines the canvas turns into a bitmap.
constexpr size_t kMaxCanvasLines = 256;

// The bitmap is made at the first line drawn into it and starts fully transparent, so the
// background still shows between the lines.
void draw_into_bitmap(Ctl& c, const Ctl::CanvasLine& line) {
    if (!c.surface)
        c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, c.canvas_width),
                                               std::max(1, c.canvas_height));
    cairo_t* cr = cairo_create(c.surface);
    stroke_canvas_line(cr, line);
    cairo_destroy(cr);
}

}  // namespace

void stroke_canvas_line(cairo_t* cr, const Ctl::CanvasLine& line) {
    const int32_t x1 = line.x1, y1 = line.y1, x2 = line.x2, y2 = line.y2;
    cairo_save(cr);
    set_source(cr, line.colour);
    // Without smoothing each pixel is either fully covered or untouched; canvas_draw_line relies
    // on this when it drops an older copy of a line.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Like the native line operation: one pixel wide, the end point left out.
    if (y1 == y2) {
        // From x 2 to 6 this fills pixels 2 to 5; from 6 back to 2 it starts at 3 and fills 3 to
        // 6. Either way the end is left out, and a line whose ends are equal draws nothing.
        if (x2 >= x1) cairo_rectangle(cr, x1, y1, x2 - x1, 1);
        else cairo_rectangle(cr, x2 + 1, y1, x1 - x2, 1);
        cairo_fill(cr);
    } else if (x1 == x2) {
        // The same going down or up: from y 9 to 3 it fills 4 to 9.
        if (y2 >= y1) cairo_rectangle(cr, x1, y1, 1, y2 - y1);
        else cairo_rectangle(cr, x1, y2 + 1, 1, y1 - y2);
        cairo_fill(cr);
    } else {
        cairo_set_line_width(cr, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // Slanted lines run between pixel centres, hence the added halves.
        cairo_move_to(cr, x1 + 0.5, y1 + 0.5);
        cairo_line_to(cr, x2 + 0.5, y2 + 0.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void canvas_resize(Ctl& c) {
    // At least 1 each way, so a canvas_width of 0 can only mean a canvas never sized, which
    // canvas_draw_line tests for.
    int w = std::max(1, c.width), h = std::max(1, c.height);
    if (w == c.canvas_width && h == c.canvas_height) return;
    // A new size starts a clean picture: what was drawn for the old size
    // (a frame along its old edges) would only show as stray lines.
    c.canvas_width = w;
    c.canvas_height = h;
    c.lines.clear();
    if (c.surface) cairo_surface_destroy(c.surface);
    // Null puts the canvas back to keeping a list of lines.
    c.surface = nullptr;
}

// Records a line in the current pen colour and asks for a repaint. It works before the widget
// exists too: the line is kept and shows at the first draw.
void canvas_draw_line(Ctl& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (c.canvas_width == 0) canvas_resize(c);
    const Ctl::CanvasLine line{x1, y1, x2, y2, c.pen_colour};
    if (c.surface) {
        draw_into_bitmap(c, line);
    } else {
        // The same line drawn again covers the old one's every pixel with an
        // opaque colour: the list keeps only the newest, drawn last, as a
        // bitmap would show it. A frame redrawn on every activation stays a
        // dozen lines.
        c.lines.erase(std::remove_if(c.lines.begin(), c.lines.end(),
                                     [&](const Ctl::CanvasLine& l) {
                                         // The colour is left out on purpose, since the newer one
                                         // covers the older. The direction counts: the reversed
                                         // line leaves out the other end pixel, so it is a
                                         // different line.
                                         return l.x1 == x1 && l.y1 == y1 && l.x2 == x2 && l.y2 == y2;
                                     }),
                      c.lines.end());
        c.lines.push_back(line);
        // The 257th different line moves the whole list into the bitmap, oldest first so that
        // later lines stay on top; from then on a repaint costs the same however many are drawn.
        if (c.lines.size() > kMaxCanvasLines) {
            for (const auto& l : c.lines) draw_into_bitmap(c, l);
            c.lines.clear();
        }
    }
    if (c.widget) gtk_widget_queue_draw(c.widget);
}

}  // namespace tavrel
