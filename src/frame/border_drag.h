// Which border zone the pointer is over, its sizing cursor, and handing a
// press on the border to the system's resize drag.
#pragma once

#include <cstdint>

#include "base/program.h"
#include "platform/types.h"

namespace tavrel {

struct Program;

void on_frame_mouse_move(Program& p, int32_t x, int32_t y);
void on_frame_mouse_down(Program& p);
void update_resize_cursor(Program& p);
void begin_border_drag(Program& p, NativeHandle main_window);

}  // namespace tavrel
