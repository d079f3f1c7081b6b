/*
 * Checks where the main window's controls end up for a given size and tab count, and how the size
 * handling copes with events that arrive while it runs. The handling raises a too small window to
 * the minimum, lays out the controls, lets waiting events run and then places the tab buttons,
 * with resize_in_progress keeping nested size changes out. Results are read from control
 * properties, order and repetition from the trace. Tests that search the trace clear it or note
 * its length first, because start-up may already have written to it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "frame/layout.h"
#include "frame/work_area.h"
#include "frame_rig.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

// One expected property value. The control is an id within the main form, which expect_places
// turns into a reference through main().
struct Place {
    uint32_t control;
    Prop prop;
    int32_t value;
};

// Uses EXPECT rather than ASSERT, so one run reports all the misplaced controls, each with its
// name and property number.
void expect_places(FrameRig& r, std::initializer_list<Place> places, const char* what) {
    for (const auto& pl : places)
        EXPECT_EQ(r.get(r.main(pl.control), pl.prop), pl.value)
            << what << ": " << r.ui.control(r.main(pl.control)).name << " prop " << int(pl.prop);
}

// Right-hand positions follow from the window's width. 标签_地址背景2 is 847 - 261 = 586 wide, so
// 标签_地址背景3 starts at 163 + 586 = 749, and 图形按钮_转到 sits 15 further on, at 764. The strip's height
// is 560 - 57 = 503.
TEST(FrameLayout, PlacesEveryControlAt847By560) {
    FrameRig r;
    r.set_tab_count(1);
    r.place_window({50, 50, 847, 560});
    expect_places(r, {
        {画板_边框, Prop::Left, 0}, {画板_边框, Prop::Top, 0},
        {画板_边框, Prop::Width, 847}, {画板_边框, Prop::Height, 560},
        {标题标签, Prop::Left, 3}, {标题标签, Prop::Top, 3}, {标题标签, Prop::Width, 841},
        {标签_工具栏背景, Prop::Left, 3}, {标签_工具栏背景, Prop::Top, 23},
        {标签_工具栏背景, Prop::Width, 840},
        {高级选择夹_网页, Prop::Left, 3}, {高级选择夹_网页, Prop::Top, 53},
        {高级选择夹_网页, Prop::Width, 840}, {高级选择夹_网页, Prop::Height, 503},
        {图形按钮_后退禁止, Prop::Left, 4}, {图形按钮_后退禁止, Prop::Top, 24},
        {图形按钮_前进禁止, Prop::Left, 33}, {图形按钮_前进禁止, Prop::Top, 24},
        {图形按钮_停止载入, Prop::Left, 120}, {图形按钮_停止载入, Prop::Top, 24},
        {标签_地址背景1, Prop::Top, 24}, {标签_地址背景2, Prop::Top, 24}, {标签_地址背景3, Prop::Top, 24},
        {标签_地址背景1, Prop::Left, 150}, {标签_地址背景2, Prop::Left, 163},
        {标签_地址背景3, Prop::Left, 749}, {标签_地址背景2, Prop::Width, 586},
        {地址编辑框, Prop::Left, 156}, {地址编辑框, Prop::Width, 600}, {地址编辑框, Prop::Top, 28},
        {图形按钮_转到, Prop::Left, 764}, {图形按钮_配置, Prop::Left, 813},
        {透明标签_载入进度, Prop::Left, 711}, {透明标签_载入进度, Prop::Top, 32},
        {图形按钮_退出程序, Prop::Left, 802}, {图形按钮_最大化, Prop::Left, 777},
        {图形按钮_还原, Prop::Left, 777}, {图形按钮_还原, Prop::Top, 3},
        {图形按钮_最小化, Prop::Left, 751},
        {图形按钮_关闭标签, Prop::Visible, 0},
        {图形按钮_最大化, Prop::Visible, 1}, {图形按钮_还原, Prop::Visible, 0},
    }, "one tab");

    // A second tab brings in the close-tab button at 847 - 28 = 819 and pushes the other title
    // buttons 28 to the left, as from 802 to 774. The address row keeps its width.
    r.set_tab_count(2);
    r.place_window({50, 50, 847, 560});
    expect_places(r, {
        {图形按钮_关闭标签, Prop::Visible, 1}, {图形按钮_关闭标签, Prop::Left, 819},
        {图形按钮_退出程序, Prop::Left, 774}, {图形按钮_最大化, Prop::Left, 749},
        {图形按钮_还原, Prop::Left, 749}, {图形按钮_最小化, Prop::Left, 723},
        {标签_地址背景2, Prop::Width, 586},
    }, "two tabs");
}

// A later write reads what an earlier one wrote, and each write can raise
// events at once, so the order of the writes is checked as a whole.
TEST(FrameLayout, WritesInItsFixedOrder) {
    FrameRig r;
    r.set_tab_count(1);
    r.place_window({50, 50, 900, 600});
    // place_window has already run a layout. Clearing its entries and calling the layout directly
    // makes the trace begin with the first write of this one call.
    r.ui.trace.clear();
    layout_main_window(r.p);

    const std::vector<std::string> expected = {
        "set main.画板_边框.Left=0", "set main.画板_边框.Top=0",
        "set main.画板_边框.Width=900", "set main.画板_边框.Height=600",
        "set main.标题标签.Left=3", "set main.标题标签.Top=3", "set main.标题标签.Width=894",
        "set main.标签_工具栏背景.Left=3", "set main.标签_工具栏背景.Top=23",
        "set main.标签_工具栏背景.Width=893",
        "set main.高级选择夹_网页.HeaderSide=0",
        "set main.高级选择夹_网页.Left=3", "set main.高级选择夹_网页.Top=53",
        "set main.高级选择夹_网页.Width=893", "set main.高级选择夹_网页.Height=543",
        "set main.图形按钮_后退禁止.Left=4", "set main.图形按钮_后退禁止.Top=24",
        "set main.图形按钮_前进禁止.Left=33", "set main.图形按钮_前进禁止.Top=24",
        "set main.图形按钮_停止载入.Left=120", "set main.图形按钮_停止载入.Top=24",
        "set main.标签_地址背景1.Top=24", "set main.标签_地址背景2.Top=24",
        "set main.标签_地址背景3.Top=24",
        "set main.标签_地址背景1.Left=150", "set main.标签_地址背景2.Left=163",
        "set main.标签_地址背景2.Width=639", "set main.标签_地址背景3.Left=802",
        "set main.地址编辑框.Left=156", "set main.地址编辑框.Width=653",
        "set main.图形按钮_转到.Left=817", "set main.图形按钮_配置.Left=866",
        "set main.透明标签_载入进度.Left=764", "set main.透明标签_载入进度.Top=32",
        // the title buttons
        "set main.图形按钮_关闭标签.Visible=0", "set main.图形按钮_退出程序.Left=855",
        "set main.图形按钮_最大化.Left=830", "set main.图形按钮_还原.Left=830",
        "set main.图形按钮_还原.Top=3", "set main.图形按钮_最小化.Left=804",
        "set main.图形按钮_还原.Visible=0", "set main.图形按钮_最大化.Visible=1",
    };
    // Only the leading entries are compared, as the trace may go on after them. The assertion also
    // keeps the iterator range below inside the trace.
    ASSERT_GE(r.ui.trace.size(), expected.size());
    std::vector<std::string> got(r.ui.trace.begin(), r.ui.trace.begin() + long(expected.size()));
    EXPECT_EQ(got, expected);
}

TEST(FrameLayout, EnforcesTheMinimumSizeBeforeLayingOut) {
    struct Case {
        int32_t w, h, want_w, want_h;
    };
    const Case cases[] = {
        {300, 200, 320, 240}, {319, 500, 320, 500}, {600, 239, 600, 240}, {320, 240, 320, 240},
    };
    for (const auto& c : cases) {
        FrameRig r;
        // place_window stores the size straight into the properties, which leaves no trace entry,
        // so a "set main.Width=" after this mark was written by the size handling.
        const int mark = int(r.ui.trace.size());
        r.place_window({10, 10, c.w, c.h});
        EXPECT_EQ(r.get(r.win(), Prop::Width), c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(r.get(r.win(), Prop::Height), c.want_h) << c.w << "x" << c.h;
        EXPECT_EQ(r.get(r.canvas(), Prop::Width), c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(r.get(r.canvas(), Prop::Height), c.want_h) << c.w << "x" << c.h;
        // A size already at the minimum is not written again.
        if (c.w == 320) {
            EXPECT_EQ(r.count_trace("set main.Width=", mark), 0);
        }
        if (c.h == 240) {
            EXPECT_EQ(r.count_trace("set main.Height=", mark), 0);
        }
    }
    FrameRig r;
    r.place_window({10, 10, 320, 300});
    // At the minimum width the address background still has room: 320 - 261 = 59.
    EXPECT_EQ(r.get(r.main(标签_地址背景2), Prop::Width), 59);
}

TEST(FrameLayout, AHeaderSideAboveOneLeavesTheStripWhereItIs) {
    FrameRig r;
    r.place_window({50, 50, 847, 560});
    const ControlRef strip = r.strip();
    const Rect before{r.get(strip, Prop::Left), r.get(strip, Prop::Top), r.get(strip, Prop::Width),
                      r.get(strip, Prop::Height)};

    // The handling passes the value 2 on to HeaderSide but skips the strip's position and size, so
    // these keep the numbers of the 847 x 560 layout although the window grows to 900 x 600.
    r.p.app_settings->tab_bar_position = 2;
    r.place_window({50, 50, 900, 600});
    EXPECT_EQ(r.get(strip, Prop::HeaderSide), 2);
    EXPECT_EQ((Rect{r.get(strip, Prop::Left), r.get(strip, Prop::Top), r.get(strip, Prop::Width),
                    r.get(strip, Prop::Height)}),
              before);
    // Everything else still follows the new size.
    EXPECT_EQ(r.get(r.main(标题标签), Prop::Width), 894);
    EXPECT_EQ(r.get(r.main(图形按钮_配置), Prop::Left), 866);

    // With 1 the strip is placed again and catches up with the window: 900 - 7 = 893.
    r.p.app_settings->tab_bar_position = 1;
    r.place_window({50, 50, 900, 600});
    EXPECT_EQ(r.get(strip, Prop::HeaderSide), 1);
    EXPECT_EQ(r.get(strip, Prop::Width), 893);
}

TEST(FrameLayout, TitleButtonsFollowTheTabCount) {
    struct Case {
        int tabs;
        bool close_shown;
        int32_t exit, maximise, minimise;
    };
    // With no tab at all the close-tab button shows too: only exactly one hides it.
    const Case cases[] = {{0, true, 774, 749, 723}, {1, false, 802, 777, 751}, {2, true, 774, 749, 723},
                          {3, true, 774, 749, 723}};
    for (const auto& c : cases) {
        FrameRig r;
        r.set_tab_count(c.tabs);
        r.place_window({50, 50, 847, 560});
        // The size handling has already placed these buttons. A second call must give the same
        // positions, so they have to be worked out from the window and not from where the buttons
        // stand.
        place_title_buttons(r.p);
        EXPECT_EQ(r.visible(r.main(图形按钮_关闭标签)), c.close_shown) << c.tabs;
        // The position matters only while the button shows, so the case with one tab leaves it
        // out.
        if (c.close_shown) {
            EXPECT_EQ(r.get(r.main(图形按钮_关闭标签), Prop::Left), 819) << c.tabs;
        }
        EXPECT_EQ(r.get(r.main(图形按钮_退出程序), Prop::Left), c.exit) << c.tabs;
        EXPECT_EQ(r.get(r.main(图形按钮_最大化), Prop::Left), c.maximise) << c.tabs;
        EXPECT_EQ(r.get(r.main(图形按钮_还原), Prop::Left), c.maximise) << c.tabs;
        EXPECT_EQ(r.get(r.main(图形按钮_最小化), Prop::Left), c.minimise) << c.tabs;
    }
}

// Being maximised is judged by the rectangle alone: this window is put on the work area without
// any click, and still gets the restore button.
TEST(FrameLayout, RestoreShowsInMaximisesPlaceOnTheWorkArea) {
    FrameRig r;
    r.set_tab_count(1);
    r.place_window(compute_work_area(r.p));  // 1031 x 775
    EXPECT_TRUE(r.visible(r.main(图形按钮_还原)));
    EXPECT_FALSE(r.visible(r.main(图形按钮_最大化)));
    EXPECT_EQ(r.get(r.main(图形按钮_退出程序), Prop::Left), 1031 - 42 - 3);
    EXPECT_EQ(r.get(r.main(图形按钮_还原), Prop::Left), 1031 - 42 - 3 - 25);

    // One pixel off the work area is a normal window.
    r.place_window({-2, -3, 1031, 775});
    EXPECT_FALSE(r.visible(r.main(图形按钮_还原)));
    EXPECT_TRUE(r.visible(r.main(图形按钮_最大化)));
}

TEST(FrameLayout, SizeChangesDuringTheHandlingDoNothing) {
    FrameRig r;
    r.set_tab_count(1);
    r.ui.activate(r.win());
    r.ui.trace.clear();
    const size_t native_mark = r.native().calls.size();

    // One size change waits in the queue; the minimum-size write raises another.
    r.ui.post(r.win(), EventKind::SizeChanged);
    r.ui.set_int(r.win(), Prop::Width, 100);

    EXPECT_EQ(r.get(r.win(), Prop::Width), 320);
    EXPECT_EQ(r.p.resize_in_progress, 0);
    EXPECT_EQ(r.count_trace("set main.画板_边框.Width="), 1);
    int regions = 0;
    for (size_t i = native_mark; i < r.native().calls.size(); ++i)
        regions += r.native().calls[i].rfind("create_round_rect_region", 0) == 0;
    EXPECT_EQ(regions, 1);
    EXPECT_EQ(r.count_trace("process_events"), 1);
    // The tab buttons are placed once, after the queue ran.
    const int queue_ran = r.trace_index("process_events");
    const int new_tab = r.trace_index("set main.图形按钮_新建标签.Left=");
    EXPECT_EQ(r.count_trace("set main.图形按钮_新建标签.Left="), 1);
    EXPECT_GT(new_tab, queue_ran);

    // The flag is clear again: the next size change is handled.
    r.ui.set_int(r.win(), Prop::Width, 400);
    EXPECT_EQ(r.get(r.canvas(), Prop::Width), 400);
}

// A size that changes while the waiting events run raises an event that the
// handling ignores; the layout must still end up at the window's real size.
TEST(FrameLayout, CatchesUpWithASizeChangedWhileEventsRan) {
    FrameRig r;
    r.set_tab_count(1);
    r.ui.activate(r.win());
    // This click runs in the middle of the size handling and maximises the window. The size event
    // it raises is ignored there, so the handling has to compare sizes after the events and lay
    // out again, or the canvas would stay at 847 x 560.
    r.ui.post(r.main(图形按钮_最大化), EventKind::Clicked);  // waits in the queue
    r.native().calls.clear();
    const int mark = int(r.ui.trace.size());
    r.place_window({50, 50, 847, 560});

    const Rect area = compute_work_area(r.p);
    ASSERT_EQ(r.window_rect(), area);
    EXPECT_EQ(r.get(r.canvas(), Prop::Width), area.width);
    EXPECT_EQ(r.get(r.canvas(), Prop::Height), area.height);
    EXPECT_TRUE(r.visible(r.main(图形按钮_还原)));
    // The tab buttons still follow once, at the end.
    EXPECT_EQ(r.count_trace("set main.图形按钮_新建标签.Left=", mark), 1);
    // More than one region may be made on the way; the last one decides the window's shape, so
    // only that one must have the final size.
    std::string last_region;
    for (const auto& c : r.native().calls)
        if (c.rfind("create_round_rect_region", 0) == 0) last_region = c;
    EXPECT_EQ(last_region, "create_round_rect_region 0 0 " + std::to_string(area.width) + " " +
                               std::to_string(area.height) + " 5 5");
}

// The queued exit click destroys the window while its size is being handled. The handling must
// notice this after the events ran and leave without touching the controls that are gone, and this
// early way out has to clear the flag as well.
TEST(FrameLayout, StopsWhenTheWindowWentAwayWhileEventsRan) {
    FrameRig r;
    r.ui.post(r.main(图形按钮_退出程序), EventKind::Clicked);
    EXPECT_NO_THROW(r.place_window({50, 50, 900, 600}));
    EXPECT_FALSE(r.ui.window_exists(r.win()));
    EXPECT_EQ(r.p.resize_in_progress, 0);
}

// The exception reaches the caller, yet the flag must be reset on the way out. If it stayed set,
// later size changes would be taken for nested ones and the layout would no longer follow the
// window.
TEST(FrameLayout, AFaultInsideTheHandlingDoesNotBlockLaterSizeChanges) {
    FrameRig r;
    r.ui.destroy(r.canvas());  // the layout's first write now fails
    EXPECT_THROW(handle_main_window_resize(r.p), std::out_of_range);
    EXPECT_EQ(r.p.resize_in_progress, 0);
}

}  // namespace
}  // namespace tavrel::testing
