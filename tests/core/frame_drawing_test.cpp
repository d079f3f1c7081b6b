/*
 * Checks the lines the frame paints and the region that shapes the window. The lines are read back
 * from the canvas's own list, the regions from the native call log. Start-up and earlier size
 * handling may have added to both, so the lists are cleared before the step under test.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

#include "frame/frame_drawing.h"
#include "frame_rig.h"

namespace tavrel::testing {
namespace {

using Line = HeadlessPlatform::Line;

bool same(const Line& a, const Line& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 && a.colour == b.colour;
}

TEST(FrameDrawing, DrawsThreeRingsAt847By560) {
    FrameRig r;
    r.place_window({50, 50, 847, 560});
    auto& lines = r.ui.control(r.canvas()).lines;
    lines.clear();
    draw_frame(r.p);

    constexpr int32_t outer = rgb(46, 79, 140), middle = rgb(59, 101, 181), inner = rgb(66, 113, 201);
    // Ring n starts n pixels in and is drawn top, bottom, left, right. Its bottom line lies at 560
    // - 2 - n and its right line at 847 - 2 - n, which gives 556 and 843 for the inner ring, n =
    // 2.
    const Line expected[] = {
        {0, 0, 847, 0, outer}, {0, 558, 847, 558, outer}, {0, 1, 0, 560, outer}, {845, 0, 845, 559, outer},
        {1, 1, 846, 1, middle}, {1, 557, 846, 557, middle}, {1, 2, 1, 559, middle}, {844, 1, 844, 558, middle},
        {2, 2, 845, 2, inner}, {2, 556, 845, 556, inner}, {2, 3, 2, 558, inner}, {843, 2, 843, 557, inner},
    };
    // The loop uses one index for both arrays, so a differing count has to stop the test here.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(same(lines[i], expected[i]))
            << "line " << i << ": " << lines[i].x1 << "," << lines[i].y1 << " -> " << lines[i].x2
            << "," << lines[i].y2 << " colour " << lines[i].colour;
}

TEST(FrameDrawing, GivesTheWindowANewRegionOnEverySizeHandling) {
    FrameRig r;
    r.place_window({50, 50, 847, 560});
    auto& calls = r.native().calls;
    calls.clear();
    r.place_window({50, 50, 847, 560});  // same size again, as a settings reload does
    r.place_window({50, 50, 900, 600});

    const std::string handle = std::to_string(r.ui.native_handle(r.win()));
    std::vector<std::string> regions;
    for (const auto& c : calls)
        if (c.rfind("create_round_rect_region", 0) == 0 || c.rfind("set_window_region", 0) == 0 ||
            c.rfind("delete_region", 0) == 0)
            regions.push_back(c);
    // Two handlings give a create and a set apiece, and no delete, since the window took both
    // regions.
    ASSERT_EQ(regions.size(), 4u);
    EXPECT_EQ(regions[0], "create_round_rect_region 0 0 847 560 5 5");
    EXPECT_EQ(regions[1].rfind("set_window_region " + handle + " ", 0), 0u) << regions[1];
    EXPECT_NE(regions[1].find(" redraw"), std::string::npos);
    EXPECT_EQ(regions[2], "create_round_rect_region 0 0 900 600 5 5");
}

TEST(FrameDrawing, FreesOnlyARegionTheWindowRefused) {
    for (bool refuse : {false, true}) {
        FrameRig r;
        r.native().refuse_region = refuse;
        auto& calls = r.native().calls;
        calls.clear();
        apply_window_region(r.p, r.win());
        ASSERT_GE(calls.size(), 2u);
        // "set_window_region <window> <region> redraw"
        std::istringstream words(calls[1]);
        // The region's handle is not known beforehand, so it is read from the set call and must
        // come back in the delete. A region the window accepted belongs to the system; the program
        // still owns, and must free, only a refused one.
        std::string verb, window, region;
        words >> verb >> window >> region;
        if (refuse) {
            ASSERT_EQ(calls.size(), 3u);
            EXPECT_EQ(calls[2], "delete_region " + region);
        } else {
            EXPECT_EQ(calls.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace tavrel::testing
