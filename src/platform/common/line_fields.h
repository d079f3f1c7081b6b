// The pieces the browser's own line-based files share: fields split at
// single spaces, small decimal numbers, and text written with %XX escapes
// for every byte that could break a line or a field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A non-negative decimal of at most max_digits digits, nothing else.
template <typename Int>
bool read_decimal(std::string_view field, size_t max_digits, Int& out) {
    if (field.empty() || field.size() > max_digits) return false;
    Int v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = Int(v * 10 + (c - '0'));
    }
    out = v;
    return true;
}

// Every field between single spaces, empty ones included.
inline std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t space = line.find(' ', start);
        parts.push_back(line.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return parts;
}

// Undoes the %XX escapes. A bare space, control byte or non-ASCII byte, or
// a cut escape, is damage: a writer of ours never leaves one.
inline bool percent_decode(std::string_view field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(field[i]);
        if (ch <= 0x20 || ch >= 0x7f) return false;
        if (ch != '%') {
            out += char(ch);
            continue;
        }
        if (i + 2 >= field.size()) return false;
        const int hi = hex_digit_value(field[i + 1]), lo = hex_digit_value(field[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

}  // namespace tavrel
