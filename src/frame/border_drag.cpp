#include "frame/border_drag.h"

#include "app/program.h"

namespace tavrel {

void on_frame_mouse_move(Program& p, int32_t x, int32_t y) {}
void on_frame_mouse_down(Program& p) {}
void update_resize_cursor(Program& p) {}
void begin_border_drag(Program& p, NativeHandle main_window) {}

}  // namespace tavrel
