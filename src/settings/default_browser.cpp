#include "settings/default_browser.h"

#include "app/program.h"

namespace tavrel {

std::string browser_command(Program& p) { return {}; }
void register_as_default_browser(Program& p) {}
void hand_back_default_browser(Program& p) {}
bool is_default_browser(Program& p) { return false; }

}  // namespace tavrel
