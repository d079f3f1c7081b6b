// The main window's parts that a keyboard user moves between: the toolbar
// (its buttons, then the title bar's), the address box, the tab strip and
// the page, in that order and round again.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

// F6, or Tab from a control of ours: the first control of the next part
// (step 1) or of the one before (-1).
void focus_next_region(Program& p, int32_t step);
// ←/→ inside a part: the toolbar's next or previous button, the strip's
// next or previous tab (shown at once, as the strip's headers do); round at
// the ends. Elsewhere nothing.
void focus_step_in_region(Program& p, int32_t step);

}  // namespace tavrel
