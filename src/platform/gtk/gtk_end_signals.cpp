#include "platform/gtk/gtk_end_signals.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <iterator>
#include <utility>

namespace tavrel {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

EndSignals::EndSignals(std::function<void()> on_request) : on_request_(std::move(on_request)) {
    // GLib's handler only notes the signal; the work happens on the main
    // loop, where the program's state may be touched.
    for (size_t i = 0; i < std::size(kEndSignals); ++i)
        sources_[i] = g_unix_signal_add(kEndSignals[i], on_signal, this);
}

EndSignals::~EndSignals() { stop_watching(); }

void EndSignals::stop_watching() {
    for (unsigned& id : sources_)
        if (id) {
            g_source_remove(id);
            id = 0;
        }
}

int EndSignals::on_signal(void* data) {
    auto* self = static_cast<EndSignals*>(data);
    self->stop_watching();
    // The ending below may wait on the web engine; a second request must not
    // wait behind it.
    for (int sig : kEndSignals) ::signal(sig, SIG_DFL);
    if (auto request = self->on_request_) request();
    return G_SOURCE_REMOVE;
}

}  // namespace tavrel
