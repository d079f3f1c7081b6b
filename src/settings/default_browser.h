// Making this program the desktop's browser, and handing the role back.
#pragma once

#include <array>
#include <string>

namespace tavrel {

struct Program;

inline constexpr std::array<const char*, 5> shell_classes = {
    "htmlfile", "HTTP", "https", "InternetShortcut", "mhtmlfile"};

std::string browser_command(Program& p);
void register_as_default_browser(Program& p);
void hand_back_default_browser(Program& p);
bool is_default_browser(Program& p);

}  // namespace tavrel
