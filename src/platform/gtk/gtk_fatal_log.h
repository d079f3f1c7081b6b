// Fatal GLib log messages (the engine's g_error among them) become crash
// reports that say what went wrong.
#pragma once

#include <string>

namespace tavrel {

using FatalLogRoutine = void (*)(const std::string& what);

// From this call on, a message logged at a fatal level is written to stderr
// as before and then handed to fatal, which must not return; without this,
// GLib ends the process with a breakpoint trap and the report names only the
// signal. Call once, before the engine is made.
void report_fatal_log_messages(FatalLogRoutine fatal);

}  // namespace tavrel
