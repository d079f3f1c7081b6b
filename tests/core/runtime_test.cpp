// The runtime's own rules, over a toolkit that records what it is asked.
// The core's tests reach the runtime through the program; these pin what
// every backend shares and the core cannot see directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless_platform.h"
#include "platform/headless/headless_toolkit.h"
#include "platform/runtime/runtime.h"

namespace tavrel::testing {
namespace {

// The recording toolkit, made to read empty on an unknown control as the
// shipped toolkits do, and to note the calls these tests look at.
struct Spy : HeadlessToolkit {
    std::vector<std::string> calls;
    // Idle work is held here until a test calls run_idle, which lets the test look at the state
    // before and after the deferred releases.
    std::vector<std::function<void()>> idle;

    void unknown_control(ControlRef) override { calls.push_back("unknown"); }
    void create_window(Control& w, Control* owner, bool modal) override {
        // The owner is noted before the modality, so an owned modal dialog reads "create_window
        // dialog owned modal". A test that looks for a call has to use this exact order.
        calls.push_back("create_window " + w.name + (owner ? " owned" : "") + (modal ? " modal" : ""));
    }
    void set_timer(Control& t, int32_t period) override {
        calls.push_back("set_timer " + t.name + " " + std::to_string(period));
    }
    void move_resize_window(Control& w, bool moved, bool sized) override {
        // The two words are joined without a space: a pure resize is "move_resize sized", both at
        // once "move_resize movedsized".
        calls.push_back(std::string("move_resize ") + (moved ? "moved" : "") + (sized ? "sized" : ""));
    }
    void apply(Control& c, Prop prop) override { calls.push_back("apply " + c.name + " " + std::to_string(int(prop))); }
    void detach(Control& c) override { calls.push_back("detach " + c.name); }
    void release(Control& c) override { calls.push_back("release " + c.name); }
    void post_idle(std::function<void()> fn) override { idle.push_back(std::move(fn)); }
    void run_idle() {
        // The list is taken out before it is walked, so work posted by a running function waits
        // for the next run and does not change the vector under the loop. The clear gives the
        // moved-from vector a known empty state.
        auto work = std::move(idle);
        idle.clear();
        for (auto& fn : work) fn();
    }
    // Matches a whole entry, not a prefix, so the expected text must include the period or the
    // suffixes.
    bool has(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }
};

constexpr uint32_t kStrip = 1, kTimer = 2, kCombo = 3, kEdit = 4, kLabel = 5;

// The tests rely on these numbers: the window is 400 wide, the strip 300, the timer period is 50,
// and the combo box has two items, so 0 and 1 are its valid indices. The ids repeat in each form,
// so a control is told apart by its window and id together.
FormSpec test_form(FormId id, const char* name) {
    FormSpec f;
    f.id = id;
    f.name = name;
    f.width = 400;
    f.height = 300;
    f.border = true;
    ControlSpec strip;
    strip.id = kStrip;
    strip.name = "strip";
    strip.kind = Kind::TabStrip;
    strip.width = 300;
    strip.height = 200;
    ControlSpec timer;
    timer.id = kTimer;
    timer.name = "timer";
    timer.kind = Kind::Timer;
    timer.timer_period = 50;
    ControlSpec combo;
    combo.id = kCombo;
    combo.name = "combo";
    combo.kind = Kind::ComboBox;
    combo.items = {"a", "b"};
    ControlSpec edit;
    edit.id = kEdit;
    edit.name = "edit";
    edit.kind = Kind::EditBox;
    ControlSpec label;
    label.id = kLabel;
    label.name = "label";
    label.kind = Kind::Label;
    f.controls = {strip, timer, combo, edit, label};
    return f;
}

struct RuntimeRig {
    // The runtime owns the toolkit through its unique_ptr; this raw pointer is only for looking at
    // the record and is good as long as rt lives. It must be declared before rt, whose initializer
    // reads it.
    Spy* spy = new Spy;
    Runtime rt{std::unique_ptr<Toolkit>(spy)};
    std::vector<Event> events;
    std::function<void(const Event&)> on_event;
    ControlRef win;

    RuntimeRig() {
        // The event is recorded before the test's handler runs, so a handler that calls count
        // already sees the event it is handling. The sink holds this rig's address, so the rig
        // must stay where it was built.
        rt.set_event_sink([this](const Event& e) {
            events.push_back(e);
            if (on_event) on_event(e);
        });
        win = rt.load_window(test_form(FormId::Main, "main"), {}, false);
        // Whatever loading the window raised or asked of the toolkit is dropped, so each test
        // counts from zero.
        events.clear();
        spy->calls.clear();
    }
    ControlRef at(uint32_t id) const { return {win.window, id}; }
    int count(EventKind kind) const {
        int n = 0;
        for (const Event& e : events) n += e.kind == kind;
        return n;
    }
};

TEST(Runtime, AWriteOfWhatIsAlreadyThereIsNoChange) {
    RuntimeRig r;
    r.rt.set_int(r.at(kLabel), Prop::Left, 7);
    const uint64_t after_change = r.rt.change_count();
    EXPECT_GT(after_change, 0u);
    r.rt.set_int(r.at(kLabel), Prop::Left, 7);
    // The text "7" is turned into the number 7 before it is compared, so it counts as the value
    // already there. The caption starts empty and 400 is the width from test_form, so the next two
    // writes change nothing either.
    r.rt.set_text(r.at(kLabel), Prop::Left, "7");
    r.rt.set_text(r.at(kLabel), Prop::Caption, "");
    r.rt.set_int(r.win, Prop::Width, 400);
    EXPECT_EQ(r.rt.change_count(), after_change);
    // A window's unchanged size neither moves it nor raises anything.
    EXPECT_FALSE(r.spy->has("move_resize sized"));
    EXPECT_EQ(r.count(EventKind::SizeChanged), 0);
}

TEST(Runtime, WrittenValuesAreCoercedToTheKindOfTheProperty) {
    struct Case {
        Prop prop;
        PropValue written;
        PropValue read;
    };
    // Text written to a number property is read like a leading integer: spaces are skipped,
    // reading stops at the first character that does not fit, so "12px" gives 12 and " -3.9" gives
    // -3. Text with no number gives 0, and a number too large for 32 bits ends at the nearest
    // limit. A number written to a text property becomes its decimal digits.
    const Case cases[] = {
        {Prop::Left, std::string("12px"), 12},
        {Prop::Left, std::string(" -3.9"), -3},
        {Prop::Left, std::string("abc"), 0},
        {Prop::Left, std::string(""), 0},
        {Prop::Left, std::string("99999999999"), INT32_MAX},
        {Prop::Left, std::string("-99999999999"), INT32_MIN},
        {Prop::Caption, 42, std::string("42")},
        {Prop::Tag, -1, std::string("-1")},
    };
    for (const auto& c : cases) {
        RuntimeRig r;
        r.rt.set_property(r.at(kLabel), c.prop, c.written);
        EXPECT_EQ(r.rt.get_property(r.at(kLabel), c.prop), c.read) << int(c.prop);
    }
}

TEST(Runtime, ValuesOutsideWhatAPropertyTakesAreSetRight) {
    RuntimeRig r;
    r.rt.set_int(r.win, Prop::WindowState, 2);
    // The write of 1 is dropped and the earlier 2 stays. The combo box below behaves differently:
    // an index past its last item clears the selection to -1.
    r.rt.set_int(r.win, Prop::WindowState, 1);
    EXPECT_EQ(r.rt.get_int(r.win, Prop::WindowState), 2);
    r.rt.set_int(r.at(kCombo), Prop::SelectedItem, 1);
    EXPECT_EQ(r.rt.get_int(r.at(kCombo), Prop::SelectedItem), 1);
    r.rt.set_int(r.at(kCombo), Prop::SelectedItem, 2);
    EXPECT_EQ(r.rt.get_int(r.at(kCombo), Prop::SelectedItem), -1);
    r.rt.set_int(r.at(kStrip), Prop::HeaderReserve, -5);
    EXPECT_EQ(r.rt.get_int(r.at(kStrip), Prop::HeaderReserve), 0);
    // Read-only and foreign properties ignore writes.
    r.rt.set_int(r.at(kStrip), Prop::PageWidth, 5);
    // The strip is 300 wide and reports a page width of 296; the written 5 leaves no trace.
    EXPECT_EQ(r.rt.get_int(r.at(kStrip), Prop::PageWidth), 296);
    r.rt.set_text(r.win, Prop::Text, "x");
    EXPECT_EQ(r.rt.get_text(r.win, Prop::Text), "");
    // A label has no tabs, so the write is ignored, the read gives -1 for no selection, and no
    // TabSelected is raised.
    r.rt.set_int(r.at(kLabel), Prop::SelectedTab, 0);
    EXPECT_EQ(r.rt.get_int(r.at(kLabel), Prop::SelectedTab), -1);
    EXPECT_EQ(r.count(EventKind::TabSelected), 0);
}

TEST(Runtime, AControlThatDoesNotExistReadsEmptyAndIgnoresCalls) {
    RuntimeRig r;
    // The reference is only a window and an id, so it can still be used after the control it names
    // is gone.
    const ControlRef gone = r.at(kLabel);
    r.rt.destroy(gone);
    // Two ways of being missing are covered: a control destroyed in a window that still exists,
    // and a window number that was not handed out. Reads give an empty text or 0.
    EXPECT_NO_THROW({
        r.rt.set_text(gone, Prop::Caption, "x");
        EXPECT_EQ(r.rt.get_text(gone, Prop::Caption), "");
        EXPECT_EQ(r.rt.get_int(gone, Prop::Left), 0);
        r.rt.navigate(gone, "a");
        r.rt.add_tab({99, kStrip}, "x");
        EXPECT_EQ(r.rt.tab_count({99, kStrip}), 0);
    });
    EXPECT_TRUE(r.spy->has("unknown"));
    // The core tests' backend makes the same use loud.
    HeadlessPlatform ui;
    EXPECT_THROW(ui.set_text({5, 5}, Prop::Caption, "x"), std::out_of_range);
    EXPECT_THROW(ui.get_property({5, 5}, Prop::Caption), std::out_of_range);
}

TEST(Runtime, AWindowIsMadeWithItsOwnerAndModality) {
    RuntimeRig r;
    const ControlRef dialog = r.rt.load_window(test_form(FormId::Settings, "dialog"), r.win, true);
    const ControlRef strip = r.rt.load_window(test_form(FormId::Status, "strip"), r.win, false);
    EXPECT_TRUE(r.spy->has("create_window dialog owned modal"));
    EXPECT_TRUE(r.spy->has("create_window strip owned"));
    // The first window loaded is the start window, and loading others afterwards does not change
    // that.
    EXPECT_EQ(r.rt.start_window(), r.win);
    // Owned windows go with their owner, each raising Destroyed; controls
    // are released before windows, and only once no handler runs.
    r.events.clear();
    r.on_event = [&](const Event& e) {
        if (e.kind == EventKind::Destroyed && e.sender == r.win) {
            r.spy->run_idle();  // a handler runs: nothing may be released yet
        }
    };
    // Idle work run from inside the Destroyed handler must put the releases off and not lose them,
    // since the later run_idle, with no handler active, is what frees everything.
    r.rt.destroy(r.win);
    EXPECT_FALSE(r.rt.window_exists(r.win));
    EXPECT_FALSE(r.rt.window_exists(dialog));
    EXPECT_FALSE(r.rt.window_exists(strip));
    // One for the main window and one for each of its two owned windows; the controls on them
    // raise none. The owner's event comes first.
    EXPECT_EQ(r.count(EventKind::Destroyed), 3);
    EXPECT_EQ(r.events.front().sender, r.win);
    EXPECT_FALSE(r.spy->has("release main"));
    r.spy->run_idle();
    const auto first_window = std::find(r.spy->calls.begin(), r.spy->calls.end(), "release main");
    const auto a_control = std::find(r.spy->calls.begin(), r.spy->calls.end(), "release label");
    ASSERT_NE(first_window, r.spy->calls.end());
    // find gives the first match in call order, so this compares the earliest label release with
    // the main window's. Had no label been released, a_control would be the end iterator and the
    // check would fail too.
    EXPECT_LT(a_control, first_window);
}

TEST(Runtime, ADestroyedControlLeavesAtOnceAndIsFreedAfterTheHandlers) {
    RuntimeRig r;
    r.on_event = [&](const Event& e) {
        if (e.kind == EventKind::Clicked) {
            r.rt.destroy(r.at(kLabel));
            EXPECT_TRUE(r.spy->has("detach label"));
            r.rt.process_events();  // no release while a handler runs
        }
    };
    r.spy->calls.clear();
    r.rt.raise(*r.rt.find(r.at(kEdit)), EventKind::Clicked);
    // The lookup gives null as soon as destroy has run, although the toolkit's release is still
    // waiting in the idle list.
    EXPECT_FALSE(r.rt.find(r.at(kLabel)));
    EXPECT_FALSE(r.spy->has("release label"));
    r.spy->run_idle();
    EXPECT_TRUE(r.spy->has("release label"));
}

// TabSelected follows the tab, not the number. With t1 of t0, t1, t2 selected and removed, t2
// slides to index 1: the number stays 1 but another tab is shown, so the event is raised. With t2
// selected and t0 removed, the number drops from 2 to 1 for the same tab, so it is not. Removing
// the last header gives -1 without an event.
TEST(Runtime, SelectionAfterAHeaderIsRemoved) {
    struct Case {
        int tabs, selected, removed;
        int now_selected;
        bool raised;
    };
    const Case cases[] = {
        {3, 1, 1, 1, true},    // the header now at its place
        {3, 2, 2, 1, true},    // the new last one
        {3, 2, 0, 1, false},   // before the selection: the same tab stays selected
        {3, 0, 2, 0, false},   // after it: nothing moves
        {1, 0, 0, -1, false},  // none left
        {3, 1, 5, 1, false},   // no such header
    };
    for (const auto& c : cases) {
        RuntimeRig r;
        for (int i = 0; i < c.tabs; ++i) r.rt.add_tab(r.at(kStrip), "t" + std::to_string(i));
        r.rt.set_int(r.at(kStrip), Prop::SelectedTab, c.selected);
        // The selection made while setting up may have raised TabSelected itself, so the record is
        // emptied before the removal.
        r.events.clear();
        r.rt.remove_tab(r.at(kStrip), c.removed);
        EXPECT_EQ(r.rt.get_int(r.at(kStrip), Prop::SelectedTab), c.now_selected) << c.removed;
        EXPECT_EQ(r.count(EventKind::TabSelected), c.raised ? 1 : 0) << c.removed;
        if (c.raised) {
            EXPECT_EQ(r.events.back().a, c.now_selected);
        }
    }
}

TEST(Runtime, ATimerWhoseTickChangesNothingSleepsUntilTheNextChange) {
    RuntimeRig r;
    Control& timer = *r.rt.find(r.at(kTimer));
    // The runtime compares its changes before and after the tick. With none, it parks the timer by
    // giving the toolkit period 0, while the property keeps reading 50.
    r.rt.timer_fired(timer);  // nothing changed
    EXPECT_TRUE(r.spy->has("set_timer timer 0"));
    EXPECT_EQ(r.rt.get_int(r.at(kTimer), Prop::TimerPeriod), 50);  // the program still sees it run
    r.spy->calls.clear();
    r.rt.set_int(r.at(kLabel), Prop::Left, 9);
    // Waking the parked timer is the first thing the change causes, ahead of any other toolkit
    // call, and it uses the period the program had set.
    EXPECT_EQ(r.spy->calls.front(), "set_timer timer 50");
    // A tick whose handler changes something keeps it running.
    r.spy->calls.clear();
    r.on_event = [&](const Event& e) {
        // Adding one to the current value makes each tick a real change; writing a fixed value
        // would be no change once it was there, and the timer would be parked.
        if (e.kind == EventKind::TimerTick) r.rt.set_int(r.at(kLabel), Prop::Left, r.rt.get_int(r.at(kLabel), Prop::Left) + 1);
    };
    r.rt.timer_fired(timer);
    EXPECT_FALSE(r.spy->has("set_timer timer 0"));
    // One that stops its own timer is not parked on top.
    r.on_event = [&](const Event& e) {
        if (e.kind == EventKind::TimerTick) r.rt.set_int(r.at(kTimer), Prop::TimerPeriod, 0);
    };
    r.spy->calls.clear();
    r.rt.timer_fired(timer);
    r.rt.set_int(r.at(kLabel), Prop::Left, 100);
    std::vector<std::string> timer_calls;
    for (const auto& call : r.spy->calls)
        if (call.rfind("set_timer", 0) == 0) timer_calls.push_back(call);
    // The single entry comes from the handler's own write of 0. A second zero would mean the timer
    // was also parked, and a 50 would mean that the later write of Left had woken a timer the
    // program had stopped.
    EXPECT_EQ(timer_calls, std::vector<std::string>{"set_timer timer 0"});
}

TEST(Runtime, AReportDuringItsOwnHandlerWaitsForItToReturn) {
    RuntimeRig r;
    Control& w = *r.rt.find(r.win);
    // Depth goes up on entry and down on return, so a handler entered again before it had returned
    // would leave deepest at 2.
    int depth = 0, deepest = 0;
    r.on_event = [&](const Event& e) {
        if (e.kind != EventKind::SizeChanged) return;
        deepest = std::max(deepest, ++depth);
        // The system reports the next step of a drag while the handler runs.
        if (r.count(EventKind::SizeChanged) == 1) r.rt.report_window_geometry(w, 0, 0, 500, 350);
        --depth;
    };
    // The write to 450 raises the first event, whose handler reports 500 by 350. That report is
    // held until the handler returns and then raises the second event, all before set_int comes
    // back, so the width reads 500 afterwards.
    r.rt.set_int(r.win, Prop::Width, 450);  // the program's write raises before it returns
    EXPECT_EQ(r.count(EventKind::SizeChanged), 2);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(r.rt.get_int(r.win, Prop::Width), 500);
    // A report that repeats the record raises nothing.
    r.rt.report_window_geometry(w, 0, 0, 500, 350);
    EXPECT_EQ(r.count(EventKind::SizeChanged), 2);
    // The reports give position 0, 0, which the window already had, so only the size counted as
    // changed.
    EXPECT_EQ(r.count(EventKind::PositionChanged), 0);
}

TEST(Runtime, EventsCarryTheirSenderAndAFaultGoesToTheHook) {
    RuntimeRig r;
    std::vector<std::string> errors;
    r.rt.set_runtime_error_hook([&](const std::string& what) { errors.push_back(what); });
    std::vector<ControlRef> senders;
    r.on_event = [&](const Event& e) {
        // The sender is read inside each handler, so the event raised from within the click must
        // name the label and not the edit box that started it.
        senders.push_back(r.rt.event_sender());
        if (e.kind == EventKind::Clicked) r.rt.raise(*r.rt.find(r.at(kLabel)), EventKind::GotFocus);
        if (e.kind == EventKind::GotFocus) throw std::runtime_error("broken");
    };
    r.rt.raise(*r.rt.find(r.at(kEdit)), EventKind::Clicked);
    EXPECT_EQ(senders, (std::vector<ControlRef>{r.at(kEdit), r.at(kLabel)}));
    // The exception stays inside the runtime and reaches the hook once, with its own text. With
    // the events over, event_sender is back to an empty reference.
    EXPECT_EQ(errors, std::vector<std::string>{"broken"});
    EXPECT_EQ(r.rt.event_sender(), ControlRef{});
}

TEST(Runtime, ShortcutKeysAndTheSystemsRequestToEnd) {
    RuntimeRig r;
    Control& w = *r.rt.find(r.win);
    r.rt.set_shortcut_keys({{84, 1}});
    EXPECT_TRUE(r.rt.take_shortcut(w, 84, 1));
    // Key and modifiers must both match: 84 with modifiers 0 is not taken and raises nothing, so
    // the count below stays at one.
    EXPECT_FALSE(r.rt.take_shortcut(w, 84, 0));
    ASSERT_EQ(r.count(EventKind::ShortcutKey), 1);
    EXPECT_EQ(r.events.back().a, 84);
    // The request stands whatever the program does with EndRequested.
    r.rt.request_end();
    EXPECT_EQ(r.count(EventKind::EndRequested), 1);
    // The handler here does nothing with EndRequested, and the start window is destroyed all the
    // same.
    EXPECT_FALSE(r.rt.window_exists(r.win));
    r.rt.run_message_loop();  // returns at once: the start window is gone
}

TEST(Runtime, AnEndRequestedBeforeTheStartWindowEndsTheLoopAtOnce) {
    // This runtime has no event sink, so ending must also work when nobody listens.
    Runtime rt(std::make_unique<Spy>());
    // The request is remembered with no window to end yet. The start window can still be loaded
    // and exists until the message loop begins, which destroys it and returns.
    rt.request_end();
    const ControlRef win = rt.load_window(test_form(FormId::Main, "main"), {}, false);
    EXPECT_TRUE(rt.window_exists(win));
    rt.run_message_loop();
    EXPECT_FALSE(rt.window_exists(win));
    // The desktop's close on another window simply closes it.
    RuntimeRig q;
    const ControlRef other = q.rt.load_window(test_form(FormId::Settings, "dialog"), q.win, false);
    q.rt.report_close_command(*q.rt.find(other));
    EXPECT_FALSE(q.rt.window_exists(other));
    // On the start window the close command only raises CloseRequested and leaves the decision to
    // the program. The count of one shows that the other window was closed without that event.
    q.rt.report_close_command(*q.rt.find(q.win));
    EXPECT_TRUE(q.rt.window_exists(q.win));
    EXPECT_EQ(q.count(EventKind::CloseRequested), 1);
}

}  // namespace
}  // namespace tavrel::testing
