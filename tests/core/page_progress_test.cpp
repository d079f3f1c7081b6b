/*
 * Raises ProgressChange events and timer ticks on a booted rig, then reads back whether the
 * percentage label is visible and what it says. Progress events set the figure or hide the label,
 * while a tick hides it once the figure is full. Hiding leaves the caption alone, so rows that end
 * hidden still expect the last text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "rig.h"

namespace tavrel::testing {
namespace {

// Negative figures such as -1 and -50 are real inputs in the cases, so the marker has to be a
// value none of them uses.
constexpr int32_t kTick = INT_MIN;  // a step that ticks the timer instead

struct Step {
    int32_t progress;
    // The default lets a tick be written as {kTick}; the maximum is not read for such a step.
    int32_t maximum = 0;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    // Visibility and text are compared once, after the last step; states in between are not
    // checked.
    bool visible;
    const char* text;
};

ControlRef label(Rig& r) { return r.main(main_form::透明标签_载入进度); }

// The sender is not consulted: the template view stands for any tab.
void progress(Rig& r, int32_t value, int32_t maximum) {
    r.ui.raise(r.main(main_form::互联网浏览器1), EventKind::ProgressChange, value, maximum);
}

// The assertion fails if the timer is not running. A fatal failure leaves only this helper, so the
// calling test carries on.
void tick(Rig& r) { ASSERT_TRUE(r.ui.tick(r.main(main_form::时钟1))); }

// Figures are 100 * progress / maximum with one decimal: 2 of 3 gives 66.67, shown as 66.7%. With
// 1 of 2000000000 the share is about 0.00000005%, which hides the label and keeps the earlier
// 25.0%.
TEST(ProgressLabel, FollowsTheEngineFigures) {
    // The label starts as the form has it: "100.1%", visible.
    const Case cases[] = {
        {"zero hides", {{0, 200}}, false, "100.1%"},
        {"zero of zero hides", {{0, 0}}, false, "100.1%"},
        {"full shows 100.0", {{200, 200}}, true, "100.0%"},
        {"full then tick hides", {{200, 200}, {kTick}}, false, "100.0%"},
        {"quarter", {{50, 200}}, true, "25.0%"},
        {"end-of-load -1 keeps the figure", {{50, 200}, {-1, 200}}, true, "25.0%"},
        {"five of zero changes nothing", {{50, 200}, {5, 0}}, true, "25.0%"},
        {"minus five of zero changes nothing", {{50, 200}, {-5, 0}}, true, "25.0%"},
        {"over the maximum changes nothing", {{50, 200}, {201, 200}}, true, "25.0%"},
        {"one decimal", {{1, 3}}, true, "33.3%"},
        {"rounds the decimal", {{2, 3}}, true, "66.7%"},
        {"no grouping, no overflow", {{INT_MAX, INT_MAX}}, true, "100.0%"},
        {"two negatives make a percentage", {{-50, -200}}, true, "25.0%"},
        {"below the tolerance hides", {{50, 200}, {1, 2000000000}}, false, "25.0%"},
        {"a figure below 100 survives the tick", {{1, 3}, {kTick}}, true, "33.3%"},
        {"the form text survives the tick", {{kTick}}, true, "100.1%"},
        {"hidden again, then shown", {{0, 0}, {7, 100}}, true, "7.0%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case brings back the form's own caption, which several rows expect to
        // find untouched.
        Rig r;
        r.boot();
        for (const Step& s : c.steps) {
            if (s.progress == kTick) tick(r);
            else progress(r, s.progress, s.maximum);
        }
        EXPECT_EQ(r.visible(label(r)), c.visible);
        EXPECT_EQ(r.text(label(r), Prop::Caption), c.text);
    }
}

TEST(ProgressLabel, TickHidesOnlyTheFullFigureOrAVisibleEmptyText) {
    Rig r;
    r.boot();
    struct TickCase {
        const char* text;
        bool visible_before;
        bool visible_after;
        // True when the tick adds a redraw entry for the label to the trace.
        bool redrawn;
    };
    // Blanks do not count, even before the percent sign, but "100.00%" is not the full figure. An
    // empty text hides a visible label without a redraw, whereas an already hidden one is redrawn.
    const TickCase cases[] = {
        {"100.0%", true, false, false},
        {" 100.0 % ", true, false, false},
        {"100.0%", false, false, false},
        {"", true, false, false},
        {"   ", true, false, false},
        {"", false, false, true},
        {"100.00%", true, true, true},
        {"99.9%", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "' visible " + std::to_string(c.visible_before));
        r.ui.set_text(label(r), Prop::Caption, c.text);
        r.ui.set_int(label(r), Prop::Visible, c.visible_before);
        // Taken after the setup, so that trace entries caused by setting the caption and
        // visibility are not mistaken for the tick's redraw.
        size_t before = r.ui.trace.size();
        tick(r);
        EXPECT_EQ(r.visible(label(r)), c.visible_after);
        EXPECT_EQ(r.trace_index("redraw main.透明标签_载入进度", int(before)) >= 0, c.redrawn);
    }
}

TEST(ProgressLabel, TheTimerNeverStops) {
    Rig r;
    r.boot();
    progress(r, 200, 200);
    // The first tick already hides the full figure; the later ones show that the timer still runs
    // with nothing left to hide.
    for (int i = 0; i < 3; ++i) tick(r);
    EXPECT_EQ(r.get(r.main(main_form::时钟1), Prop::TimerPeriod), 1);
}

}  // namespace
}  // namespace tavrel::testing
