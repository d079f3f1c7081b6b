/*
 * Drives the start-up guard that lets a later start bring forward a window already open, and
 * checks it through the call log of the headless native layer. The first start creates a named
 * mutex and marks its own window. A later one finds the mutex present, walks the desktop's child
 * windows from the top for that mark, restores the match if it is minimised and closes its mutex
 * handle. Most tests call the routines directly on a bare main window; the last goes through the
 * real start-up. Where whole logs are compared, the order of native calls counts too.
 */
#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "rig.h"

namespace tavrel::testing {
namespace {

const std::string kGuard = instance_guard_name;

// A main window loaded with no event sink: its created handling does not
// run, so each routine is exercised on its own.
struct GuardRig : Rig {
    GuardRig() {
        create_program_state(p);
        p.main_window = ui.load_window(main_window_form(), ControlRef{}, false);
    }
    NativeHandle own() { return ui.native_handle(p.main_window); }
    std::vector<std::string>& calls() {
        return static_cast<HeadlessNative&>(ui.native()).calls;
    }
    HeadlessNative& native() { return static_cast<HeadlessNative&>(ui.native()); }
};

TEST(StartAddress, FirstArgumentAndWhenTheGuardRuns) {
    struct Case {
        std::vector<std::string> args;
        std::string address;
        bool guard_runs;
    };
    // The number of arguments decides whether the guard runs, not their text: {"", "ignored"}
    // gives the address "" and still creates the mutex.
    const Case cases[] = {
        {{}, "", false},
        {{"http://127.0.0.1:8080/"}, "http://127.0.0.1:8080/", true},
        {{"first", "second", "third"}, "first", true},
        {{"", "ignored"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front() + " +" + std::to_string(c.args.size()));
        GuardRig r;
        r.ui.args = c.args;
        EXPECT_EQ(get_start_address(r.p), c.address);
        // The class name is set on every start.
        EXPECT_EQ(r.text(r.p.main_window, Prop::WindowClassName), kGuard);
        // front() on an empty vector is undefined, so the empty check has to come first.
        const bool ran = !r.calls().empty() && r.calls().front() == "create_named_mutex " + kGuard;
        EXPECT_EQ(ran, c.guard_runs);
        if (!c.guard_runs) {
            EXPECT_TRUE(r.calls().empty());
        }
    }
}

TEST(InstanceGuard, FirstInstanceMarksItsWindowAndKeepsTheLock) {
    GuardRig r;
    // The window must be in the fake z-order, so that the mark has an entry to land on and can be
    // read back below.
    r.native().z_order = {{r.own(), {}, false}};
    check_single_instance(r.p, kGuard, r.own());
    const std::vector<std::string> expected = {
        "create_named_mutex " + kGuard,
        "set_window_mark " + std::to_string(r.own()) + " " + kGuard + " 1",
    };
    EXPECT_EQ(r.calls(), expected);  // no walk, and no close_handle
    EXPECT_EQ(r.native().z_order[0].marks[kGuard], 1);
}

TEST(InstanceGuard, RestoresOnlyTheTopmostMarkedWindowWhenMinimised) {
    for (bool minimised : {true, false}) {
        SCOPED_TRACE(minimised ? "minimised" : "not minimised");
        GuardRig r;
        r.native().mutex_exists = true;
        r.native().z_order = {
            {100, {}, true},               // unmarked, minimised: left alone
            {200, {{kGuard, 2}}, true},    // marked with another value: not ours
            {300, {{kGuard, 1}}, minimised},
            {400, {{kGuard, 1}}, true},    // a second mark further down: never reached
        };
        check_single_instance(r.p, kGuard, r.own());

        // Each window's mark is read before the step to the next one, and is_minimised is asked
        // only of the first match, 300. Window 200 carries the right name but fails on its value
        // 2, since the guard writes and accepts 1.
        std::vector<std::string> expected = {
            "create_named_mutex " + kGuard, "desktop_window", "first_child_window 1",
            "get_window_mark 100 " + kGuard, "next_window 100",
            "get_window_mark 200 " + kGuard, "next_window 200",
            "get_window_mark 300 " + kGuard, "is_minimised 300",
        };
        if (minimised) expected.push_back("restore_window 300");
        expected.push_back("close_handle 1");
        EXPECT_EQ(r.calls(), expected);
        // This holds in both rounds: 300 was either restored or not minimised to begin with.
        EXPECT_FALSE(r.native().z_order[2].minimised);
        EXPECT_TRUE(r.native().z_order[0].minimised);
        EXPECT_TRUE(r.native().z_order[3].minimised);
    }
}

TEST(InstanceGuard, ScanEndsAtAHandleThatIsNotPositive) {
    struct Case {
        const char* what;
        std::vector<HeadlessNative::FakeWindow> z_order;
        size_t mark_reads;
    };
    const Case cases[] = {
        {"no windows", {}, 0},
        {"no marked window", {{10, {}, true}, {11, {}, true}}, 2},
        // 0x80000000 reads as a negative 32-bit number: the scan stops there.
        {"negative as 32 bits", {{NativeHandle(0x80000000u), {{kGuard, 1}}, true}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuardRig r;
        r.native().mutex_exists = true;
        r.native().z_order = c.z_order;
        check_single_instance(r.p, kGuard, r.own());
        size_t reads = 0;
        for (const auto& call : r.calls()) {
            // rfind with position 0 can match only at the start, so this is a prefix test, and the
            // bool adds 0 or 1.
            reads += call.rfind("get_window_mark", 0) == 0;
            EXPECT_NE(call.rfind("restore_window", 0), 0u) << call;
        }
        EXPECT_EQ(reads, c.mark_reads);
        // The mutex handle is given up even when no window was found to restore.
        EXPECT_EQ(r.calls().back(), "close_handle 1");
    }
}

TEST(InstanceGuard, TrimsTheNameBeforeUsingIt) {
    GuardRig r;
    check_single_instance(r.p, "  " + kGuard + " ", r.own());
    ASSERT_EQ(r.calls().size(), 2u);
    EXPECT_EQ(r.calls()[0], "create_named_mutex " + kGuard);
    EXPECT_EQ(r.calls()[1], "set_window_mark " + std::to_string(r.own()) + " " + kGuard + " 1");
}

// Through the real start-up: a start with an address marks the main window
// as its created handling runs, a start without one leaves it unmarked.
TEST(InstanceGuard, StartUpRunsTheGuardOnlyWithAnAddress) {
    for (bool with_address : {true, false}) {
        SCOPED_TRACE(with_address ? "with address" : "without");
        Rig r;
        if (with_address) r.ui.args = {"http://127.0.0.1/"};
        r.boot();
        auto& calls = static_cast<HeadlessNative&>(r.ui.native()).calls;
        // The handle is known only once boot has loaded the window, so the expected text is built
        // after it.
        const std::string mark =
            "set_window_mark " + std::to_string(r.ui.native_handle(r.p.main_window)) + " " + kGuard + " 1";
        EXPECT_EQ(std::count(calls.begin(), calls.end(), mark), with_address ? 1 : 0);
        EXPECT_EQ(r.text(r.p.main_window, Prop::WindowClassName), kGuard);
    }
}

}  // namespace
}  // namespace tavrel::testing
