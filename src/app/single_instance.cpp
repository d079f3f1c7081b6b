#include "app/single_instance.h"

#include "app/program.h"

namespace tavrel {

std::string get_start_address(Program& p) { return {}; }
void check_single_instance(Program& p, const std::string& name, NativeHandle main_window) {}

}  // namespace tavrel
