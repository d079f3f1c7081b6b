// The address box with its grey hint, Enter, Ctrl+Enter and the go button.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

inline constexpr const char* kAddressHint = "输入网址或关键字";

// Ctrl+L and its kin: the box takes the focus with all its text selected.
void focus_address_box(Program& p);
// Esc in the box: the tab's own address comes back and the page takes the focus.
void restore_page_address(Program& p);
void on_address_got_focus(Program& p);
void on_address_lost_focus(Program& p);
void on_address_key_pressed(Program& p, int32_t key_code, int32_t modifiers);
void on_address_char_input(Program& p, int32_t code);
void on_go_clicked(Program& p);

}  // namespace tavrel
