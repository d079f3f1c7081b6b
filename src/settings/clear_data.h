// The clear-browsing-data dialog, opened from the settings dialog: the
// history, cookies and site data, the cache, from the last hour, day or all.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

void open_clear_data_window(Program& p);
void on_clear_data_window_created(Program& p);
void on_clear_data_choice_changed(Program& p);
void on_clear_data_clicked(Program& p);
void on_clear_data_cancelled(Program& p);

// What the dialog's two choices clear: ClearData bits and seconds (0 all).
int32_t clear_data_kinds(int32_t what_choice);
int32_t clear_data_seconds(int32_t range_choice);

}  // namespace tavrel
