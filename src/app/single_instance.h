// The command line's address and the guard that restores an earlier,
// minimised instance.
#pragma once

#include <string>

#include "platform/types.h"

namespace tavrel {

struct Program;

inline constexpr const char* instance_guard_name = "kstllq101qllstk";

std::string get_start_address(Program& p);
void check_single_instance(Program& p, const std::string& name, NativeHandle main_window);

}  // namespace tavrel
