// Placing every control of the main window from its client size.
#pragma once

namespace tavrel {

struct Program;

void handle_main_window_resize(Program& p);
void layout_main_window(Program& p);
void place_title_buttons(Program& p);

}  // namespace tavrel
