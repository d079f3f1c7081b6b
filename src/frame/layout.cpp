#include "frame/layout.h"

#include "app/program.h"

namespace tavrel {

void handle_main_window_resize(Program& p) {}
void layout_main_window(Program& p) {}
void place_title_buttons(Program& p) {}

}  // namespace tavrel
