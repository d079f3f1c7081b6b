// Whether a folder of the user's can take the files the program means to keep there.
#pragma once

#include <string>

namespace tavrel {

// True when dir is a folder in which a file can be made now: tried with a
// file of its own, which goes again at once. A permission check alone would
// pass root everywhere, and miss a folder made immutable.
bool folder_is_writable(const std::string& dir);

}  // namespace tavrel
