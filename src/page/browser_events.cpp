#include "page/browser_events.h"

#include "app/program.h"

namespace tavrel {

int32_t sender_tab_number(Program& p) { return 0; }
void on_before_navigate(Program& p) {}
void on_new_window_requested(Program& p, uint64_t request) {}
void on_navigate_complete(Program& p, const std::string& address) {}
void on_download_begin(Program& p) {}
void on_download_complete(Program& p) {}
void on_title_change(Program& p, const std::string& title) {}
void on_command_state_change(Program& p, int32_t command, int32_t enabled) {}

}  // namespace tavrel
