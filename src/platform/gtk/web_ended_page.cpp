/*
 * Covers a web view with a native page that names why its content ended, shows the address and
 * offers a reload button. The widgets are built on the first show and then kept, so later calls
 * change only the texts and the visibility. The signal handlers share one heap-allocated state
 * with the public methods, and its address stays fixed for as long as they are connected. Keyboard
 * focus passes between the view and the button only when the side being left holds it.
 */
#include "platform/gtk/web_ended_page.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrel {

const char* const kEndedPageTitle = "此网页已停止运行";

namespace {

const char* const kReload = "重新载入";
const char* const kHint = "点击“重新载入”再次打开它。";

// The same looks as the error pages drawn inside the view.
const char* const kCss =
    "#tavrel-ended-page { background-color: #f7f7f7; color: #333333; }"
    "#tavrel-ended-page .tavrel-heading { font-size: 24px; }"
    "#tavrel-ended-page .tavrel-address { font-family: monospace; color: #555555; }"
    "#tavrel-ended-page .tavrel-reload { background-image: none; background-color: #2b6cd4; color: #ffffff;"
    " border: none; border-radius: 3px; padding: 8px 24px; }";

GtkStyleProvider* css() {
    // Made on first use and shared by every widget of every ended page; it is never released.
    static GtkCssProvider* provider = [] {
        GtkCssProvider* p = gtk_css_provider_new();
        gtk_css_provider_load_from_data(p, kCss, -1, nullptr);
        return p;
    }();
    return GTK_STYLE_PROVIDER(provider);
}

// A provider added to a style context acts on that widget alone, not on its children, so each
// widget must pass through here. A null class adds just the provider.
void styled(GtkWidget* w, const char* css_class) {
    if (css_class) gtk_style_context_add_class(gtk_widget_get_style_context(w), css_class);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), css(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Unset, empty and exactly "0" mean off; any other value, even "00", turns tracing on.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

GtkWidget* text_label(const char* css_class) {
    GtkWidget* l = gtk_label_new(nullptr);
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    // Lets an address without spaces break inside a word instead of widening the page.
    gtk_label_set_line_wrap_mode(GTK_LABEL(l), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 60);
    gtk_label_set_xalign(GTK_LABEL(l), 0);
    styled(l, css_class);
    return l;
}

}  // namespace

struct EndedPage::State {
    GtkWidget* overlay;
    GtkWidget* view;
    // Called without a check, so it must not be empty.
    std::function<void()> reload;
    GtkWidget* page = nullptr;  // an event box over the whole view
    GtkWidget* heading = nullptr;
    GtkWidget* what = nullptr;
    GtkWidget* address = nullptr;
    GtkWidget* button = nullptr;

    void build();
};

namespace {

void on_reload_clicked(GtkButton*, gpointer data) {
    auto* s = static_cast<EndedPage::State*>(data);
    if (tracing()) std::fprintf(stderr, "tavrel: ended page button reload\n");
    auto cb = s->reload;  // the load hides the page and may end the view
    // The local copy keeps the function alive if the call destroys the state; s must not be used
    // afterwards.
    cb();
}

// A click anywhere on the page puts the keyboard on its button, as a click
// on a page would let Tab and Enter reach the page's own button.
gboolean on_page_pressed(GtkWidget*, GdkEventButton*, gpointer data) {
    gtk_widget_grab_focus(static_cast<EndedPage::State*>(data)->button);
    return TRUE;
}

}  // namespace

// Runs once per state, since a second run would stack another page on the overlay. Only the column
// is shown here; the page itself stays hidden until show() has filled in the texts.
void EndedPage::State::build() {
    page = gtk_event_box_new();
    gtk_widget_set_name(page, "tavrel-ended-page");
    styled(page, nullptr);
    g_signal_connect(page, "button-press-event", G_CALLBACK(on_page_pressed), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(column, GTK_ALIGN_START);
    gtk_widget_set_valign(column, GTK_ALIGN_START);
    gtk_widget_set_margin_top(column, 40);
    gtk_widget_set_margin_start(column, 48);
    gtk_widget_set_margin_end(column, 48);

    heading = text_label("tavrel-heading");
    what = text_label(nullptr);
    GtkWidget* hint = text_label(nullptr);
    gtk_label_set_text(GTK_LABEL(hint), kHint);
    address = text_label("tavrel-address");
    gtk_label_set_selectable(GTK_LABEL(address), TRUE);
    button = gtk_button_new_with_label(kReload);
    gtk_widget_set_name(button, "tavrel-ended-reload");
    styled(button, "tavrel-reload");
    gtk_widget_set_halign(button, GTK_ALIGN_START);
    g_signal_connect(button, "clicked", G_CALLBACK(on_reload_clicked), this);

    for (GtkWidget* w : {heading, what, hint, address, button}) gtk_box_pack_start(GTK_BOX(column), w, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(page), column);
    gtk_widget_show_all(column);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), page);
}

EndedPage::EndedPage(GtkWidget* overlay, GtkWidget* view, std::function<void()> reload)
    : state_(std::make_unique<State>(State{overlay, view, std::move(reload)})) {}

// Both widgets must still exist here, because their handlers hold a pointer to the state that is
// about to go.
EndedPage::~EndedPage() {
    // The overlay is torn down with the view; the page goes with it.
    if (state_->page) g_signal_handlers_disconnect_by_data(state_->page, state_.get());
    if (state_->button) g_signal_handlers_disconnect_by_data(state_->button, state_.get());
}

// May be called again while the page is up: the texts are simply replaced. Crashed is the default
// wording, which the other causes override.
void EndedPage::show(Cause why, const std::string& address) {
    State& s = *state_;
    if (!s.page) s.build();
    const char* heading = "此网页已崩溃";
    const char* what = "显示此网页的进程意外退出了。其他标签页不受影响。";
    if (why == Cause::OverMemory) {
        heading = "此网页占用内存过多，已被停止";
        what = "此网页用掉的内存超出了允许的上限，为了让浏览器和其他标签页正常运行，它已被停止。";
    } else if (why == Cause::Stopped) {
        heading = "此网页已被停止";
        what = "此网页长时间没有响应，已按您的要求停止运行。";
    }
    gtk_label_set_text(GTK_LABEL(s.heading), heading);
    gtk_label_set_text(GTK_LABEL(s.what), what);
    // Plain text: an address never reaches a markup parser.
    gtk_label_set_text(GTK_LABEL(s.address), address.c_str());
    // Focus held elsewhere, such as in a text entry, stays there, so typing is not interrupted.
    const bool view_had_keys = gtk_widget_has_focus(s.view);
    gtk_widget_show(s.page);
    if (view_had_keys) gtk_widget_grab_focus(s.button);
    if (tracing())
        std::fprintf(stderr, "tavrel: ended page %s %s\n",
                     why == Cause::Crashed ? "crashed" : why == Cause::OverMemory ? "memory" : "stopped",
                     address.c_str());
}

void EndedPage::hide() {
    State& s = *state_;
    if (!s.page || !gtk_widget_get_visible(s.page)) return;
    // Read before hiding, because a hidden widget loses the focus.
    const bool had_keys = gtk_widget_has_focus(s.button);
    gtk_widget_hide(s.page);
    if (had_keys) gtk_widget_grab_focus(s.view);
}

// Tells the page's own flag, so it stays true while a parent is hidden; before the first show
// there is no page and the answer is false.
bool EndedPage::shown() const { return state_->page && gtk_widget_get_visible(state_->page); }

}  // namespace tavrel
