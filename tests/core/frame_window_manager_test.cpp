// Maximise and restore beside a window manager that has its own ideas about
// where a growing window may go. The reports of what it did reach the
// program only while the program lets events run, which the layout does in
// the middle of the maximise.
#include <gtest/gtest.h>

#include <algorithm>

#include "frame/work_area.h"
#include "frame_rig.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

// Keeps a window inside the usable screen whenever a size change pushes
// its right or bottom edge past it, the left or top edge staying put: the
// window is moved back in, as far as its size allows. A plain move is
// granted as asked. This is how a common X window manager treats a client
// that resizes itself.
struct ClampingWindowManager {
    FrameRig& r;
    Rect usable;
    int32_t seen_w = 0, seen_h = 0;
    int clamps = 0;

    explicit ClampingWindowManager(FrameRig& rig, Rect area) : r(rig), usable(area) {
        seen_w = r.get(r.win(), Prop::Width);
        seen_h = r.get(r.win(), Prop::Height);
        r.ui.on_process_events = [this] { settle(); };
    }
    ~ClampingWindowManager() { r.ui.on_process_events = nullptr; }

    void settle() {
        const int32_t w = r.get(r.win(), Prop::Width), h = r.get(r.win(), Prop::Height);
        const bool wider = w > seen_w, taller = h > seen_h;
        seen_w = w;
        seen_h = h;
        const int32_t left = r.get(r.win(), Prop::Left), top = r.get(r.win(), Prop::Top);
        int32_t to_left = left, to_top = top;
        if (wider && left + w > usable.left + usable.width)
            to_left = usable.left + std::max(0, usable.width - w);
        if (taller && top + h > usable.top + usable.height)
            to_top = usable.top + std::max(0, usable.height - h);
        if (to_left == left && to_top == top) return;
        ++clamps;
        auto& window = r.ui.control(r.win());
        window.left = to_left;
        window.top = to_top;
        r.ui.post(r.win(), EventKind::PositionChanged);
    }
};

TEST(FrameWindowManager, MaximiseEndsOnTheWorkAreaWhenTheManagerPullsTheWindowIn) {
    FrameRig r;
    r.ui.screen_w = 800;
    r.ui.screen_h = 600;
    r.native().taskbar = {0, 570, 800, 600};
    r.place_window({40, 30, 500, 400});
    const Rect before = r.window_rect();
    ClampingWindowManager wm(r, {0, 0, 800, 570});

    r.ui.raise(r.main(标题标签), EventKind::DoubleClicked, 10, 5);
    ASSERT_GT(wm.clamps, 0) << "the manager never stepped in: the test shows nothing";
    EXPECT_EQ(r.window_rect(), (Rect{-3, -3, 807, 577}));
    EXPECT_TRUE(r.visible(r.main(图形按钮_还原)));
    // Whatever the manager did on the way, the rectangle to return to is the one before.
    EXPECT_EQ(*r.p.restore_rect, before);

    r.ui.raise(r.main(标题标签), EventKind::DoubleClicked, 10, 5);
    EXPECT_EQ(r.window_rect(), before);

    // And again, now that a maximised size from the first time is on record.
    r.ui.raise(r.main(图形按钮_最大化), EventKind::Clicked);
    EXPECT_EQ(r.window_rect(), (Rect{-3, -3, 807, 577}));
}

// Some compositors' X servers (Xwayland under a tiling compositor, say)
// keep a window wholly inside the usable screen: a maximise that asks for
// the margins off screen ends on the usable rectangle itself, smaller on
// every side. The window must still count as maximised, or its restore
// button turns into a maximise that changes nothing, and the window stays
// as large as the screen for good.
TEST(FrameWindowManager, AManagerThatKeepsTheWindowOnScreenStillLetsItRestore) {
    for (const EdgeRect bar : {EdgeRect{0, 0, 0, 0}, EdgeRect{0, 570, 800, 600}}) {
        FrameRig r;
        r.ui.screen_w = 800;
        r.ui.screen_h = 600;
        r.native().taskbar = bar;
        const Rect usable{0, 0, 800, bar.top > 0 ? bar.top : 600};
        r.place_window({40, 30, 500, 400});
        const Rect before = r.window_rect();

        r.ui.raise(r.main(图形按钮_最大化), EventKind::Clicked);
        // What the manager made of it, reported as the system's change.
        auto& window = r.ui.control(r.win());
        window.left = usable.left;
        window.top = usable.top;
        window.width = usable.width;
        window.height = usable.height;
        r.ui.raise(r.win(), EventKind::SizeChanged);
        r.ui.raise(r.win(), EventKind::PositionChanged);
        ASSERT_EQ(r.window_rect(), usable);
        EXPECT_TRUE(r.visible(r.main(图形按钮_还原)));
        EXPECT_FALSE(r.visible(r.main(图形按钮_最大化)));

        r.ui.raise(r.main(图形按钮_还原), EventKind::Clicked);
        EXPECT_EQ(r.window_rect(), before);
    }
}

}  // namespace
}  // namespace tavrel::testing
