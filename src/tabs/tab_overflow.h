// Many tabs: when the headers no longer fit, the strip scrolls them; these
// routines keep the selected header and the buttons laid over the headers
// reachable.
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace tavrel {

struct Program;

// Whether a header (or a control laid on it) lies wholly inside the strip's
// view of its headers; only such controls are shown.
bool lies_in_header_view(const Rect& view, int32_t left, int32_t width);

// The strip scrolls the selected header into view again after the next
// selection, open, close or resize.
void follow_selected_header(Program& p);

// Scrolls the strip, if needed, so that the selected header shows whole.
void reveal_selected_header(Program& p);

// The last header shown whole, or -1 when none is.
int32_t last_header_in_view(Program& p);

// The pixels the strip keeps clear behind the headers for the new-tab button.
int32_t new_tab_button_reserve(Program& p);

// The user scrolled the strip: the buttons follow their headers and the
// strip stays where the user left it.
void on_tab_strip_scrolled(Program& p);

}  // namespace tavrel
