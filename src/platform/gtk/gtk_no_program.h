// A launch of a desktop program for the user that found none (or one that
// would not start) is said to the user, never only to stderr. Every launch
// of the GTK program (a link the engine does not show, a download's file or
// folder) reports its failure here; the toolkit hands it to the runtime.
#pragma once

#include <functional>
#include <string>

typedef struct _GError GError;

namespace tavrel {

// As NoProgram's a.
enum class LaunchTarget { Link = 0, File = 1, Folder = 2 };

using NoProgramSink = std::function<void(LaunchTarget what, bool found_but_failed, const std::string& name)>;
void set_no_program_sink(NoProgramSink sink);

// The launch of `name` (a link's scheme, a file's or folder's name) failed
// with `error`: stderr gets the system's words, the user the browser's.
void say_no_program(LaunchTarget what, const std::string& name, const GError* error);

}  // namespace tavrel
