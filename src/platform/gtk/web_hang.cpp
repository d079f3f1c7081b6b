#include "platform/gtk/web_hang.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrel {

struct HangWatch::State {
    WebKitWebView* view;
    std::function<void(bool)> report;
    guint timer = 0;
    bool reported = false;
    // The page has hung before, since its last commit: the engine stops
    // asking while the view is hidden and says it answers, so a page the
    // user comes back to is found out again only at the next input. It has
    // proved itself once; it is reported at once then.
    bool hung_before = false;

    void stop_timer() {
        if (timer) g_source_remove(timer);
        timer = 0;
    }
    // May destroy this object: nothing of it is touched after.
    void set_reported(bool hung) {
        if (reported == hung) return;
        reported = hung;
        if (hung) hung_before = true;
        if (const char* v = std::getenv("TAVREL_TRACE"); v && *v && std::strcmp(v, "0") != 0)
            std::fprintf(stderr, "tavrel: page %s\n", hung ? "hung" : "answers again");
        auto cb = report;
        cb(hung);
    }
};

namespace {

gboolean on_hang_timer(gpointer data) {
    auto* s = static_cast<HangWatch::State*>(data);
    s->timer = 0;
    if (!webkit_web_view_get_is_web_process_responsive(s->view)) s->set_reported(true);
    return G_SOURCE_REMOVE;
}

void on_responsive(WebKitWebView* v, GParamSpec*, gpointer data) {
    auto* s = static_cast<HangWatch::State*>(data);
    if (!webkit_web_view_get_is_web_process_responsive(v)) {
        if (s->hung_before) {
            s->set_reported(true);
            return;
        }
        if (!s->timer && !s->reported) s->timer = g_timeout_add(kHangDelayMs, on_hang_timer, s);
        return;
    }
    s->stop_timer();
    s->set_reported(false);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<HangWatch::State*>(data)->hung_before = false;
}

}  // namespace

HangWatch::HangWatch(WebKitWebView* view, std::function<void(bool)> report)
    : state_(std::make_unique<State>(State{view, std::move(report)})) {
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), state_.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
}

HangWatch::~HangWatch() {
    state_->stop_timer();
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
}

void HangWatch::process_gone() {
    state_->stop_timer();
    state_->hung_before = false;
    state_->set_reported(false);
}

}  // namespace tavrel
