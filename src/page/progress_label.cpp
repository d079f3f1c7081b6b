#include "page/progress_label.h"

#include "app/program.h"

namespace tavrel {

void on_progress_change(Program& p, int32_t progress, int32_t maximum) {}
void on_progress_timer_tick(Program& p) {}

}  // namespace tavrel
