// The program's windows speak Chinese whatever the system's locale: the
// toolkit's and the engine's texts come from their Chinese message
// catalogues, while numbers, dates and the languages pages are asked in
// stay the user's.
#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

namespace tavrel {

// Sets the process up for Chinese messages and returns the user's own
// languages as language tags ("en-US", "de"), most wanted first, for the
// pages. Call before the toolkit starts and before any other thread: it
// changes the environment, which the engine's processes inherit.
std::vector<std::string> speak_chinese();

// For a program of the user's that the browser starts (a download opened,
// a link's program): the language settings as the user had them, not ours.
// The caller unrefs it.
GAppLaunchContext* users_launch_context();

// The technical line under a failed load, in Chinese: what the error's
// domain and code mean, and the code itself. The engine's own message is
// English where a library has no Chinese for it, so it is not shown.
std::string error_detail(const GError* error);

}  // namespace tavrel
