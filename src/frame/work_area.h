// The work area beside the taskbar, maximise and restore, minimise, exit and
// the main window's first activation.
#pragma once

#include "platform/types.h"

namespace tavrel {

struct Program;

Rect compute_work_area(Program& p);
bool is_on_work_area(Program& p, ControlRef window);
void fit_to_work_area(Program& p, ControlRef window);
void toggle_maximise(Program& p);

void on_main_window_position_changed(Program& p);
void on_minimise_clicked(Program& p);
void on_exit_clicked(Program& p);
void on_main_window_first_activated(Program& p);
// A left press on the title label that is not part of a double click.
void on_title_label_mouse_down(Program& p);

}  // namespace tavrel
