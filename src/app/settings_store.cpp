/*
 * Reading a setting gives an empty string for each name; the other three functions leave
 * everything unchanged.
 */
#include "app/settings_store.h"

#include "app/program.h"

namespace tavrel {

void apply_stored_settings(Program& p) {}
void load_tab_bar_position(Program& p) {}
std::string read_setting(Program& p, const std::string& name) { return {}; }
void save_setting(Program& p, const std::string& name, const std::string& value) {}

}  // namespace tavrel
