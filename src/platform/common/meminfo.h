// The system's memory as Linux's /proc/meminfo tells it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrel {

struct MemoryFigures {
    int64_t available_kib = -1;  // MemAvailable; -1 when the text has none
    int64_t total_kib = -1;      // MemTotal; -1 when the text has none
};

// Reads the two figures from the file's text ("MemTotal:  16303720 kB"
// lines); a line that is not well formed counts as missing.
MemoryFigures parse_meminfo(std::string_view text);

}  // namespace tavrel
