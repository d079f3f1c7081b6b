#include "platform/gtk/desktop_registry.h"

namespace tavrel {

std::string desktop_registry_read(const std::string&, const std::string& fallback) { return fallback; }
void desktop_registry_write(const std::string&, const std::string&) {}

}  // namespace tavrel
