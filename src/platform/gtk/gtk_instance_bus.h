// The single-instance guard's form on a Wayland desktop. There a client can
// neither find another's window nor bring it back, so the earlier instance
// (the one started with an address that holds the guard's lock) owns a
// well-known name on the session bus, one per Wayland display, and a later
// start asks it there to restore its window if it is minimised, passing the
// launcher's activation token: only with one may a Wayland client come back
// from minimised. The later start does not wait for the answer and opens a
// window of its own with its address, as everywhere.
//
// The name is a peer's door: only callers of this user on the session bus
// are heard, and all they can ask for is the restore.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

namespace tavrel {

// Whether a session bus is there to ask at all: without one GLib would try
// to start one, which is no business of a browser's start-up.
bool session_bus_configured();

// A later start: asks the instance that owns the display's name to restore
// its window if it is minimised. Returns at once; the call goes out and its
// answer is dropped once the main loop runs. Nothing owning the name just
// means no earlier instance.
void ask_earlier_instance_to_restore(const std::string& display, const std::string& activation_token);

// The earlier instance's side: owns the display's name from now until it is
// let go (asynchronously: start-up does not wait for the bus). Each restore
// asked by a caller of this user, on this display, goes to `restore`, which
// answers whether the window was minimised and so restored.
class InstanceBus {
public:
    using Restore = std::function<bool(const std::string& activation_token)>;
    InstanceBus(const std::string& display, Restore restore);
    ~InstanceBus();
    InstanceBus(const InstanceBus&) = delete;
    InstanceBus& operator=(const InstanceBus&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The bus name for a display's marked instance: the display's name made
// into a name element.
std::string instance_bus_name(const std::string& display);

// Wayland tells a client nothing of being minimised: what this program
// knows is that it asked (gtk_window_iconify, from its own minimise button)
// and whether the window has shown itself since. Called when it asks.
void note_asked_to_minimise(GtkWindow* window);
bool seems_minimised(GtkWindow* window);

}  // namespace tavrel
