// The three blue rings of the frame and the round-cornered window shape.
#pragma once

#include "platform/types.h"

namespace tavrel {

struct Program;

void draw_frame(Program& p);
void apply_window_region(Program& p, ControlRef window);

}  // namespace tavrel
