/*
 * Prints a double with fixed decimals, optionally putting commas between groups of three integer
 * digits.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace tavrel {

std::string format_number(double value, int decimals, bool grouping) {
    if (!std::isfinite(value)) return "0";
    if (decimals < 0) decimals = 0;
    if (decimals > 15) decimals = 15;
    // Fits the longest finite double: sign, 309 integer digits, point, 15 decimals and terminator
    // make 327 bytes.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (!grouping) return s;
    size_t start = (s[0] == '-') ? 1 : 0;
    size_t point = s.find('.');
    size_t int_end = point == std::string::npos ? s.size() : point;
    std::string out = s.substr(0, start);
    for (size_t i = start; i < int_end; ++i) {
        out.push_back(s[i]);
        // For 1234567, six digits remain after 1, three after 4: 1,234,567.
        size_t left = int_end - i - 1;
        if (left > 0 && left % 3 == 0) out.push_back(',');
    }
    out += s.substr(int_end);
    return out;
}

}  // namespace tavrel
