/*
 * Strips ASCII spaces from texts and prints integers, handing back a new string each time.
 */
#include "base/text.h"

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
    // Empty or all-space text ends here, so e below is always found.
    if (b == std::string_view::npos) return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

std::string number_to_text(int64_t value) { return std::to_string(value); }

}  // namespace tavrel
