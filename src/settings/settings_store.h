// The one stored setting: where the tab strip's headers lie.
#pragma once

#include <string>

namespace tavrel {

struct Program;

void apply_stored_settings(Program& p);
void load_tab_bar_position(Program& p);
std::string read_setting(Program& p, const std::string& name);
void save_setting(Program& p, const std::string& name, const std::string& value);

}  // namespace tavrel
