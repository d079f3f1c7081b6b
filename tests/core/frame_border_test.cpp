/*
 * Raises pointer events on the canvas of a headless window and checks how the border reacts. A
 * move stores a zone in the program state and sets the cursor; a later press reads that stored
 * zone and records a native call for the matching edge, so each press needs a move before it.
 */
#include <gtest/gtest.h>

#include "frame/border_drag.h"
#include "frame_rig.h"

namespace tavrel::testing {
namespace {

// Zones of the points along the border of an 847 x 560 window.
TEST(FrameBorder, ClassifiesThePointerIntoZones) {
    FrameRig r;
    r.place_window({50, 50, 847, 560});
    struct Case {
        int32_t x, y;
        HitZone zone;
        int32_t cursor;
    };
    // The edges are uneven: left and top take offsets 0 to 6, while right starts at 841 (847 - 6)
    // and bottom at 554 (560 - 6). Hence 840 with 3 is still Top, and 840 with 553 is inside.
    const Case cases[] = {
        {0, 0, HitZone::TopLeft, 32642},      {6, 6, HitZone::TopLeft, 32642},
        {7, 0, HitZone::Top, 32645},          {840, 3, HitZone::Top, 32645},
        {841, 3, HitZone::TopRight, 32643},   {846, 300, HitZone::Right, 32644},
        {841, 7, HitZone::Right, 32644},      {3, 553, HitZone::Left, 32644},
        {3, 7, HitZone::Left, 32644},         {3, 554, HitZone::BottomLeft, 32643},
        {841, 554, HitZone::BottomRight, 32642}, {400, 554, HitZone::Bottom, 32645},
        {400, 300, HitZone::None, 32512},     {7, 7, HitZone::None, 32512},
        {840, 553, HitZone::None, 32512},
    };
    for (const auto& c : cases) {
        r.ui.raise(r.canvas(), EventKind::MouseMove, c.x, c.y);
        EXPECT_EQ(r.p.hit_zone, uint8_t(c.zone)) << c.x << "," << c.y;
        EXPECT_EQ(r.native().current_cursor, c.cursor) << c.x << "," << c.y;
    }
}

TEST(FrameBorder, MeasuresAgainstTheWindowNotTheCanvas) {
    FrameRig r;
    r.place_window({50, 50, 847, 560});
    // The canvas now ends at 500, yet x 841 must still count as the right corner of the 847 wide
    // window.
    r.ui.control(r.canvas()).width = 500;
    r.ui.raise(r.canvas(), EventKind::MouseMove, 841, 3);
    EXPECT_EQ(r.p.hit_zone, uint8_t(HitZone::TopRight));
}

TEST(FrameBorder, APressHandsTheLastZonesEdgeToTheSystem) {
    FrameRig r;
    r.place_window({50, 50, 847, 560});
    const std::string handle = std::to_string(r.ui.native_handle(r.win()));
    struct Case {
        int32_t x, y, code;
    };
    const Case cases[] = {{0, 0, 13}, {400, 0, 12}, {846, 0, 14}, {846, 300, 11},
                          {846, 559, 17}, {400, 559, 15}, {0, 559, 16}, {0, 300, 10}};
    for (const auto& c : cases) {
        r.ui.raise(r.canvas(), EventKind::MouseMove, c.x, c.y);
        // Drops what earlier steps recorded, so the last call can only come from this press.
        r.native().calls.clear();
        // The press itself lands elsewhere: the zone of the last move counts.
        r.ui.raise(r.canvas(), EventKind::MouseDown, 400, 300);
        ASSERT_FALSE(r.native().calls.empty());
        EXPECT_EQ(r.native().calls.back(), "send_nc_button_down " + handle + " " + std::to_string(c.code))
            << c.x << "," << c.y;
    }

    // Without this move the left zone of the last case would still be stored and the press would
    // send code 10.
    r.ui.raise(r.canvas(), EventKind::MouseMove, 400, 300);
    r.native().calls.clear();
    r.ui.raise(r.canvas(), EventKind::MouseDown, 400, 300);
    for (const auto& call : r.native().calls) EXPECT_EQ(call.rfind("send_nc_button_down", 0), std::string::npos);
    EXPECT_EQ(r.native().current_cursor, 32512);
    EXPECT_EQ(r.window_rect(), (Rect{50, 50, 847, 560}));
}

}  // namespace
}  // namespace tavrel::testing
