// Numbers read from text as the browser reads them everywhere: the core's
// settings and tags, and the runtimes' properties given as text.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrel {

// The leading decimal number of a text (spaces before it allowed), 0 when
// there is none; "1.9" gives 1.9, "abc" gives 0.
double text_to_number(std::string_view text);
// A number cut toward zero to a 32-bit integer, saturating.
int32_t to_int32(double value);

}  // namespace tavrel
