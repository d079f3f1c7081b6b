#include "platform/common/gbk.h"

namespace tavrel {

namespace {

// Length of the UTF-8 sequence that starts at s[i], or 1 for a stray byte.
size_t sequence_length(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
    return n;
}

// A character's width in the GBK code page: ASCII one byte, others two.
int32_t gbk_width(std::string_view s, size_t i, size_t n) {
    return (n == 1 && static_cast<unsigned char>(s[i]) < 0x80) ? 1 : (n == 1 ? 1 : 2);
}

}  // namespace

int32_t gbk_length(std::string_view utf8) {
    int32_t total = 0;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = sequence_length(utf8, i);
        total += gbk_width(utf8, i, n);
        i += n;
    }
    return total;
}

std::string gbk_left(std::string_view utf8, int32_t n) {
    int32_t used = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t len = sequence_length(utf8, i);
        int32_t w = gbk_width(utf8, i, len);
        if (used + w > n) break;
        used += w;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

}  // namespace tavrel
