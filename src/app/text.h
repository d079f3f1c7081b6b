// Text helpers of the core. Texts are UTF-8; wherever the browser counts or
// cuts bytes it counts them as the GBK code page encodes the text: ASCII is
// one byte, every other character two. A cut never splits a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/gbk.h"

namespace tavrel {

// Every ASCII space removed.
std::string remove_spaces(std::string_view text);
// ASCII spaces removed from both ends.
std::string trim_spaces(std::string_view text);
// The leading decimal number of a text (spaces before it allowed), 0 when
// there is none; "1.9" gives 1.9, "abc" gives 0.
double text_to_number(std::string_view text);
// A number cut toward zero to a 32-bit integer, saturating.
int32_t to_int32(double value);
std::string number_to_text(int64_t value);

}  // namespace tavrel
