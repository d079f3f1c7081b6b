// Texts are UTF-8 inside the program and UTF-16 at every Win32 call.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// Invalid UTF-8 becomes U+FFFD, never a lost or cut text.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

}  // namespace tavrel
