/*
 * Checks the rectangle a maximised window takes and the ways in and out of it. The work area is
 * computed from the screen size and the taskbar; maximising records the old rectangle in
 * restore_rect and the new size in maximised_size, then moves the window there. Restoring reads
 * the first record, and the position handling uses the second to pull a moved maximised window
 * back. Several tests therefore need an earlier maximise to fill these records.
 */
#include <gtest/gtest.h>

#include "frame/work_area.h"
#include "frame_rig.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

TEST(FrameWorkArea, FollowsTheTaskbarOnAn800By600Screen) {
    // The bar is given by its four edges, the area by position and size. The area starts 3 pixels
    // outside the usable part and is 7 larger each way: a bar along the top leaves 800 x 570 from
    // y = 30, which gives top 30 - 3 = 27, width 807 and height 577.
    struct Case {
        const char* what;
        EdgeRect bar;
        Rect area;
    };
    const Case cases[] = {
        {"bottom", {0, 570, 800, 600}, {-3, -3, 807, 577}},
        {"top", {0, 0, 800, 30}, {-3, 27, 807, 577}},
        {"left", {0, 0, 60, 600}, {57, -3, 747, 607}},
        {"right", {740, 0, 800, 600}, {-3, -3, 747, 607}},
        {"auto-hidden bottom", {0, 598, 800, 628}, {-3, -3, 807, 605}},
        // Where no panel is reserved the whole screen is usable, not a 7 x 7 speck.
        {"none", {0, 0, 0, 0}, {-3, -3, 807, 607}},
        {"on another monitor", {800, 0, 1600, 40}, {-3, -3, 807, 607}},
        // Covering the whole screen every test holds; the last (right) decides.
        {"everything", {0, 0, 800, 600}, {-3, -3, 7, 607}},
    };
    for (const auto& c : cases) {
        FrameRig r;
        r.ui.screen_w = 800;
        r.ui.screen_h = 600;
        r.native().taskbar = c.bar;
        EXPECT_EQ(compute_work_area(r.p), c.area) << c.what;
    }
}

TEST(FrameWorkArea, MaximiseThenRestoreReturnsTheExactRectangle) {
    FrameRig r;
    r.ui.screen_w = 800;
    r.ui.screen_h = 600;
    r.native().taskbar = {0, 570, 800, 600};
    r.place_window({40, 30, 500, 400});
    const Rect before = r.window_rect();

    // Searches start from this mark, so that writes made by start-up or the first placement are
    // not taken for those of the click.
    size_t mark = r.ui.trace.size();
    r.ui.raise(r.main(图形按钮_最大化), EventKind::Clicked);
    EXPECT_EQ(r.window_rect(), (Rect{-3, -3, 807, 577}));
    EXPECT_TRUE(is_on_work_area(r.p, r.win()));
    EXPECT_EQ(*r.p.restore_rect, before);
    EXPECT_EQ(r.p.maximised_size->width, 807);
    EXPECT_EQ(r.p.maximised_size->height, 577);
    // Position before size, and the layout followed: restore shows instead of maximise.
    EXPECT_LT(r.trace_index("set main.Left=-3", int(mark)), r.trace_index("set main.Width=807", int(mark)));
    EXPECT_TRUE(r.visible(r.main(图形按钮_还原)));
    EXPECT_FALSE(r.visible(r.main(图形按钮_最大化)));
    EXPECT_EQ(r.get(r.main(图形按钮_还原), Prop::Left), 807 - 42 - 3 - 25);

    mark = r.ui.trace.size();
    r.ui.raise(r.main(图形按钮_还原), EventKind::Clicked);
    EXPECT_EQ(r.window_rect(), before);
    // Normal state, then size first and position after.
    int state = r.trace_index("set main.WindowState=0", int(mark));
    int width = r.trace_index("set main.Width=500", int(mark));
    int height = r.trace_index("set main.Height=400", int(mark));
    int left = r.trace_index("set main.Left=40", int(mark));
    int top = r.trace_index("set main.Top=30", int(mark));
    // Guards the chain below: a missing state entry would come before everything and pass. The
    // other four need no such check, as each must be greater than the one before it.
    ASSERT_GE(state, 0);
    EXPECT_LT(state, width);
    EXPECT_LT(width, height);
    EXPECT_LT(height, left);
    EXPECT_LT(left, top);
    EXPECT_FALSE(r.visible(r.main(图形按钮_还原)));
    EXPECT_TRUE(r.visible(r.main(图形按钮_最大化)));

    // The title label's double click is the same toggle.
    r.ui.raise(r.main(标题标签), EventKind::DoubleClicked, 10, 5);
    EXPECT_EQ(r.window_rect(), (Rect{-3, -3, 807, 577}));
    r.ui.raise(r.main(标题标签), EventKind::DoubleClicked, 10, 5);
    EXPECT_EQ(r.window_rect(), before);
}

TEST(FrameWorkArea, MaximisesToTheWholeScreenWithoutATaskbar) {
    FrameRig r;  // 1024 x 768, nothing reserved
    r.ui.raise(r.main(图形按钮_最大化), EventKind::Clicked);
    EXPECT_EQ(r.window_rect(), (Rect{-3, -3, 1031, 775}));
}

// The window is put on the work area directly, so the toggle chooses to restore although no
// maximise has filled restore_rect. It ends at 0, 0 with the smallest size the handling allows.
TEST(FrameWorkArea, RestoreBeforeAnyMaximiseFallsBackToTheMinimumSize) {
    FrameRig r;
    r.place_window(compute_work_area(r.p));
    toggle_maximise(r.p);
    EXPECT_EQ(r.window_rect(), (Rect{0, 0, 320, 240}));
}

TEST(FrameWorkArea, AMovedMaximisedWindowSnapsBack) {
    FrameRig r;
    toggle_maximise(r.p);
    const Rect area = compute_work_area(r.p);
    ASSERT_EQ(r.window_rect(), area);

    // Unlike place_window, set_int raises the position event, and the snap happens inside this
    // call.
    r.ui.set_int(r.win(), Prop::Left, 200);
    EXPECT_EQ(r.window_rect(), area);
    r.ui.set_int(r.win(), Prop::Top, 150);
    EXPECT_EQ(r.window_rect(), area);

    // A window of another size moves freely.
    toggle_maximise(r.p);
    // After the restore the size no longer equals maximised_size, so the move must stand and leave
    // the other three values alone.
    const Rect normal = r.window_rect();
    r.ui.set_int(r.win(), Prop::Left, normal.left + 25);
    EXPECT_EQ(r.window_rect(), (Rect{normal.left + 25, normal.top, normal.width, normal.height}));
}

TEST(FrameWorkArea, AWindowSizedToTheMaximisedSizeSnapsWhenMoved) {
    FrameRig r;
    // Maximising and restoring leaves a normal window with maximised_size still on record.
    // place_window then gives it that size but runs only the size handling, so it stays at 100,
    // 100 until the move below. The size alone decides the snap, not how the window came by it.
    toggle_maximise(r.p);
    toggle_maximise(r.p);
    const Rect area = compute_work_area(r.p);
    r.place_window({100, 100, area.width, area.height});
    r.ui.set_int(r.win(), Prop::Left, 90);
    EXPECT_EQ(r.window_rect(), area);
}

TEST(FrameWorkArea, MinimiseExitActivationAndTitleDrag) {
    FrameRig r;
    r.ui.raise(r.main(图形按钮_最小化), EventKind::Clicked);
    EXPECT_EQ(r.get(r.win(), Prop::WindowState), 2);

    EXPECT_EQ(r.p.main_window_activated, 0);
    r.ui.activate(r.win());
    EXPECT_EQ(r.p.main_window_activated, 1);

    r.ui.raise(r.main(标题标签), EventKind::MouseDown, 30, 8);
    ASSERT_FALSE(r.native().calls.empty());
    EXPECT_EQ(r.native().calls.back(),
              "begin_window_move_drag " + std::to_string(r.ui.native_handle(r.win())));

    // Comes last because it destroys the window, whose handle and properties the steps above still
    // need.
    r.ui.raise(r.main(图形按钮_退出程序), EventKind::Clicked);
    EXPECT_FALSE(r.ui.window_exists(r.win()));
}

}  // namespace
}  // namespace tavrel::testing
