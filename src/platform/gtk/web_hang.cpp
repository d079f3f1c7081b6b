#include "platform/gtk/web_hang.h"

#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tavrel {

namespace {

// A message no part of the web process handles: it answers "not handled",
// from its main thread, which is all the watch needs. Unlike a script it
// runs nothing in the page and gives the page no user gesture.
constexpr const char* kPingName = "tavrel-ping";

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

struct HangWatch::State {
    WebKitWebView* view;
    std::function<void(bool)> report;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    guint timer = 0;
    bool reported = false;
    // A ping sent and not answered yet, when it was sent, and the round it
    // belongs to: a load (the engine may move the page to another process)
    // or the view leaving the screen starts a new round, and an answer of an
    // older one is not waited for any more.
    bool in_flight = false;
    gint64 sent_at = 0;
    uint64_t round = 0;
    // Silence counts only once the process is known to run the page: it has
    // answered, or committed a page. A process still starting is not hung.
    bool counting = false;
    // A load has begun since the view was made or its process went: only
    // then is there a process to ask. A message to a view without one makes
    // the engine start one of its own, which the next load then waits for.
    bool has_process = false;
    bool loading = false;  // from a load's start to its end
    bool on_screen = false;  // mapped: only then is the page asked

    // The next look: soon while an answer is awaited, so that silence is
    // seen when it passes the limit; a while after an answer otherwise, so
    // that an idle page's process is woken once a second, not four times.
    void look_in(unsigned ms);

    void new_round() {
        ++round;
        in_flight = false;
    }
    void stop_timer() {
        if (timer) g_source_remove(timer);
        timer = 0;
    }
    void tick();
    void answered(uint64_t of_round);
    // May destroy this object: nothing of it is touched after.
    void set_reported(bool hung) {
        if (reported == hung) return;
        reported = hung;
        if (tracing()) std::fprintf(stderr, "tavrel: page %s\n", hung ? "hung" : "answers again");
        auto cb = report;
        cb(hung);
    }
};

namespace {

struct Ping {
    std::weak_ptr<bool> alive;
    HangWatch::State* state;
    uint64_t round;
};

void on_ping_answer(GObject* source, GAsyncResult* result, gpointer data) {
    auto* ping = static_cast<Ping*>(data);
    // "Not handled" is the answer expected; any reply shows the thread runs.
    GError* error = nullptr;
    if (WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error))
        g_object_unref(reply);
    g_clear_error(&error);
    auto alive = ping->alive.lock();
    if (alive && *alive) ping->state->answered(ping->round);
    delete ping;
}

gboolean on_tick(gpointer data) {
    auto* s = static_cast<HangWatch::State*>(data);
    s->timer = 0;
    s->tick();
    return G_SOURCE_REMOVE;
}

void on_map(GtkWidget*, gpointer data) {
    auto* s = static_cast<HangWatch::State*>(data);
    s->on_screen = true;
    s->tick();
}

void on_unmap(GtkWidget*, gpointer data) {
    // Off the screen the page is not asked; what was found stays until it is
    // asked again, so a hung page still reads as hung when the user comes back.
    auto* s = static_cast<HangWatch::State*>(data);
    s->on_screen = false;
    s->stop_timer();
    s->new_round();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* s = static_cast<HangWatch::State*>(data);
    s->new_round();
    s->has_process = true;
    s->loading = event != WEBKIT_LOAD_FINISHED;
    if (event == WEBKIT_LOAD_COMMITTED) s->counting = true;
}

}  // namespace

void HangWatch::State::look_in(unsigned ms) {
    stop_timer();
    if (on_screen) timer = g_timeout_add(ms, on_tick, this);
}

void HangWatch::State::tick() {
    if (!on_screen) return;
    // A view without a process yet is looked at again until it has one.
    look_in(kHangLookMs);
    if (!has_process) return;
    if (!in_flight) {
        in_flight = true;
        sent_at = g_get_monotonic_time();
        webkit_web_view_send_message_to_page(view, webkit_user_message_new(kPingName, nullptr), nullptr,
                                             on_ping_answer, new Ping{alive, this, round});
        return;
    }
    const gint64 limit_ms = loading ? kHangWhileLoadingMs : kHangAfterMs;
    if (counting && !reported && g_get_monotonic_time() - sent_at >= limit_ms * 1000) set_reported(true);
}

void HangWatch::State::answered(uint64_t of_round) {
    if (of_round != round) return;
    in_flight = false;
    counting = true;
    look_in(kHangPingMs);
    set_reported(false);
}

HangWatch::HangWatch(WebKitWebView* view, std::function<void(bool)> report)
    : state_(std::make_unique<State>()) {
    state_->view = view;
    state_->report = std::move(report);
    g_signal_connect(view, "map", G_CALLBACK(on_map), state_.get());
    g_signal_connect(view, "unmap", G_CALLBACK(on_unmap), state_.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state_.get());
    if (gtk_widget_get_mapped(GTK_WIDGET(view))) on_map(GTK_WIDGET(view), state_.get());
}

HangWatch::~HangWatch() {
    *state_->alive = false;
    state_->stop_timer();
    g_signal_handlers_disconnect_by_data(state_->view, state_.get());
}

void HangWatch::process_gone() {
    state_->new_round();
    state_->counting = false;
    state_->has_process = false;
    state_->loading = false;
    state_->set_reported(false);
}

}  // namespace tavrel
