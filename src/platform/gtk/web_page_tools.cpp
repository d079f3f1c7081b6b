#include "platform/gtk/web_page_tools.h"

#include <gtk/gtk.h>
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

// The print dialog runs its own loop; it is opened from the main loop, not
// from inside the browser's key handling, with the view held meanwhile.
gboolean run_print_dialog(gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    if (gtk_widget_get_parent(GTK_WIDGET(view))) {
        WebKitPrintOperation* op = webkit_print_operation_new(view);
        GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
        webkit_print_operation_run_dialog(op, gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
        g_object_unref(op);
    }
    g_object_unref(view);
    return G_SOURCE_REMOVE;
}

}  // namespace

struct PageTools::Impl {
    std::function<bool(Event)> raise;
    WebKitWebView* view = nullptr;
    double zoom = 1.0;
    std::string counting;  // the text whose matches are being counted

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

void PageTools::print() {
    if (!impl_->view) return;
    g_idle_add(run_print_dialog, g_object_ref(impl_->view));
}

}  // namespace tavrel
