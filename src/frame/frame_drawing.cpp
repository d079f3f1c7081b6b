#include "frame/frame_drawing.h"

#include "app/program.h"

namespace tavrel {

void draw_frame(Program& p) {}
void apply_window_region(Program& p, ControlRef window) {}

}  // namespace tavrel
