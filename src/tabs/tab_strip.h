// The tab strip's selection, the fitting of a tab's web view to the page
// area, the close and new-tab buttons over the headers, and the captions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace tavrel {

struct Program;

// The gap between the last header shown and the new-tab button.
inline constexpr int32_t kNewTabButtonGap = 5;

void refresh_selected_tab(Program& p);
void sync_to_selected_tab(Program& p);
void select_tab(Program& p, int32_t index);
void fit_tab_page(Program& p, int32_t index);
int32_t tab_header_offset(Program& p);
void place_tab_buttons(Program& p);
void place_close_button(Program& p, int32_t position, ControlRef button);
void place_new_tab_button(Program& p);
std::string make_tab_caption(Program& p, const std::string& title, int32_t position);
std::string pad_caption(const std::string& text, int32_t n);
void fit_captions(Program& p);
// As many halvings as the headers need to fit, for tabs opened together.
void fit_captions_to_strip(Program& p);
// The pointer came over the header at position (-1: off the headers).
void on_tab_hovered(Program& p, int32_t position);

}  // namespace tavrel
