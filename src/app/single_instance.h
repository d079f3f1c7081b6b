// The command line's address and the guard that restores an earlier,
// minimised instance.
#pragma once

#include <string>

#include "platform/common/instance_name.h"
#include "platform/types.h"

namespace tavrel {

struct Program;

std::string get_start_address(Program& p);
void check_single_instance(Program& p, const std::string& name, NativeHandle main_window);

}  // namespace tavrel
