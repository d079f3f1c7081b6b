#include "platform/gtk/gtk_no_program.h"

#include <gio/gio.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <utility>

namespace tavrel {

namespace {

NoProgramSink& sink() {
    static NoProgramSink s;
    return s;
}

// GLib says "not supported" when the desktop names no handler for the
// scheme or type; anything else is a handler that would not start.
bool no_handler(const GError* error) {
    return !error || (error->domain == G_IO_ERROR &&
                      (error->code == G_IO_ERROR_NOT_SUPPORTED || error->code == G_IO_ERROR_NOT_FOUND));
}

}  // namespace

void set_no_program_sink(NoProgramSink s) { sink() = std::move(s); }

void say_no_program(LaunchTarget what, const std::string& name, const GError* error) {
    std::fprintf(stderr, "tavrel: no program opens %s: %s\n", name.c_str(), error ? error->message : "");
    // Raised from an idle call: a launch may fail inside an event handler
    // (a click in the downloads window), and the notice is no part of it.
    auto* call = new std::function<void()>([what, found = !no_handler(error), name] {
        if (sink()) sink()(what, found, name);
    });
    g_idle_add(
        [](gpointer data) -> gboolean {
            std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
            (*fn)();
            return G_SOURCE_REMOVE;
        },
        call);
}

}  // namespace tavrel
