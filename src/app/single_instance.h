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
// A later start handed this instance its address (where the desktop lets a
// later start reach the earlier one): a new tab on show, as the command
// line's address would open; an empty one opens the home page.
void on_address_handed_over(Program& p, const std::string& address);

}  // namespace tavrel
