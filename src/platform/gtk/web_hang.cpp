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

    void stop_timer() {
        if (timer) g_source_remove(timer);
        timer = 0;
    }
    // May destroy this object: nothing of it is touched after.
    void set_reported(bool hung) {
        if (reported == hung) return;
        reported = hung;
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
        if (!s->timer && !s->reported) s->timer = g_timeout_add(kHangDelayMs, on_hang_timer, s);
        return;
    }
    s->stop_timer();
    s->set_reported(false);
}

}  // namespace

HangWatch::HangWatch(WebKitWebView* view, std::function<void(bool)> report)
    : state_(std::make_unique<State>(State{view, std::move(report)})) {
    g_signal_connect(view, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), state_.get());
}

HangWatch::~HangWatch() {
    state_->stop_timer();
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
}

void HangWatch::process_gone() {
    state_->stop_timer();
    state_->set_reported(false);
}

}  // namespace tavrel
