// The name the single-instance guard looks for. The core marks the main
// window with it; the Windows program also names the main window's class
// after it, where an earlier instance's window is found.
#pragma once

namespace tavrel {

inline constexpr const char* instance_guard_name = "kstllq101qllstk";

}  // namespace tavrel
