// The percentage inside the address box while a page loads.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

void on_progress_change(Program& p, int32_t progress, int32_t maximum);
void on_progress_timer_tick(Program& p);

}  // namespace tavrel
