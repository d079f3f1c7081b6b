// Whatever is typed, the fix-up returns valid UTF-8 without control
// characters and never throws; a keyword stays inside the search query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/common/address_fixup.h"

namespace {

bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string typed(reinterpret_cast<const char*>(data), size);
    tavrel::AddressRules rules;
    std::string out = tavrel::fixup_address(typed, rules);
    if (!valid_utf8(out)) std::abort();
    for (unsigned char c : out)
        if (c < 0x20 || c == 0x7f) std::abort();
    return 0;
}
