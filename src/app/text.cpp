/*
 * Strips spaces from text and converts between text and numbers, mapping unusable input to a plain
 * value rather than an error.
 */
#include "app/text.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace tavrel {

std::string remove_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out.push_back(c);
    return out;
}

std::string trim_spaces(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

// Copies the sign, the digits and the first point into digits and lets strtod read only that, so
// "-12.5px" gives -12.5 and "1e5" gives 1.
double text_to_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string digits;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) digits.push_back(text[i++]);
    bool any = false, point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
            any = true;
        } else if (c == '.' && !point) {
            digits.push_back(c);
            point = true;
        } else {
            break;
        }
    }
    if (!any) return 0.0;
    double v = std::strtod(digits.c_str(), nullptr);
    // A digit run too large for a double makes strtod return infinity, which becomes 0 here.
    return std::isfinite(v) ? v : 0.0;
}

int32_t to_int32(double value) {
    if (std::isnan(value)) return 0;
    double t = std::trunc(value);
    // The clamp comes before the cast, because converting an out-of-range double to int32_t is
    // undefined: 3e9 gives 2147483647.
    if (t >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (t <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

std::string number_to_text(int64_t value) { return std::to_string(value); }

}  // namespace tavrel
