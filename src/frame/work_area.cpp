#include "frame/work_area.h"

#include "app/program.h"

namespace tavrel {

Rect compute_work_area(Program& p) { return {}; }
bool is_on_work_area(Program& p, ControlRef window) { return false; }
void fit_to_work_area(Program& p, ControlRef window) {}
void toggle_maximise(Program& p) {}
void on_main_window_position_changed(Program& p) {}
void on_minimise_clicked(Program& p) {}
void on_exit_clicked(Program& p) {}
void on_main_window_first_activated(Program& p) {}

}  // namespace tavrel
