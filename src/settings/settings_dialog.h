// The settings window: default browser, tab-strip position, start choice
// and sleeping tabs.
#pragma once

namespace tavrel {

struct Program;

void on_settings_button_clicked(Program& p);
void on_settings_window_created(Program& p);
void refresh_default_browser_state(Program& p);
void on_default_browser_button_clicked(Program& p);
void on_tab_position_selected(Program& p);
// The start choice: restore the last tabs after an orderly end, or not.
void on_start_choice_selected(Program& p);
// Background tabs sleep or not, and after how many minutes.
void on_sleep_choice_selected(Program& p);
void on_sleep_minutes_selected(Program& p);

}  // namespace tavrel
