// The classes-root part of the registry on the Linux desktop: what the core
// writes there for the default-browser role is carried out with the desktop's
// own means (a desktop entry and the user's default applications), and what
// it reads is the desktop's real state.
#pragma once

#include <string>

namespace tavrel {

std::string desktop_registry_read(const std::string& key_path, const std::string& fallback);
void desktop_registry_write(const std::string& key_path, const std::string& text);

}  // namespace tavrel
