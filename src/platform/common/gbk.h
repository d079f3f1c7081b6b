// Byte counts as the GBK code page makes them: ASCII is one byte, every
// other character two. The core's text helpers and the runtimes' strip
// metrics both count this way; a cut never splits a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

// Length in GBK bytes.
int32_t gbk_length(std::string_view utf8);
// The longest prefix whose GBK length is at most n bytes.
std::string gbk_left(std::string_view utf8, int32_t n);

}  // namespace tavrel
