// The drawn controls as assistive technology sees them. GTK gives a drawing
// area an accessible that says "drawing area" and can do nothing; these
// types say what the control is: a push button with a click, a label or a
// polite live region that reads its text, a page tab list whose page tabs
// follow the strip's record.
#include "platform/gtk/gtk_accessible.h"

#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gtk/gtk_record.h"

namespace tavrel {

namespace {

// The widget carries its record as object data under "tavrel-ctl". A null widget, or one without
// that data, gives nullptr, so callers can pass on what they got and test the result once.
Ctl* record_of(GtkWidget* w) { return w ? static_cast<Ctl*>(g_object_get_data(G_OBJECT(w), "tavrel-ctl")) : nullptr; }

// GTK clears an accessible's widget when the widget is destroyed, while assistive technology may
// still hold the accessible, so a null record is an ordinary answer here. A page tab is no
// GtkAccessible and gives nullptr too; its record is reached through tab_strip_widget.
Ctl* record_of(AtkObject* o) {
    return GTK_IS_ACCESSIBLE(o) ? record_of(gtk_accessible_get_widget(GTK_ACCESSIBLE(o))) : nullptr;
}

// Name and value are copied because whoever frees the set frees both strings with it. The new
// entry goes in front, so the returned pointer is the new head and has to replace the caller's.
AtkAttributeSet* add_attribute(AtkAttributeSet* set, const char* name, const char* value) {
    auto* a = g_new(AtkAttribute, 1);
    a->name = g_strdup(name);
    a->value = g_strdup(value);
    return g_slist_prepend(set, a);
}

// Cuts spaces at both ends and no other white space: "  News " becomes "News", and a caption made
// of spaces alone becomes empty.
std::string trimmed(const std::string& text) {
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// An action asked for by assistive technology runs from the loop, as a
// click would: the caller's request returns first, and the record is looked
// up again, since the control may have gone meanwhile.
struct LaterAction {
    Runtime* rt;
    // A reference to look up again, not a pointer: run_later_action gets nullptr from it when the
    // control has gone.
    ControlRef ref;
    // The tab's place when the action was asked for. It is checked against the record's tabs again
    // when the action runs.
    int32_t position;
    enum What { SelectTab, CloseTab } what;
};

// Runs once from the idle queue. The unique_ptr takes over the object that tab_later allocated, so
// every return path frees it, and G_SOURCE_REMOVE keeps the source from firing again with a dead
// pointer.
gboolean run_later_action(gpointer p) {
    std::unique_ptr<LaterAction> a(static_cast<LaterAction*>(p));
    Control* c = a->rt->find(a->ref);
    if (!c || !c->enabled || !c->shown() || a->position < 0 || a->position >= int32_t(c->tabs.size()))
        return G_SOURCE_REMOVE;
    // Selecting takes the path of a click on the tab. Closing only raises the event: no tab is
    // removed here, and the accessible's tabs follow when accessible_strip_sync next runs.
    if (a->what == LaterAction::SelectTab) a->rt->report_tab_clicked(*c, a->position);
    else a->rt->raise(*c, EventKind::TabClose, a->position);
    return G_SOURCE_REMOVE;
}

// Owns the reference that button_do_action took, which keeps the widget's memory valid until here.
// A widget taken out of its container meanwhile has no parent and is left alone, and sensitivity
// and visibility are tested again because either may have changed since the request.
gboolean activate_later(gpointer p) {
    auto* w = static_cast<GtkWidget*>(p);
    if (gtk_widget_get_parent(w) && gtk_widget_is_sensitive(w) && gtk_widget_is_visible(w)) gtk_widget_activate(w);
    g_object_unref(w);
    return G_SOURCE_REMOVE;
}

}  // namespace

// --- the picture button's accessible: a push button that can be clicked ------------

struct TavrelButtonAccessible {
    // GObject needs the parent's structure as the first member, in the instance and in the class
    // alike, since the same pointer is cast to both types.
    GtkWidgetAccessible parent;
};
struct TavrelButtonAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

static void button_action_init(AtkActionIface* iface);
// The macro defines tavrel_button_accessible_get_type and the parent class pointer, and hooks the
// action interface in. It names button_action_init, which is why that function is declared ahead
// of it.
G_DEFINE_TYPE_WITH_CODE(TavrelButtonAccessible, tavrel_button_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, button_action_init))

static void tavrel_button_accessible_init(TavrelButtonAccessible*) {}
static void tavrel_button_accessible_class_init(TavrelButtonAccessibleClass*) {}

// TRUE means the click was queued, not that it has happened. The reference passed to the idle
// source is released by activate_later.
static gboolean button_do_action(AtkAction* action, gint i) {
    GtkWidget* w = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
    if (i != 0 || !w || !gtk_widget_is_sensitive(w) || !gtk_widget_is_visible(w)) return FALSE;
    g_idle_add(activate_later, g_object_ref(w));
    return TRUE;
}
static gint button_n_actions(AtkAction*) { return 1; }
static const gchar* button_action_name(AtkAction*, gint i) { return i == 0 ? "click" : nullptr; }
static const gchar* button_action_localized(AtkAction*, gint i) { return i == 0 ? "按下" : nullptr; }
// The hint doubles as the key binding. The returned pointer is the record's own string: the caller
// must not free it, and it holds only until accessible_hint changes.
static const gchar* button_keybinding(AtkAction* action, gint i) {
    Ctl* c = record_of(ATK_OBJECT(action));
    return i == 0 && c && !c->accessible_hint.empty() ? c->accessible_hint.c_str() : nullptr;
}

static void button_action_init(AtkActionIface* iface) {
    iface->do_action = button_do_action;
    iface->get_n_actions = button_n_actions;
    iface->get_name = button_action_name;
    iface->get_localized_name = button_action_localized;
    iface->get_keybinding = button_keybinding;
}

// --- the label's accessible: its text, read; a live one announced ----------------

struct TavrelLabelAccessible {
    GtkWidgetAccessible parent;
};
struct TavrelLabelAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

static void label_text_init(AtkTextIface* iface);
G_DEFINE_TYPE_WITH_CODE(TavrelLabelAccessible, tavrel_label_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, label_text_init))

static AtkAttributeSet* label_attributes(AtkObject* o) {
    // The parent class's attributes come first and ours are added in front, so nothing the toolkit
    // reports is lost. The method pointer may be null, in which case the set starts empty.
    auto parent = ATK_OBJECT_CLASS(tavrel_label_accessible_parent_class)->get_attributes;
    AtkAttributeSet* set = parent ? parent(o) : nullptr;
    if (Ctl* c = record_of(o); c && c->live) {
        // What the web's live regions say: changes are read when the reader is free, whole.
        set = add_attribute(set, "live", "polite");
        set = add_attribute(set, "container-live", "polite");
        set = add_attribute(set, "atomic", "true");
        set = add_attribute(set, "container-atomic", "true");
    }
    return set;
}

static void tavrel_label_accessible_init(TavrelLabelAccessible*) {}
static void tavrel_label_accessible_class_init(TavrelLabelAccessibleClass* k) {
    ATK_OBJECT_CLASS(k)->get_attributes = label_attributes;
}

// The label's text is its accessible name. Offsets count characters, not bytes, and a negative or
// too large end means the end of the text. For "下载完成" (4 characters, 12 bytes), start 2 and end -1
// become 2 and 4 and give "完成". A start beyond the end is pulled back to it and gives an empty
// string. The result is newly allocated, even when there is no name, and the caller frees it.
static gchar* label_get_text(AtkText* text, gint start, gint end) {
    const gchar* name = atk_object_get_name(ATK_OBJECT(text));
    if (!name) return g_strdup("");
    const glong length = g_utf8_strlen(name, -1);
    if (end < 0 || end > length) end = gint(length);
    start = std::clamp(start, 0, end);
    return g_utf8_substring(name, start, end);
}
// Counts characters, in the same unit as the offsets of label_get_text and the lengths that
// announce sends.
static gint label_character_count(AtkText* text) {
    const gchar* name = atk_object_get_name(ATK_OBJECT(text));
    return name ? gint(g_utf8_strlen(name, -1)) : 0;
}
// The text cannot be edited, so there is no caret to report.
static gint label_caret(AtkText*) { return -1; }

static void label_text_init(AtkTextIface* iface) {
    iface->get_text = label_get_text;
    iface->get_character_count = label_character_count;
    iface->get_caret_offset = label_caret;
}

// --- the tab strip's accessible and its page tabs ------------------------------

struct TavrelPageTab {
    AtkObject parent;
    AtkObject* strip;  // not held: the strip's accessible holds its tabs
    // Set once, when accessible_strip_sync creates the tab, and equal to its index in the strip's
    // list. It stays right because that list grows and shrinks only at its end.
    gint position;
};
struct TavrelPageTabClass {
    AtkObjectClass parent_class;
};

struct TavrelStripAccessible {
    GtkWidgetAccessible parent;
    // A pointer, because GObject allocates the instance without running C++ constructors: init
    // creates the vector and finalize deletes it. The list holds one reference to each tab.
    std::vector<AtkObject*>* tabs;
    // The selection last announced, -1 before the first. accessible_strip_sync compares it with
    // the record to decide whether to signal; queries read the record instead.
    gint selected;
};
struct TavrelStripAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

static void tab_component_init(AtkComponentIface* iface);
static void tab_action_init(AtkActionIface* iface);
G_DEFINE_TYPE_WITH_CODE(TavrelPageTab, tavrel_page_tab, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, tab_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, tab_action_init))

static void strip_selection_init(AtkSelectionIface* iface);
G_DEFINE_TYPE_WITH_CODE(TavrelStripAccessible, tavrel_strip_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_SELECTION, strip_selection_init))

static GtkWidget* tab_strip_widget(TavrelPageTab* tab) {
    // The link is null once the tab was dropped or its strip's accessible finalized. The nullptr
    // passes through record_of, so callers need only test the record.
    return tab->strip ? gtk_accessible_get_widget(GTK_ACCESSIBLE(tab->strip)) : nullptr;
}

// The tab must lie wholly inside the strip's view from left to right. With a view from 0 to 300, a
// tab at 250 of width 80 ends at 330 and does not count; neither does one without width.
static bool tab_on_screen(Ctl& c, gint position) {
    const Rect r = strip_tab_rect(c, position), view = strip_view_rect(c);
    return r.width > 0 && r.left >= view.left && r.left + r.width <= view.left + view.width;
}

// The parent class returns a set that belongs to the caller; states are added to it and it is
// handed on. Everything is worked out from the widget and the record at the time of the call, so
// no state is stored in the tab.
static AtkStateSet* tab_state_set(AtkObject* o) {
    auto* tab = reinterpret_cast<TavrelPageTab*>(o);
    AtkStateSet* set = ATK_OBJECT_CLASS(tavrel_page_tab_parent_class)->ref_state_set(o);
    GtkWidget* w = tab_strip_widget(tab);
    Ctl* c = record_of(w);
    // The record may already have fewer tabs than the accessible, until the next
    // accessible_strip_sync. A tab in that gap, or one cut off from its strip, reports itself as
    // gone, and the record's tabs are not indexed with its position.
    if (!c || tab->position >= gint(c->tabs.size())) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
    atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
    if (gtk_widget_is_sensitive(w)) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    // Visible follows the widget's own flag; showing also needs the widget mapped and the tab
    // inside the view, so a tab scrolled out is visible but not showing.
    if (gtk_widget_get_visible(w)) atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    if (gtk_widget_get_mapped(w) && tab_on_screen(*c, tab->position)) atk_state_set_add_state(set, ATK_STATE_SHOWING);
    if (tab->position == c->selected_tab) {
        atk_state_set_add_state(set, ATK_STATE_SELECTED);
        // Tabs are no widgets and cannot hold the keyboard focus. The strip holds it, and its
        // selected tab speaks for it.
        if (gtk_widget_has_focus(w)) atk_state_set_add_state(set, ATK_STATE_FOCUSED);
    }
    return set;
}

static gint tab_index_in_parent(AtkObject* o) { return reinterpret_cast<TavrelPageTab*>(o)->position; }

static void tavrel_page_tab_init(TavrelPageTab* tab) {
    tab->strip = nullptr;
    tab->position = 0;
}
static void tavrel_page_tab_class_init(TavrelPageTabClass* k) {
    AtkObjectClass* ac = ATK_OBJECT_CLASS(k);
    ac->ref_state_set = tab_state_set;
    ac->get_index_in_parent = tab_index_in_parent;
}

// All four values are zeroed first, so a tab without a record or an unrealized strip yields an
// empty rectangle rather than whatever the caller's variables held.
static void tab_extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    *x = *y = *width = *height = 0;
    auto* tab = reinterpret_cast<TavrelPageTab*>(component);
    GtkWidget* w = tab_strip_widget(tab);
    Ctl* c = record_of(w);
    if (!c || !gtk_widget_get_realized(w)) return;
    const Rect r = strip_tab_rect(*c, tab->position);
    gint ox = 0, oy = 0;
    // The tab's rectangle is relative to the strip, so the strip's own origin in the wanted system
    // is added. With the strip at (100, 50) on the screen, a tab at (80, 2) is reported at (180,
    // 52). Any other coordinate type leaves the offset at zero.
    if (coords == ATK_XY_SCREEN) {
        gdk_window_get_origin(gtk_widget_get_window(w), &ox, &oy);
    } else if (coords == ATK_XY_WINDOW) {
        gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &ox, &oy);
    }
    *x = ox + r.left;
    *y = oy + r.top;
    *width = r.width;
    *height = r.height;
}

static void tab_component_init(AtkComponentIface* iface) { iface->get_extents = tab_extents; }

// Queues the action for run_later_action, which frees the object. TRUE says that it was queued;
// the control may still be found gone, disabled or hidden when the loop gets to it.
static gboolean tab_later(TavrelPageTab* tab, LaterAction::What what) {
    Ctl* c = record_of(tab_strip_widget(tab));
    if (!c || !c->enabled || tab->position >= gint(c->tabs.size())) return FALSE;
    g_idle_add(run_later_action, new LaterAction{c->rt, c->ref, tab->position, what});
    return TRUE;
}

// The indices 0 and 1 are shared with tab_n_actions, tab_action_name and tab_action_localized, so
// a new action has to be added in all four.
static gboolean tab_do_action(AtkAction* action, gint i) {
    auto* tab = reinterpret_cast<TavrelPageTab*>(action);
    if (i == 0) return tab_later(tab, LaterAction::SelectTab);
    if (i == 1) return tab_later(tab, LaterAction::CloseTab);
    return FALSE;
}
static gint tab_n_actions(AtkAction*) { return 2; }
static const gchar* tab_action_name(AtkAction*, gint i) { return i == 0 ? "switch" : i == 1 ? "close" : nullptr; }
static const gchar* tab_action_localized(AtkAction*, gint i) {
    return i == 0 ? "切换到此标签" : i == 1 ? "关闭标签" : nullptr;
}

static void tab_action_init(AtkActionIface* iface) {
    iface->do_action = tab_do_action;
    iface->get_n_actions = tab_n_actions;
    iface->get_name = tab_action_name;
    iface->get_localized_name = tab_action_localized;
}

// Counts the accessible's own tabs, not the record's, so that the number agrees with the
// children-changed signals sent so far.
static gint strip_n_children(AtkObject* o) {
    auto* s = reinterpret_cast<TavrelStripAccessible*>(o);
    return gint(s->tabs->size());
}

// The caller receives a reference of its own and must release it. The range test also covers the
// -1 that strip_ref_selection passes on when no tab is selected.
static AtkObject* strip_ref_child(AtkObject* o, gint i) {
    auto* s = reinterpret_cast<TavrelStripAccessible*>(o);
    if (i < 0 || i >= gint(s->tabs->size())) return nullptr;
    return ATK_OBJECT(g_object_ref((*s->tabs)[size_t(i)]));
}

// A tab that someone else still references outlives this loop, so its link is cleared before our
// reference goes; from then on it reports itself defunct. The parent's finalize comes last, since
// it ends the instance.
static void strip_finalize(GObject* o) {
    auto* s = reinterpret_cast<TavrelStripAccessible*>(o);
    for (AtkObject* tab : *s->tabs) {
        reinterpret_cast<TavrelPageTab*>(tab)->strip = nullptr;
        g_object_unref(tab);
    }
    delete s->tabs;
    G_OBJECT_CLASS(tavrel_strip_accessible_parent_class)->finalize(o);
}

static void tavrel_strip_accessible_init(TavrelStripAccessible* s) {
    s->tabs = new std::vector<AtkObject*>();
    s->selected = -1;
}
static void tavrel_strip_accessible_class_init(TavrelStripAccessibleClass* k) {
    G_OBJECT_CLASS(k)->finalize = strip_finalize;
    ATK_OBJECT_CLASS(k)->get_n_children = strip_n_children;
    ATK_OBJECT_CLASS(k)->ref_child = strip_ref_child;
}

// Takes the same queued path as a tab's own "switch" action, so the selection has not changed yet
// when this returns TRUE.
static gboolean strip_add_selection(AtkSelection* selection, gint i) {
    auto* s = reinterpret_cast<TavrelStripAccessible*>(selection);
    if (i < 0 || i >= gint(s->tabs->size())) return FALSE;
    return tab_later(reinterpret_cast<TavrelPageTab*>((*s->tabs)[size_t(i)]), LaterAction::SelectTab);
}
// At most one tab is selected, so the count is 1 or 0. A selected index outside the record's tabs
// counts as no selection.
static gint strip_selection_count(AtkSelection* selection) {
    Ctl* c = record_of(ATK_OBJECT(selection));
    return c && c->selected_tab >= 0 && c->selected_tab < int32_t(c->tabs.size()) ? 1 : 0;
}
static gboolean strip_child_selected(AtkSelection* selection, gint i) {
    Ctl* c = record_of(ATK_OBJECT(selection));
    return c && i == c->selected_tab;
}
// The index counts selected children, not tabs, so 0 is the only one that can exist; it is
// translated to the record's selected tab.
static AtkObject* strip_ref_selection(AtkSelection* selection, gint i) {
    Ctl* c = record_of(ATK_OBJECT(selection));
    if (i != 0 || !c) return nullptr;
    return strip_ref_child(ATK_OBJECT(selection), c->selected_tab);
}

static void strip_selection_init(AtkSelectionIface* iface) {
    iface->add_selection = strip_add_selection;
    iface->get_selection_count = strip_selection_count;
    iface->is_child_selected = strip_child_selected;
    iface->ref_selection = strip_ref_selection;
}

// --- the widgets --------------------------------------------------------------------

struct TavrelPictureArea {
    GtkDrawingArea parent;
};
struct TavrelPictureAreaClass {
    GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(TavrelPictureArea, tavrel_picture_area, GTK_TYPE_DRAWING_AREA)

static void tavrel_picture_area_init(TavrelPictureArea* self) { gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE); }
static void tavrel_picture_area_class_init(TavrelPictureAreaClass* k) {
    GtkWidgetClass* wc = GTK_WIDGET_CLASS(k);
    // Enter and Space on the focused button, and the accessible's click, activate it.
    wc->activate_signal = g_signal_new("activate", G_TYPE_FROM_CLASS(k), GSignalFlags(G_SIGNAL_RUN_FIRST | G_SIGNAL_ACTION),
                                       0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    // GTK creates an accessible of this type when the widget is first asked for one. The type has
    // to derive from the accessible type of the parent widget class, which is why these
    // accessibles build on GtkWidgetAccessible.
    gtk_widget_class_set_accessible_type(wc, tavrel_button_accessible_get_type());
    gtk_widget_class_set_accessible_role(wc, ATK_ROLE_PUSH_BUTTON);
}

struct TavrelLabelArea {
    GtkDrawingArea parent;
};
struct TavrelLabelAreaClass {
    GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(TavrelLabelArea, tavrel_label_area, GTK_TYPE_DRAWING_AREA)

static void tavrel_label_area_init(TavrelLabelArea*) {}
static void tavrel_label_area_class_init(TavrelLabelAreaClass* k) {
    GtkWidgetClass* wc = GTK_WIDGET_CLASS(k);
    gtk_widget_class_set_accessible_type(wc, tavrel_label_accessible_get_type());
    // Only the starting role: accessible_sync changes it for each label by what its record holds.
    gtk_widget_class_set_accessible_role(wc, ATK_ROLE_LABEL);
}

struct TavrelStripArea {
    GtkDrawingArea parent;
};
struct TavrelStripAreaClass {
    GtkDrawingAreaClass parent_class;
};
G_DEFINE_TYPE(TavrelStripArea, tavrel_strip_area, GTK_TYPE_DRAWING_AREA)

static void tavrel_strip_area_init(TavrelStripArea* self) { gtk_widget_set_can_focus(GTK_WIDGET(self), TRUE); }
static void tavrel_strip_area_class_init(TavrelStripAreaClass* k) {
    GtkWidgetClass* wc = GTK_WIDGET_CLASS(k);
    gtk_widget_class_set_accessible_type(wc, tavrel_strip_accessible_get_type());
    gtk_widget_class_set_accessible_role(wc, ATK_ROLE_PAGE_TAB_LIST);
}

// These return a floating reference, which the container takes over when the widget is added. No
// record is attached yet, so the accessible's methods find none until "tavrel-ctl" is set on the
// widget.
GtkWidget* picture_button_area_new() { return GTK_WIDGET(g_object_new(tavrel_picture_area_get_type(), nullptr)); }
GtkWidget* label_area_new() { return GTK_WIDGET(g_object_new(tavrel_label_area_get_type(), nullptr)); }
GtkWidget* strip_area_new() { return GTK_WIDGET(g_object_new(tavrel_strip_area_get_type(), nullptr)); }

// --- keeping the accessibles in line with the records ---------------------------------

namespace {

// Setting a name notifies assistive technology, so an unchanged one is not set again. A missing
// name counts as empty.
void set_name(AtkObject* a, const std::string& name) {
    const gchar* now = atk_object_get_name(a);
    if (name == (now ? now : "")) return;
    atk_object_set_name(a, name.c_str());
}

// A live region's new text: the old one goes and the new one comes, which
// is what readers announce.
void announce(AtkObject* a, const std::string& text) {
    const gchar* now = atk_object_get_name(a);
    // A copy, because the pointer belongs to the accessible and does not survive the change of
    // name below.
    const std::string before = now ? now : "";
    if (text == before) return;
    // The deletion is signalled while the name, and so label_get_text, still gives the old text,
    // and the insertion only after the new one is in place. Going from "完成" to "Ready" sends a
    // deletion of 2 characters at 0, then an insertion of 5 at 0.
    if (!before.empty()) g_signal_emit_by_name(a, "text-changed::delete", 0, gint(g_utf8_strlen(before.c_str(), -1)));
    atk_object_set_name(a, text.c_str());
    if (!text.empty()) g_signal_emit_by_name(a, "text-changed::insert", 0, gint(g_utf8_strlen(text.c_str(), -1)));
}

}  // namespace

// Carries the record's role, name and description over to the accessible. It does not watch the
// record, so it has to be called after a change to those fields. Windows and records without a
// widget are left alone.
void accessible_sync(Ctl& c) {
    if (!c.inner || c.is_window) return;
    AtkObject* a = gtk_widget_get_accessible(c.inner);
    if (!a) return;
    switch (c.kind) {
        case Kind::PictureButton:
            set_name(a, c.accessible_name);
            break;
        case Kind::Label:
        case Kind::TransparentLabel:
            if (c.live) {
                atk_object_set_role(a, ATK_ROLE_STATUSBAR);
                announce(a, c.accessible_name);
            } else if (!c.accessible_name.empty() || !c.caption.empty()) {
                // The role is set on each call because a label can pass between text and bare
                // picture as its record changes. A spoken name takes precedence over the caption.
                atk_object_set_role(a, ATK_ROLE_LABEL);
                set_name(a, c.accessible_name.empty() ? c.caption : c.accessible_name);
            } else {
                // A background picture: nothing to read.
                atk_object_set_role(a, ATK_ROLE_REDUNDANT_OBJECT);
            }
            break;
        case Kind::Canvas:
        case Kind::ShapeBox:
            atk_object_set_role(a, ATK_ROLE_REDUNDANT_OBJECT);
            break;
        case Kind::WebView:
            // Returns instead of breaking, so the web view's accessible does not get the
            // description below either.
            return;
        default:
            // An empty name leaves alone what the toolkit works out for the control itself.
            if (!c.accessible_name.empty()) set_name(a, c.accessible_name);
            break;
    }
    if (!c.accessible_hint.empty()) atk_object_set_description(a, c.accessible_hint.c_str());
    if (c.kind == Kind::TabStrip) accessible_strip_sync(c);
}

// First brings the number of tabs into line, then names and hints, then the selection, since the
// later steps index both lists with the same position. A tab object stands for a place, not a
// page: when B closes among A, B, C, the third object goes and the second is renamed C.
void accessible_strip_sync(Ctl& c) {
    if (!c.inner) return;
    AtkObject* a = gtk_widget_get_accessible(c.inner);
    if (!a || !G_TYPE_CHECK_INSTANCE_TYPE(a, tavrel_strip_accessible_get_type())) return;
    auto* s = reinterpret_cast<TavrelStripAccessible*>(a);
    std::vector<AtkObject*>& tabs = *s->tabs;
    // The tab leaves the list before the signal, so a listener asking for the children already
    // gets the new count. Going from 3 tabs to 2 signals index 2, the place the tab had. Our
    // reference is released only afterwards, because the signal still carries the object.
    while (tabs.size() > c.tabs.size()) {
        AtkObject* gone = tabs.back();
        tabs.pop_back();
        reinterpret_cast<TavrelPageTab*>(gone)->strip = nullptr;
        g_signal_emit_by_name(a, "children-changed::remove", guint(tabs.size()), gone);
        g_object_unref(gone);
    }
    // Position, role and parent are set and the tab is in the list before the signal, so a
    // listener can use it at once. Its name follows in the loop below.
    while (tabs.size() < c.tabs.size()) {
        auto* tab = reinterpret_cast<TavrelPageTab*>(g_object_new(tavrel_page_tab_get_type(), nullptr));
        tab->strip = a;
        tab->position = gint(tabs.size());
        AtkObject* o = ATK_OBJECT(tab);
        atk_object_set_role(o, ATK_ROLE_PAGE_TAB);
        atk_object_set_parent(o, a);
        tabs.push_back(o);
        g_signal_emit_by_name(a, "children-changed::add", guint(tab->position), o);
    }
    for (size_t i = 0; i < tabs.size(); ++i) {
        set_name(tabs[i], trimmed(c.tabs[i].caption));
        const gchar* hint = atk_object_get_description(tabs[i]);
        if (c.tabs[i].hint != (hint ? hint : "")) atk_object_set_description(tabs[i], c.tabs[i].hint.c_str());
    }
    // The new selection is stored before any signal goes out. The old index is tested against the
    // list because that tab may just have been removed. Focus moves with the selection only while
    // the strip has it.
    if (s->selected != c.selected_tab) {
        const gint before = s->selected;
        s->selected = c.selected_tab;
        const bool focused = gtk_widget_has_focus(c.inner);
        if (before >= 0 && before < gint(tabs.size())) {
            atk_object_notify_state_change(tabs[size_t(before)], ATK_STATE_SELECTED, FALSE);
            if (focused) atk_object_notify_state_change(tabs[size_t(before)], ATK_STATE_FOCUSED, FALSE);
        }
        if (s->selected >= 0 && s->selected < gint(tabs.size())) {
            atk_object_notify_state_change(tabs[size_t(s->selected)], ATK_STATE_SELECTED, TRUE);
            if (focused) atk_object_notify_state_change(tabs[size_t(s->selected)], ATK_STATE_FOCUSED, TRUE);
        }
        g_signal_emit_by_name(a, "selection-changed");
    }
}

// --- focus ring and keys -----------------------------------------------------------------

namespace {

void ring_source(cairo_t* cr, int32_t colour) {
    cairo_set_source_rgb(cr, rgb_red(colour) / 255.0, rgb_green(colour) / 255.0, rgb_blue(colour) / 255.0);
}

// Runs after the control's own drawing, so the ring lies on top. It returns FALSE on every path,
// which lets the remaining draw handlers run.
gboolean draw_focus_ring(GtkWidget* w, cairo_t* cr, gpointer p) {
    if (!gtk_widget_has_focus(w)) return FALSE;
    Ctl& c = *static_cast<Ctl*>(p);
    const bool contrast = high_contrast_theme();
    // Keyboard users only: the toolkit turns this on once a key moved the focus.
    GtkWidget* top = gtk_widget_get_toplevel(w);
    // A high-contrast theme skips this test and shows the ring whenever the control has the focus.
    // The topmost widget need not be a window, hence the type check before the cast.
    if (!contrast && GTK_IS_WINDOW(top) && !gtk_window_get_focus_visible(GTK_WINDOW(top))) return FALSE;
    Rect r{0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
    if (c.kind == Kind::TabStrip) {
        if (c.selected_tab < 0 || c.selected_tab >= int32_t(c.tabs.size())) return FALSE;
        // The strip takes the focus as a whole, but the ring goes round its selected tab; without
        // one, nothing is drawn.
        r = strip_tab_rect(c, c.selected_tab);
    }
    if (r.width < 4 || r.height < 4) return FALSE;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The skin's blue outside and white inside, so the ring shows on the
    // grey toolbar and on the blue title bar alike; a high-contrast theme
    // gets it twice as thick in black and white.
    const double outer = contrast ? 2 : 1;
    ring_source(cr, contrast ? rgb(0, 0, 0) : rgb(0, 96, 192));
    cairo_set_line_width(cr, outer);
    // A stroke is centred on its path, so the path is moved in by half the line width to stay
    // inside the rectangle. For 24 by 20 in the ordinary theme, blue runs from 0.5 with size 23 by
    // 19 and white from 1.5 with size 21 by 17; in high contrast, black runs from 1 with 22 by 18
    // and white from 2.5 with 19 by 15.
    cairo_rectangle(cr, r.left + outer / 2, r.top + outer / 2, r.width - outer, r.height - outer);
    cairo_stroke(cr);
    ring_source(cr, rgb(255, 255, 255));
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, r.left + outer + 0.5, r.top + outer + 0.5, r.width - 2 * outer - 1, r.height - 2 * outer - 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    return FALSE;
}

// Serves both focus signals; the event's own flag tells which one came. The index is tested
// against the accessible's tabs, which may lag behind the record's.
gboolean strip_focus_changed(GtkWidget* w, GdkEventFocus* e, gpointer p) {
    Ctl& c = *static_cast<Ctl*>(p);
    AtkObject* a = gtk_widget_get_accessible(w);
    if (a && G_TYPE_CHECK_INSTANCE_TYPE(a, tavrel_strip_accessible_get_type())) {
        auto* s = reinterpret_cast<TavrelStripAccessible*>(a);
        if (c.selected_tab >= 0 && c.selected_tab < int32_t(s->tabs->size()))
            atk_object_notify_state_change((*s->tabs)[size_t(c.selected_tab)], ATK_STATE_FOCUSED, e->in ? TRUE : FALSE);
    }
    // The ring appears or goes with the focus, so the strip has to be drawn again. Returning FALSE
    // leaves the event to the toolkit's own handling.
    gtk_widget_queue_draw(w);
    return FALSE;
}

gboolean control_key(GtkWidget*, GdkEventKey* e, gpointer p) {
    Ctl& c = *static_cast<Ctl*>(p);
    // Outside the main window the key is passed on untouched. In it, TRUE stops a key that
    // take_shortcut used, so that GTK does not also act on it, for instance by moving the focus.
    Control* window = c.rt->window_of(c);
    if (!window || window->form != FormId::Main) return FALSE;
    const int32_t key = key_code_for(e);
    if (key == 13 || key == 32) return FALSE;  // the control's own activation
    // The control uses no other key: they go where a page's unused keys go.
    return c.rt->take_shortcut(*window, key, modifier_bits(e->state), Runtime::KeyStage::Unused) ? TRUE : FALSE;
}

}  // namespace

// Connected after the ordinary handlers, which must return FALSE from "draw" or the ring is never
// reached. The handlers keep the address of the record, so it has to stay in place for as long as
// the widget can emit signals.
void connect_focus_ring(Ctl& c, GtkWidget* w) {
    g_signal_connect_after(w, "draw", G_CALLBACK(draw_focus_ring), &c);
    if (c.kind == Kind::TabStrip) {
        g_signal_connect(w, "focus-in-event", G_CALLBACK(strip_focus_changed), &c);
        g_signal_connect(w, "focus-out-event", G_CALLBACK(strip_focus_changed), &c);
    }
}

void connect_control_keys(Ctl& c, GtkWidget* w) {
    gtk_widget_add_events(w, GDK_KEY_PRESS_MASK);
    g_signal_connect(w, "key-press-event", G_CALLBACK(control_key), &c);
}

// --- high contrast -------------------------------------------------------------------------

bool high_contrast_theme() {
    // Looked up afresh on each call, so a change of theme counts from the next use. The prefix
    // test also accepts variants such as HighContrastInverse.
    const char* forced = g_getenv("GTK_THEME");
    if (forced && g_str_has_prefix(forced, "HighContrast")) return true;
    gchar* name = nullptr;
    // The property is returned as a copy, which is freed below. Without a settings object the name
    // stays null and the answer is false.
    if (GtkSettings* settings = gtk_settings_get_default()) g_object_get(settings, "gtk-theme-name", &name, nullptr);
    const bool high = name && g_str_has_prefix(name, "HighContrast");
    g_free(name);
    return high;
}

namespace {

// Turns an sRGB component from 0 to 255 into linear light from 0 to 1. The straight part near
// black ends between 10 (10/255 = 0.0392) and 11, which already takes the power curve.
double channel(int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The three weights add up to 1, so black gives 0 and white gives 1.
double luminance(int32_t c) {
    return 0.2126 * channel(rgb_red(c)) + 0.7152 * channel(rgb_green(c)) + 0.0722 * channel(rgb_blue(c));
}

double contrast(int32_t a, int32_t b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Outside high contrast the colour comes back unchanged. 4.5 is the ratio that the web
// accessibility guidelines ask for ordinary text.
int32_t legible_colour(int32_t text, int32_t background) {
    if (!high_contrast_theme() || contrast(text, background) >= 4.5) return text;
    // Toward black on a light background, toward white on a dark one, by
    // the smallest step that reaches the ratio: the colour keeps its hue
    // as far as it can.
    const int target = luminance(background) > 0.18 ? 0 : 255;
    int32_t moved = text;
    // Step 20 is the target itself and reaches the ratio on any background: above luminance 0.18,
    // black gives more than 0.23 / 0.05 = 4.6, and otherwise white gives at least 1.05 / 0.23,
    // about 4.56. Moving the 0.18 limit far would break this.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        // All three components move by the same fraction of their way to the target. Grey 150 on
        // white goes toward 0: step 4 gives 120, still just short of the ratio, and step 5 gives
        // 112.5, rounded to 113, which passes.
        auto mix = [&](int v) { return int(std::lround(v + (target - v) * t)); };
        moved = rgb(mix(rgb_red(text)), mix(rgb_green(text)), mix(rgb_blue(text)));
        if (contrast(moved, background) >= 4.5) break;
    }
    return moved;
}

}  // namespace tavrel
