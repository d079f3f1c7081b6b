#include "settings/settings_dialog.h"

#include "app/program.h"

namespace tavrel {

void on_settings_button_clicked(Program& p) {}
void on_settings_window_created(Program& p) {}
void refresh_default_browser_state(Program& p) {}
void on_default_browser_button_clicked(Program& p) {}
void on_tab_position_selected(Program& p) {}

}  // namespace tavrel
