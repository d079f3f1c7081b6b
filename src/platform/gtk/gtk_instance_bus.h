// The single-instance guard's form on a Wayland desktop. There a client can
// neither find another's window nor bring it back, so the earlier instance
// (the one started with an address that holds the guard's lock) owns a
// well-known name on the session bus, and a later start hands it its
// command line: the earlier one opens the address in a new tab and presents
// its window itself, with the launcher's activation token, and the later
// start ends. Asked for a window of its own (--new-window), the later start
// only has the earlier one present itself and then opens its own.
//
// The name is a peer's door: only callers of this user on the session bus
// are heard, and what they hand over is a command line like any other,
// read by the same rules as the program's own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/handed_command_line.h"

namespace tavrel {

// The earlier instance took the command line: this start ends with 0.
struct HandedOverToEarlierInstance {};

// Whether a session bus is there to ask at all: without one GLib would try
// to start one, which is no business of a browser's start-up.
bool session_bus_configured();

// A later start: hands the command line to the instance that owns the name
// and returns true if it took it (this start then ends). False when nobody
// owns the name, the owner refuses or does not answer in time.
bool hand_over_to_earlier_instance(const HandedCommandLine& line);

// The earlier instance's side: owns the name from now until it is let go
// (asynchronously: start-up does not wait for the bus). Each command line
// handed over by a caller of this user goes to `take`, which answers
// whether this instance took it.
class InstanceBus {
public:
    using Take = std::function<bool(const HandedCommandLine&)>;
    explicit InstanceBus(Take take);
    ~InstanceBus();
    InstanceBus(const InstanceBus&) = delete;
    InstanceBus& operator=(const InstanceBus&) = delete;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tavrel
