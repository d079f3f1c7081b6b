/*
 * Converts text between UTF-8 and UTF-16, asking the system once for the length and once for the
 * text.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace tavrel {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // The length is given, so no terminator is counted: the 2 bytes of "é" make n = 1. A length of
    // 0 would be an error.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace tavrel
