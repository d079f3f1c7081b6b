#include "platform/common/meminfo.h"

#include <cstdint>

namespace tavrel {

namespace {

// The figure of "Name:   123 kB"; -1 unless it is a whole number of kB.
int64_t figure(std::string_view rest) {
    size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    const size_t start = i;
    int64_t value = 0;
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) return -1;
        value = value * 10 + (rest[i] - '0');
    }
    if (i == start) return -1;
    if (rest.substr(i) != " kB") return -1;
    return value;
}

}  // namespace

MemoryFigures parse_meminfo(std::string_view text) {
    MemoryFigures out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, colon);
        if (name == "MemAvailable") out.available_kib = figure(line.substr(colon + 1));
        else if (name == "MemTotal") out.total_kib = figure(line.substr(colon + 1));
    }
    return out;
}

}  // namespace tavrel
