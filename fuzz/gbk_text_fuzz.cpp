// Byte counting and cutting must hold for any bytes, valid UTF-8 or not:
// a cut is a prefix, never longer than asked, never splits a character, and
// counting is additive over a cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int32_t n = data[0];
    std::string s(reinterpret_cast<const char*>(data + 1), size - 1);

    int32_t total = tavrel::gbk_length(s);
    std::string cut = tavrel::gbk_left(s, n);
    if (s.compare(0, cut.size(), cut) != 0) std::abort();
    int32_t cut_len = tavrel::gbk_length(cut);
    if (cut_len > n) std::abort();
    if (total <= n && cut != s) std::abort();
    // The cut ends on a character boundary: the rest counts on its own.
    if (cut_len + tavrel::gbk_length(std::string_view(s).substr(cut.size())) != total) std::abort();
    // A cut one byte short of a 2-byte character leaves it out whole.
    if (cut.size() < s.size() && cut_len < n - 1) std::abort();

    (void)tavrel::text_to_number(s);
    (void)tavrel::trim_spaces(s);
    (void)tavrel::remove_spaces(s);
    return 0;
}
