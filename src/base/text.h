// Text helpers of the core. Texts are UTF-8; wherever the browser counts or
// cuts bytes it counts them as the GBK code page encodes the text: ASCII is
// one byte, every other character two. A cut never splits a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/common/gbk.h"
#include "platform/common/number_text.h"

namespace tavrel {

// Every ASCII space removed.
std::string remove_spaces(std::string_view text);
// ASCII spaces removed from both ends.
std::string trim_spaces(std::string_view text);
std::string number_to_text(int64_t value);

}  // namespace tavrel
