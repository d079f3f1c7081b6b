#include "platform/common/meminfo.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

struct Case {
    const char* text;
    int64_t available, total;
};

TEST(MemInfo, ReadsTheTwoFiguresAndRefusesMalformedLines) {
    const Case cases[] = {
        {"MemTotal:       24682496 kB\nMemFree:        22712348 kB\nMemAvailable:   23466584 kB\n", 23466584,
         24682496},
        // No trailing newline, other lines between.
        {"MemAvailable: 10 kB\nBuffers: 5 kB\nMemTotal: 20 kB", 10, 20},
        // Old kernels have no MemAvailable: unknown, not zero.
        {"MemTotal: 20 kB\nMemFree: 5 kB\n", -1, 20},
        // Not kB, no number, a sign, a number too large: missing.
        {"MemAvailable: 10 MB\nMemTotal: kB\n", -1, -1},
        {"MemAvailable: -10 kB\nMemTotal: 99999999999999999999999 kB\n", -1, -1},
        // A name that only starts like one of ours.
        {"MemAvailableX: 10 kB\nMemTotal2: 20 kB\n", -1, -1},
        {"", -1, -1},
    };
    for (const Case& c : cases) {
        const MemoryFigures f = parse_meminfo(c.text);
        EXPECT_EQ(f.available_kib, c.available) << c.text;
        EXPECT_EQ(f.total_kib, c.total) << c.text;
    }
}

}  // namespace
}  // namespace tavrel
