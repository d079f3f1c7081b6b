#include "tabs/tab_table.h"

#include "app/program.h"

namespace tavrel {

std::string home_page_address(Program& p) { return {}; }
void open_first_tab(Program& p, const std::string& address) {}
int32_t open_tab(Program& p) { return 0; }
void discard_tab(Program& p, int32_t position) {}
void close_tab(Program& p, int32_t position) {}
void renumber_tab_tags(Program& p) {}
void dispose_tab_browser(Program& p, const TabRecord& record) {}
void on_new_tab_clicked(Program& p) {}
void on_close_current_tab_clicked(Program& p) {}
void on_tab_close_button_clicked(Program& p) {}
void on_tab_strip_tab_close(Program& p, int32_t position) {}
std::string check_tab_invariants(Program& p) { return {}; }

}  // namespace tavrel
