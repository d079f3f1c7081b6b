#include "platform/gtk/web_page_tools.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrel {

namespace {

constexpr guint32 kFindOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Counting stops here: a page with more matches shows this many.
constexpr guint kMaxCounted = 9999;

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

struct PageTools::Impl {
    std::function<bool(Event)> raise;
    WebKitWebView* view = nullptr;
    double zoom = 1.0;
    std::string counting;  // the text whose matches are being counted
    GtkWidget* print_dialog = nullptr;
    std::function<void(bool)> print_closed;

    void close_print_dialog() {
        if (!print_dialog) return;
        GtkWidget* d = std::exchange(print_dialog, nullptr);
        g_signal_handlers_disconnect_by_data(d, this);
        gtk_widget_destroy(d);
    }

    static void on_print_response(GtkDialog* dialog, gint response, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const bool ok = response == GTK_RESPONSE_OK && self->view;
        if (ok) {
            // The engine prints with what the user chose; the printer is
            // named in the settings, as its own dialog would leave it.
            GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
            WebKitPrintOperation* op = webkit_print_operation_new(self->view);
            GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(chooser);
            if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(chooser))
                gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
            webkit_print_operation_set_print_settings(op, settings);
            webkit_print_operation_set_page_setup(op, gtk_print_unix_dialog_get_page_setup(chooser));
            webkit_print_operation_print(op);
            g_object_unref(settings);
            g_object_unref(op);
        }
        if (tracing()) std::fprintf(stderr, "print dialog %s\n", ok ? "printed" : "cancelled");
        self->close_print_dialog();
        // Last: the answer may reach the page, which may ask again at once.
        if (std::function<void(bool)> done = self->print_closed) done(ok);
    }

    // The keys that close a tab close the dialog's tab from the dialog too:
    // the dialog belongs to its page, and must not stand between the user
    // and closing it. The main window takes them as it takes its own.
    static gboolean on_print_key(GtkWidget* dialog, GdkEventKey* key, gpointer) {
        const bool ctrl = (key->state & GDK_CONTROL_MASK) != 0;
        const guint k = gdk_keyval_to_lower(key->keyval);
        if (!ctrl || (k != GDK_KEY_w && k != GDK_KEY_F4)) return FALSE;
        GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
        if (!owner) return FALSE;
        // The owner's handling may close the tab, and this dialog with it.
        g_object_ref(owner);
        gtk_widget_event(GTK_WIDGET(owner), reinterpret_cast<GdkEvent*>(key));
        g_object_unref(owner);
        return TRUE;
    }

    // The keys go to the dialog once it is on screen (asked before, the
    // system refuses a window not yet shown): a modal dialog used to get
    // them by its grab, and a page's print comes with no event of the user's
    // that would let the desktop hand them over by itself.
    static gboolean on_print_mapped(GtkWidget* dialog, GdkEvent*, gpointer) {
        gdk_window_focus(gtk_widget_get_window(dialog), gtk_get_current_event_time());
        return FALSE;
    }

    static gboolean on_print_delete(GtkWidget*, GdkEvent*, gpointer data) {
        on_print_response(nullptr, GTK_RESPONSE_CANCEL, data);
        return TRUE;
    }

    static void on_counted(WebKitFindController*, guint count, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        Event ev;
        ev.kind = EventKind::FindMatches;
        ev.a = count > kMaxCounted ? int32_t(kMaxCounted) : int32_t(count);
        if (tracing()) std::fprintf(stderr, "find counted %d\n", ev.a);
        self->raise(ev);
    }
};

PageTools::PageTools(std::function<bool(Event)> raise) : impl_(new Impl) { impl_->raise = std::move(raise); }

PageTools::~PageTools() {
    impl_->close_print_dialog();
    detach();
    delete impl_;
}

void PageTools::attach(WebKitWebView* view) {
    impl_->view = view;
    g_signal_connect(webkit_web_view_get_find_controller(view), "counted-matches", G_CALLBACK(Impl::on_counted),
                     impl_);
    if (impl_->zoom != 1.0) webkit_web_view_set_zoom_level(view, impl_->zoom);
}

void PageTools::detach() {
    // The page it would print is going; for the guard, nothing was printed.
    if (impl_->print_dialog) {
        impl_->close_print_dialog();
        if (std::function<void(bool)> done = impl_->print_closed) done(false);
    }
    if (!impl_->view) return;
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(impl_->view), impl_);
    impl_->view = nullptr;
}

void PageTools::find(const std::string& text, int32_t step) {
    if (!impl_->view || text.empty()) return;
    WebKitFindController* finder = webkit_web_view_get_find_controller(impl_->view);
    if (step == 0) {
        // A new text is looked for from the top of the page: the engine would
        // start at what is selected (a click leaves the caret there), and the
        // count shown starts at 1. In a world of its own, so the page's
        // scripts cannot stand in for the call; it reaches the page before
        // the search does.
        webkit_web_view_evaluate_javascript(impl_->view, "getSelection().removeAllRanges()", -1, "tavrel-find",
                                            nullptr, nullptr, nullptr, nullptr);
        // Counted first: the engine's count marks the matches again without
        // their highlight, which the search then turns on.
        webkit_find_controller_count_matches(finder, text.c_str(), kFindOptions, kMaxCounted);
        webkit_find_controller_search(finder, text.c_str(), kFindOptions, kMaxCounted);
    } else if (step > 0) {
        webkit_find_controller_search_next(finder);
    } else {
        webkit_find_controller_search_previous(finder);
    }
}

void PageTools::end_find() {
    if (impl_->view) webkit_find_controller_search_finish(webkit_web_view_get_find_controller(impl_->view));
}

void PageTools::set_zoom(int32_t percent) {
    impl_->zoom = percent / 100.0;
    if (tracing()) std::fprintf(stderr, "zoom %d\n", percent);
    if (impl_->view) webkit_web_view_set_zoom_level(impl_->view, impl_->zoom);
}

void PageTools::print() { open_print(); }

bool PageTools::open_print() {
    Impl* d = impl_;
    if (!d->view) return false;
    if (d->print_dialog) {
        gtk_window_present(GTK_WINDOW(d->print_dialog));
        return false;
    }
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(d->view));
    GtkWidget* dialog = gtk_print_unix_dialog_new("打印", gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
    GtkPrintUnixDialog* chooser = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(chooser, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        chooser, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                      GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                      GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_NUMBER_UP |
                                      GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    // Not modal: closing the tab or the browser must stay possible.
    gtk_window_set_modal(GTK_WINDOW(dialog), FALSE);
    g_signal_connect(dialog, "response", G_CALLBACK(Impl::on_print_response), d);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(Impl::on_print_delete), d);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(Impl::on_print_key), d);
    d->print_dialog = dialog;
    if (tracing()) std::fprintf(stderr, "print dialog shown\n");
    g_signal_connect(dialog, "map-event", G_CALLBACK(Impl::on_print_mapped), d);
    gtk_window_present(GTK_WINDOW(dialog));
    return true;
}

void PageTools::on_print_closed(std::function<void(bool printed)> done) { impl_->print_closed = std::move(done); }

}  // namespace tavrel
