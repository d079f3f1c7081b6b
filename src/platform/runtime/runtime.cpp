/*
 * Keeps the program's windows and controls as records and stands between the program, which names
 * them by ControlRef, and a Toolkit, which puts them on screen. Property writes go into a record
 * and on to the toolkit; the toolkit's reports update the record and leave as events through raise
 * and deliver to a single sink. A handler may call back in and destroy things, so refs are looked
 * up again after an event, and a removed record is released only when no event is running. Changes
 * are counted in note_change, which also wakes timers that were put to sleep. The message loop
 * needs a start window, which load_window makes, and ends when that window is gone.
 */
#include "platform/runtime/runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string_view>

#include "platform/common/number_text.h"
#include "platform/common/trace_names.h"

namespace tavrel {

namespace {

// Nested process_events calls deeper than this return at once: each level
// runs arbitrary handlers, and a handler that calls process_events from an
// event that process_events itself dispatched would otherwise recurse
// without bound.
constexpr int kMaxProcessNesting = 4;
// One process_events call never runs longer than this, nor more events:
// timers and the web engine keep the queue busy, and the caller is waiting
// in the middle of its own work.
constexpr double kProcessTimeBudget = 0.2;  // seconds
constexpr int kProcessEventBudget = 1000;

// Clones get ids far above any form control's.
constexpr uint32_t kFirstCloneId = 1000;

// The window number fills the upper half and the control number the lower, so window 2, control 5
// gives 0x0000000200000005. The widening has to come before the shift, since shifting a 32-bit
// value by 32 is undefined. In the ordered map a window's own record, control 0, comes just before
// its controls.
uint64_t key_of(ControlRef r) { return (uint64_t(r.window) << 32) | r.control; }

int32_t as_int(const PropValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    // "12px" is 12, "abc" is 0: the number a text starts with.
    return to_int32(text_to_number(std::get<std::string>(v)));
}

// A number becomes its decimal text, so -1 reads "-1". set_property relies on this to trace values
// of either type.
std::string as_text(const PropValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::to_string(std::get<int32_t>(v));
}

// Decides both the type of an empty answer and how set_property compares old and new values. A
// text property left out of this list would be compared as numbers: "abc" and "abd" are both 0, so
// the write would pass for no change and parked timers would sleep through it.
bool is_text_prop(Prop p) {
    switch (p) {
        case Prop::Tag: case Prop::Caption: case Prop::Text: case Prop::WindowClassName:
        case Prop::LocationAddress: case Prop::LocationTitle: case Prop::Picture:
        case Prop::AccessibleName: case Prop::AccessibleHint:
            return true;
        default:
            return false;
    }
}

PropValue empty_value(Prop p) { return is_text_prop(p) ? PropValue{std::string()} : PropValue{0}; }

}  // namespace

// Everything the runtime remembers between calls. The toolkit, the sink and the hooks are owned
// here as well, so they live as long as the Runtime.
struct Runtime::State {
    std::unique_ptr<Toolkit> toolkit;
    // Each record has its own heap allocation, so references and pointers to a Control stay good
    // while the map grows, and also when retire moves the record from here to the retired list.
    std::map<uint64_t, std::unique_ptr<Control>> records;  // key: window << 32 | control
    std::vector<std::unique_ptr<Control>> retired;         // detached, released when no event runs
    // True while an idle callback is outstanding, so a burst of retired records posts one callback
    // instead of one for each.
    bool flush_posted = false;

    EventSink sink;
    // One entry for each deliver in progress, the innermost last, because handlers can cause
    // further events before they return.
    std::vector<ControlRef> senders;
    int deliver_depth = 0;
    int process_depth = 0;
    // Compared before and after a timer's tick to learn whether its handler did anything. The
    // value itself has no meaning beyond being different.
    uint64_t changes = 0;
    // Timers whose toolkit timer is stopped while their timer_period stands. An entry may be out
    // of date; the record's timer_parked flag decides whether it still counts.
    std::vector<ControlRef> parked_timers;

    uint32_t next_window = 1;
    // One counter serves all windows, so two clones do not share a control number even in
    // different windows.
    uint32_t next_clone = kFirstCloneId;
    // The first window loaded without an owner. It keeps its value after that window is destroyed,
    // so a later window does not take over the role; start_window_gone tells the two situations
    // apart.
    ControlRef start_window;
    bool start_window_gone = false;
    bool end_requested = false;

    // Pairs of key and modifiers, as take_shortcut compares them.
    std::vector<std::pair<int32_t, int32_t>> shortcut_keys;
    std::vector<std::pair<int32_t, int32_t>> page_first_keys;
    std::function<void()> exit_routine;
    std::function<void(const std::string&)> error_hook;
    std::optional<int32_t> exit_code;
};

// --- construction -------------------------------------------------------------------

Runtime::Runtime(std::unique_ptr<Toolkit> toolkit) : s_(std::make_unique<State>()) {
    // The toolkit is stored before attach is called, so a call back into the runtime during attach
    // already finds it.
    s_->toolkit = std::move(toolkit);
    s_->toolkit->attach(*this);
}

Runtime::~Runtime() {
    // The program that received the events is gone by now.
    s_->sink = nullptr;
    // The hooks go before the windows do: tearing windows down still raises Destroyed, and neither
    // that nor an error on the way may reach code that is no longer there.
    s_->exit_routine = nullptr;
    s_->error_hook = nullptr;
    std::vector<ControlRef> windows;
    for (auto& [k, c] : s_->records)
        if (c->is_window) windows.push_back(c->ref);
    // The refs were collected first because destroy_window erases from the map being walked. Each
    // is looked up again, since an owned window may already have gone together with its owner.
    for (ControlRef w : windows)
        if (Control* c = find(w)) destroy_window(*c);
    // flush_retired refuses to work while either depth is above zero, and no later chance to
    // release the records will come.
    s_->deliver_depth = s_->process_depth = 0;
    flush_retired();
}

Toolkit& Runtime::toolkit() { return *s_->toolkit; }

// The variable is read once, at the first call; changing it later has no effect. Unset, empty or
// starting with 0 means off, so "1" and "yes" turn tracing on while "0" and "01" do not.
bool Runtime::tracing() {
    static const bool on = [] {
        const char* v = std::getenv("TAVREL_TRACE");
        return v && v[0] && v[0] != '0';
    }();
    return on;
}

// --- records --------------------------------------------------------------------------

Control* Runtime::find(ControlRef ref) {
    auto it = s_->records.find(key_of(ref));
    return it == s_->records.end() ? nullptr : it->second.get();
}

Control* Runtime::window_of(const Control& c) { return find(c.ref.window_ref()); }

// A snapshot, so the caller may add or retire records while walking it. The pointers stay usable
// until flush_retired releases what was retired meanwhile.
std::vector<Control*> Runtime::records() {
    std::vector<Control*> out;
    out.reserve(s_->records.size());
    for (auto& [k, c] : s_->records) out.push_back(c.get());
    return out;
}

ControlRef Runtime::start_window() const { return s_->start_window; }

std::optional<int32_t> Runtime::exit_code() const { return s_->exit_code; }

// For refs that the program is expected to have right: a miss is passed to the toolkit as well as
// returned as null. Where a vanished control is normal, as in destroy or after an event, find is
// used instead.
Control* Runtime::known(ControlRef ref) {
    Control* c = find(ref);
    if (!c) s_->toolkit->unknown_control(ref);
    return c;
}

Control& Runtime::add_record(std::unique_ptr<Control> c) {
    // The reference is taken before the pointer is moved away and stays valid, as the Control
    // itself does not move. The ref must be a new one: storing over an existing key would delete
    // the old record on the spot, without detach or release.
    Control& r = *c;
    s_->records[key_of(r.ref)] = std::move(c);
    return r;
}

void Runtime::retire(Control& c) {
    auto it = s_->records.find(key_of(c.ref));
    if (it == s_->records.end()) return;
    // The record is taken out of the map before the entry is erased, or the erase would delete it
    // while callers up the stack still hold references. From here on find returns null for this
    // ref, even during detach, and retiring it a second time does nothing.
    std::unique_ptr<Control> rec = std::move(it->second);
    s_->records.erase(it);
    s_->toolkit->detach(*rec);
    s_->retired.push_back(std::move(rec));
    schedule_flush();
}

void Runtime::schedule_flush() {
    // A record retired inside a handler posts nothing yet; deliver and process_events call this
    // again after lowering their depth, and the outermost of them gets through.
    if (s_->deliver_depth > 0 || s_->process_depth > 0 || s_->retired.empty() || s_->flush_posted) return;
    s_->flush_posted = true;
    s_->toolkit->post_idle([this] {
        // Cleared before the flush, not after. If the callback runs inside process_events,
        // flush_retired returns with the list untouched, and the flag must be free so that
        // process_events can post a new callback when it ends.
        s_->flush_posted = false;
        flush_retired();
    });
}

void Runtime::flush_retired() {
    // A handler further up the stack may still use a record.
    if (s_->deliver_depth > 0 || s_->process_depth > 0) return;
    // The list is moved to a local one first, so a record retired while others are being released
    // lands in the emptied member and does not disturb the loops below. The local list deletes the
    // records when it goes out of scope, after both loops.
    auto list = std::move(s_->retired);
    s_->retired.clear();
    // Controls before their windows: a web view takes its own widget apart.
    for (auto& c : list)
        if (!c->is_window) s_->toolkit->release(*c);
    for (auto& c : list)
        if (c->is_window) s_->toolkit->release(*c);
}

// --- events ---------------------------------------------------------------------------

void Runtime::set_event_sink(EventSink sink) { s_->sink = std::move(sink); }

// Names the control of the innermost event being delivered, or an empty ref outside of events.
// After a nested event returns, the outer sender is the answer again.
ControlRef Runtime::event_sender() { return s_->senders.empty() ? ControlRef{} : s_->senders.back(); }

void Runtime::raise(Control& c, EventKind kind, int32_t a, int32_t b, int32_t cc, const std::string& text,
                    uint64_t request) {
    // The event carries copies, so it stays usable if the handler destroys the control. Sender and
    // handler differ for clones: the first clone made from control 7 of window 2 sends as 2:1000
    // but with handler 7, so the template's handler serves both.
    Event e;
    e.kind = kind;
    e.form = c.form;
    e.sender = c.ref;
    e.handler = c.handler;
    e.a = a;
    e.b = b;
    e.c = cc;
    e.text = text;
    e.request = request;
    deliver(e);
}

// Takes a ref instead of a record because the view may be gone by the time its event arrives; such
// an event is dropped. The form, sender and handler in the given event are overwritten from the
// record.
void Runtime::raise_from_view(ControlRef view, Event e) {
    Control* v = find(view);
    if (!v) return;
    e.form = v->form;
    e.sender = v->ref;
    e.handler = v->handler;
    deliver(e);
}

void Runtime::deliver(const Event& e) {
    // A timer's tick is no news by itself; whatever its handler changes is.
    if (e.kind != EventKind::TimerTick) note_change();
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f event %s form %u handler %u sender %u:%u a=%d b=%d c=%d %s\n",
                     s_->toolkit->now_seconds(), event_kind_name(e.kind), unsigned(e.form), e.handler,
                     e.sender.window, e.sender.control, e.a, e.b, e.c, e.text.c_str());
    // Without a sink the event has still counted as a change and been traced, but nothing further
    // happens.
    if (!s_->sink) return;
    EventSink sink = s_->sink;  // the handler may replace the sink
    s_->senders.push_back(e.sender);
    ++s_->deliver_depth;
    // Exceptions stop here so that the depth and the sender are always taken back below. A depth
    // left above zero would keep retired records from ever being released. The error hook runs
    // before the sender is popped, so event_sender still names the control whose handler failed.
    try {
        sink(e);
    } catch (const std::exception& ex) {
        report_runtime_error(ex.what());
    } catch (...) {
        report_runtime_error("unknown exception in an event handler");
    }
    --s_->deliver_depth;
    s_->senders.pop_back();
    schedule_flush();
}

// Every runtime call that may alter what the program can see goes through here. Besides counting,
// it sets each parked timer going again with its full period, not with what was left of it.
void Runtime::note_change() {
    ++s_->changes;
    if (s_->parked_timers.empty()) return;
    std::vector<ControlRef> parked;
    // The list is emptied before the toolkit is called, so timers can be parked anew without
    // touching the list being walked. A ref that occurs twice is started once, as the first pass
    // clears timer_parked.
    parked.swap(s_->parked_timers);
    for (ControlRef ref : parked) {
        Control* c = find(ref);
        if (!c || !c->timer_parked) continue;  // gone, or set again meanwhile
        c->timer_parked = false;
        if (c->timer_period > 0) s_->toolkit->set_timer(*c, c->timer_period);
    }
}

uint64_t Runtime::change_count() const { return s_->changes; }

// A tick after which nothing changed would do the same again at the next
// tick, and the next, as long as nothing changes: the program's timers act on
// what they read from the runtime (the progress timer hides or redraws its
// label), and everything that can change that comes through the runtime. So
// such a timer sleeps until the next change instead of waking the process a
// hundred times a second to repeat itself; measured on this program, the
// wake-ups alone kept 1.5 % of a core busy on an idle page. Its period and
// its place in the program's eyes stay as they were.
void Runtime::timer_fired(Control& timer) {
    // The ref is copied because the handler may destroy the timer. Example with period 10: if the
    // count is 41 before and after the tick, the toolkit timer stops while timer_period stays 10,
    // and the next note_change starts it again with 10. If the count has become 42, the timer
    // simply runs on.
    const ControlRef ref = timer.ref;
    const uint64_t before = s_->changes;
    const int32_t period = timer.timer_period;
    raise(timer, EventKind::TimerTick);
    Control* c = find(ref);
    // Stopped, restarted or destroyed by its handler: nothing to park.
    if (!c || c != &timer || c->timer_period != period || c->timer_parked || period <= 0) return;
    if (s_->changes != before) return;
    c->timer_parked = true;
    s_->parked_timers.push_back(ref);
    // This calls the toolkit directly. Runtime::set_timer would write 0 into timer_period, and the
    // program would read the timer as stopped and note_change would not start it again.
    s_->toolkit->set_timer(*c, 0);
}

// Clearing the flag makes an old entry in parked_timers void, so note_change does not start a
// timer twice or revive one that has been set to 0.
void Runtime::set_timer(Control& c, int32_t period) {
    c.timer_period = period;
    c.timer_parked = false;
    s_->toolkit->set_timer(c, period);
}

// --- windows --------------------------------------------------------------------------

ControlRef Runtime::load_window(const FormSpec& form, ControlRef parent, bool modal) {
    note_change();
    Toolkit& tk = *s_->toolkit;
    // Window number 0 means no parent. A ref to a control counts as a ref to its window, and a
    // parent that no longer exists leaves the new window without an owner.
    Control* owner = parent.window ? find(parent.window_ref()) : nullptr;
    auto rec = tk.make_record();
    // Control number 0 stands for the window itself. Window numbers start at 1, which keeps an
    // empty ref from naming a real window.
    rec->ref = {s_->next_window++, 0};
    rec->form = form.id;
    rec->is_window = true;
    rec->name = form.name ? form.name : "";
    rec->left = form.left;
    rec->top = form.top;
    rec->width = form.width;
    rec->height = form.height;
    rec->visible = form.visible;
    rec->caption = form.caption ? form.caption : "";
    rec->back_colour = form.back_colour;
    rec->border = form.border;
    if (owner) rec->parent = owner->ref;
    const ControlRef ref = rec->ref;
    Control& w = add_record(std::move(rec));
    // The record is in the map before the toolkit creates anything, so a lookup by ref already
    // works during creation. The window comes before its controls for the same reason.
    tk.create_window(w, owner, modal);
    if (!s_->start_window.window && !owner) s_->start_window = ref;

    std::vector<Control*> built;
    built.reserve(form.controls.size());
    for (const ControlSpec& declared : form.controls) {
        auto c = tk.make_record();
        c->ref = {ref.window, declared.id};
        c->form = form.id;
        c->handler = declared.id;
        c->kind = declared.kind;
        c->name = declared.name ? declared.name : "";
        c->left = declared.left;
        c->top = declared.top;
        c->width = declared.width;
        c->height = declared.height;
        c->visible = declared.visible;
        c->enabled = declared.enabled;
        c->caption = declared.text ? declared.text : "";
        // Text begins as a copy of the caption; afterwards the two are written separately and may
        // differ.
        c->text = c->caption;
        c->text_colour = declared.text_colour;
        c->back_colour = declared.back_colour;
        c->font = declared.font;
        c->picture = declared.picture ? declared.picture : "";
        c->border = declared.border;
        c->holder = declared.parent;
        c->accessible_name = declared.accessible_name ? declared.accessible_name : "";
        c->live = declared.live;
        for (const char* item : declared.items) {
            if (declared.kind == Kind::TabStrip) c->tabs.push_back({item, {}});
            else c->items.emplace_back(item);
        }
        // The first tab of a declared strip is selected by plain assignment, without TabSelected.
        // Only tabs added later through add_tab go through the event.
        if (declared.kind == Kind::TabStrip) c->selected_tab = c->tabs.empty() ? -1 : 0;
        Control& added = add_record(std::move(c));
        tk.create_control(added);
        built.push_back(&added);
    }
    // Placing gets the whole list once all controls exist, so a control may name a holder that the
    // form declares after it.
    tk.place_controls(w, built);
    // built has one entry for each declared control in the same order, so one index serves both.
    // Timers start only now, after all controls have been created and placed.
    for (size_t i = 0; i < built.size(); ++i)
        if (built[i]->kind == Kind::Timer && form.controls[i].timer_period != 0)
            set_timer(*built[i], form.controls[i].timer_period);

    // From this call on, w may belong to a window that the handler has destroyed. The code below
    // therefore goes by ref, which is returned even if the window did not survive its own
    // creation.
    raise(w, EventKind::Created);

    // The created handling may have changed anything, the window's own visibility included.
    if (Control* again = find(ref); again && again->visible && !again->dying) tk.show_window(*again);
    return ref;
}

bool Runtime::window_exists(ControlRef window) {
    Control* w = find(window.window_ref());
    return w && w->is_window;
}

void Runtime::destroy(ControlRef ref) {
    // Counts as a change even if the ref names nothing. Destroying something already gone is
    // accepted silently, which is why find is used here and not known.
    note_change();
    Control* c = find(ref);
    if (!c) return;
    if (c->is_window) destroy_window(*c);
    else retire(*c);
}

void Runtime::destroy_window(Control& w) {
    // Set before the event goes out, so a handler that destroys the same window again returns here
    // instead of raising Destroyed without end. The record is still in the map during the event,
    // and the handler can read its properties.
    if (w.dying) return;
    w.dying = true;
    const ControlRef ref = w.ref;
    raise(w, EventKind::Destroyed);
    // Owned windows go with their owner.
    std::vector<ControlRef> owned;
    // Refs are collected, not pointers, because destroying one owned window runs handlers that may
    // take another one with it. Each owned window goes through this same method, so windows owned
    // by it follow in turn.
    for (auto& [k, c] : s_->records)
        if (c->is_window && c->parent == ref) owned.push_back(c->ref);
    for (ControlRef o : owned)
        if (Control* c = find(o)) destroy_window(*c);
    // Collected first because retire erases from the map. Plain pointers are enough here, as
    // retiring a record keeps the object alive in the retired list.
    std::vector<Control*> doomed;
    for (auto& [k, c] : s_->records)
        if (c->ref.window == ref.window && !c->is_window) doomed.push_back(c.get());
    for (Control* c : doomed) retire(*c);
    if (Control* again = find(ref)) retire(*again);
    // Ends the loop in run_message_loop. It is set after the record has left the map, so find on
    // the start window already fails once this is true.
    if (ref == s_->start_window) s_->start_window_gone = true;
}

void Runtime::raise_geometry_event(Control& w, EventKind kind, bool reported) {
    // Size and position are counted apart, so a position report is not held back by a running size
    // handler. If reports of widths 310 and 320 arrive while the handler for 300 is running, both
    // only set the waiting flag; one more event follows, and its handler finds 320 in the record.
    const bool size = kind == EventKind::SizeChanged;
    int& depth = size ? w.size_event_depth : w.place_event_depth;
    bool& waiting = size ? w.size_event_waiting : w.place_event_waiting;
    // A drag reports its next step while the handler of the last one lets
    // waiting events run; the handler would drop it as its own echo, and
    // the window would keep the layout of a step before the last. The
    // report waits instead and is raised once the handler has returned.
    // The program's own writes raise theirs at once, nested, as it expects.
    if (reported && depth > 0) {
        waiting = true;
        return;
    }
    ++depth;
    raise(w, kind);
    --depth;  // the record outlives the event even if the window was destroyed
    // Only the outermost call reaches depth 0 and serves the flag; a nested event from the
    // program's own write leaves it for that call. The depth is raised again for the repeated
    // event, so a report arriving during it waits too and gets another round.
    while (depth == 0 && waiting) {
        waiting = false;
        if (w.dying || !find(w.ref)) break;
        ++depth;
        raise(w, kind);
        --depth;
    }
}

void Runtime::report_window_geometry(Control& window, int32_t left, int32_t top, int32_t width, int32_t height) {
    note_change();
    // Both comparisons need the old rectangle, so they come before the fields are written. The
    // fields are written before any event, so the handler reads the new rectangle whole, width and
    // height included, even in PositionChanged.
    const bool moved = left != window.left || top != window.top;
    const bool sized = width != window.width || height != window.height;
    window.left = left;
    window.top = top;
    window.width = width;
    window.height = height;
    const ControlRef ref = window.ref;
    if (moved) raise_geometry_event(window, EventKind::PositionChanged, true);
    // The position handler may have destroyed the window, hence the second lookup.
    if (Control* again = find(ref); again && sized) raise_geometry_event(*again, EventKind::SizeChanged, true);
}

void Runtime::report_window_state(Control& window, int32_t state) {
    if (window.window_state == state) return;
    note_change();
    // The new state is recorded without an event; the program sees it when it next reads the
    // property.
    window.window_state = state;
}

void Runtime::report_first_activation(Control& window) {
    if (window.activated) return;
    // Set before the event, so an activation reported while the handler runs does not raise it a
    // second time.
    window.activated = true;
    raise(window, EventKind::FirstActivated);
}

void Runtime::report_close_command(Control& window) {
    // The main window's close from the desktop is the exit by another way:
    // its pages may still want to ask. Other windows simply go.
    if (window.ref == s_->start_window && s_->sink && !window.dying) {
        raise(window, EventKind::CloseRequested);
        return;
    }
    // Reached by the start window only when there is no sink to answer the request, or when it is
    // dying already and destroy_window returns at once.
    destroy_window(window);
}

// --- controls -------------------------------------------------------------------------

ControlRef Runtime::clone_control(ControlRef templ) {
    note_change();
    Control* t = known(templ);
    if (!t || t->is_window) {
        report_runtime_error("clone_control: no such control");
        return {};
    }
    auto rec = s_->toolkit->make_record();
    Control& c = *rec;
    // The clone lives in the template's window under a number from the shared counter, and it gets
    // the template's handler below, so its events arrive where the template's do. The tag is not
    // copied.
    c.ref = {templ.window, s_->next_clone++};
    c.form = t->form;
    c.handler = t->handler;
    c.kind = t->kind;
    c.name = t->name;
    c.left = t->left;
    c.top = t->top;
    c.width = t->width;
    c.height = t->height;
    // A clone starts hidden whatever the template shows, which lets the program move it into place
    // before making it visible.
    c.visible = false;
    // The switch to fullscreen masks only the controls that exist at that moment. A clone made
    // later has to be masked here, or it would appear over the page as soon as the program shows
    // it.
    if (Control* w = find(templ.window_ref()); w && w->fullscreen && c.kind != Kind::WebView) c.masked = true;
    c.enabled = t->enabled;
    c.caption = t->caption;
    c.text = t->text;
    c.text_colour = t->text_colour;
    c.back_colour = t->back_colour;
    c.pen_colour = t->pen_colour;
    c.font = t->font;
    c.picture = t->picture;
    c.border = t->border;
    c.holder = t->holder;
    c.items = t->items;
    c.selected_item = t->selected_item;
    c.tabs = t->tabs;
    c.selected_tab = t->selected_tab;
    c.header_side = t->header_side;
    c.header_reserve = t->header_reserve;
    c.secure_mark = t->secure_mark;
    c.accessible_name = t->accessible_name;
    c.accessible_hint = t->accessible_hint;
    c.live = t->live;
    // Read while the template is known to exist. After the toolkit has been called, the template
    // is looked up again by ref rather than through t.
    const int32_t period = t->timer_period;
    Control& added = add_record(std::move(rec));
    s_->toolkit->create_control(added);
    if (Control* again = find(templ)) s_->toolkit->place_clone(added, *again);
    if (added.kind == Kind::Timer && period != 0) set_timer(added, period);
    return added.ref;
}

PropValue Runtime::get_property(ControlRef ref, Prop prop) {
    Control* c = known(ref);
    if (!c) return empty_value(prop);
    PropValue live;
    // A value the toolkit can read directly wins over the record, for windows as well as controls;
    // the record answers for the rest.
    if (s_->toolkit->read_live(*c, prop, live)) return live;
    // A window has its rectangle, looks, tag, caption, state and class; a
    // control's own properties read empty on it.
    const bool window_prop = prop <= Prop::Caption || prop == Prop::WindowState || prop == Prop::WindowClassName ||
                             prop == Prop::Fullscreen;
    // The first test above depends on the order in which Prop is declared: everything up to
    // Caption counts as a window property. A value inserted before Caption would be let through
    // for windows as well.
    if (c->is_window && !window_prop) return empty_value(prop);
    switch (prop) {
        case Prop::Left: return c->left;
        case Prop::Top: return c->top;
        case Prop::Width: return c->width;
        case Prop::Height: return c->height;
        // The flag is what the program wrote. A control masked by fullscreen still reads 1 from
        // the record, so the program does not mistake the masking for its own doing.
        case Prop::Visible: return c->visible ? 1 : 0;
        case Prop::Enabled: return c->enabled ? 1 : 0;
        case Prop::Tag: return c->tag;
        case Prop::Caption: return c->caption;
        case Prop::Text: return c->text;
        case Prop::TextColour: return c->text_colour;
        case Prop::PenColour: return c->pen_colour;
        case Prop::TimerPeriod: return c->timer_period;
        // -1 means no selection, and also answers for anything that is not a combo box.
        case Prop::SelectedItem: return c->kind == Kind::ComboBox ? c->selected_item : -1;
        case Prop::HeaderSide: return c->header_side;
        case Prop::SelectedTab: return c->selected_tab;
        case Prop::HeaderScroll: return c->kind == Kind::TabStrip ? c->first_header : 0;
        case Prop::HeaderReserve: return c->header_reserve;
        case Prop::SecureMark: return c->secure_mark;
        case Prop::Picture: return c->kind == Kind::PictureButton ? c->picture : std::string();
        case Prop::AccessibleName: return c->accessible_name;
        case Prop::AccessibleHint: return c->accessible_hint;
        case Prop::WindowState: return c->is_window ? c->window_state : 0;
        case Prop::WindowClassName: return c->is_window ? c->class_name : std::string();
        case Prop::Fullscreen: return c->is_window && c->fullscreen ? 1 : 0;
        case Prop::LocationAddress: return c->engine ? c->engine->location_address() : std::string();
        case Prop::LocationTitle: return c->engine ? c->engine->location_title() : std::string();
        default: return empty_value(prop);
    }
}

void Runtime::set_property(ControlRef ref, Prop prop, const PropValue& value) {
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f set %u:%u prop %s = %s\n", s_->toolkit->now_seconds(), ref.window,
                     ref.control, prop_name(prop), as_text(value).c_str());
    Control* c = known(ref);
    if (!c) return;
    // Writing back what is already there (the progress timer's tick does
    // that a hundred times a second) changes nothing anyone can see. A
    // timer given its running period again is the exception: the program
    // asks it to go on, often for a reason of its own the runtime cannot
    // see (a fade that turns round on its last step), and a timer whose
    // tick changed nothing would otherwise sleep through it.
    const PropValue current = get_property(ref, prop);
    // Values are compared in the property's own type, whatever type the caller passed. Writing
    // "12px" to a width of 12 is therefore no change. The write is still carried out below; only
    // the waking of parked timers depends on the result.
    const bool same = is_text_prop(prop) ? as_text(current) == as_text(value) : as_int(current) == as_int(value);
    const bool restarts_timer = prop == Prop::TimerPeriod && as_int(value) > 0;
    if (!same || restarts_timer) note_change();
    if (c->is_window) set_window_property(*c, prop, value);
    else set_control_property(*c, prop, value);
}

void Runtime::set_window_property(Control& w, Prop prop, const PropValue& value) {
    Toolkit& tk = *s_->toolkit;
    switch (prop) {
        case Prop::Left: case Prop::Top: case Prop::Width: case Prop::Height: {
            const bool place = prop == Prop::Left || prop == Prop::Top;
            int32_t& field = prop == Prop::Left ? w.left : prop == Prop::Top ? w.top
                           : prop == Prop::Width ? w.width : w.height;
            const int32_t v = as_int(value);
            // Stops at an unchanged value, so a handler that writes back the size it has just been
            // told raises no further event.
            if (field == v) return;
            field = v;
            // The record is written first, then the toolkit told, then the event raised, so the
            // handler finds both in the new state. The window is not touched after the event, as
            // the handler may have destroyed it.
            tk.move_resize_window(w, place, !place);
            raise_geometry_event(w, place ? EventKind::PositionChanged : EventKind::SizeChanged, false);
            return;
        }
        case Prop::Visible: w.visible = as_int(value) != 0; break;
        case Prop::Enabled: w.enabled = as_int(value) != 0; break;
        // The tag is the program's own note on the window; the toolkit is not told of it.
        case Prop::Tag: w.tag = as_text(value); return;
        case Prop::Caption: w.caption = as_text(value); break;
        case Prop::WindowState: {
            // Normal and minimised are the only states a window takes.
            const int32_t state = as_int(value);
            if (state != 0 && state != 2) return;
            w.window_state = state;
            break;
        }
        case Prop::WindowClassName: w.class_name = as_text(value); break;
        case Prop::Fullscreen: {
            const bool on = as_int(value) != 0;
            if (w.fullscreen == on) return;
            w.fullscreen = on;
            // Everything but the pages steps aside; what the program wrote
            // stays in the records and shows again as the window comes back.
            for (Control* c : records()) {
                if (c->is_window || c->ref.window != w.ref.window || c->kind == Kind::WebView) continue;
                // The mask is kept apart from visible. A control the program hid before or during
                // fullscreen therefore stays hidden when the mask is lifted, and one it showed
                // comes back.
                c->masked = on;
                tk.apply(*c, Prop::Visible);
            }
            break;
        }
        default: return;  // nothing else belongs to a window
    }
    tk.apply(w, prop);
}

void Runtime::set_control_property(Control& c, Prop prop, const PropValue& value) {
    switch (prop) {
        case Prop::Left: c.left = as_int(value); break;
        case Prop::Top: c.top = as_int(value); break;
        case Prop::Width: c.width = as_int(value); break;
        case Prop::Height: c.height = as_int(value); break;
        case Prop::Visible: c.visible = as_int(value) != 0; break;
        case Prop::Enabled: c.enabled = as_int(value) != 0; break;
        case Prop::Tag: c.tag = as_text(value); return;
        case Prop::Caption: c.caption = as_text(value); break;
        case Prop::Text: c.text = as_text(value); break;
        case Prop::TextColour: c.text_colour = as_int(value); break;
        case Prop::PenColour: c.pen_colour = as_int(value); break;
        // Returns here because set_timer tells the toolkit itself.
        case Prop::TimerPeriod: set_timer(c, as_int(value)); return;
        case Prop::SelectedItem: {
            if (c.kind != Kind::ComboBox) return;
            int32_t index = as_int(value);
            // Only a choice of the user raises ListItemSelected.
            if (index < -1 || index >= int32_t(c.items.size())) index = -1;
            // An index outside the list has become -1 by now: with three items, 2 is kept, while 3
            // and -4 clear the selection.
            c.selected_item = index;
            break;
        }
        case Prop::HeaderSide: c.header_side = as_int(value); break;
        // Unlike a combo box, a strip does raise its event when the program selects a tab, but
        // only if the position really changes. A position outside the strip is ignored instead of
        // clearing the selection.
        case Prop::SelectedTab:
            if (c.kind == Kind::TabStrip) select_strip_tab(c, as_int(value), false);
            return;
        case Prop::HeaderScroll:
            if (c.kind != Kind::TabStrip) return;
            c.first_header = as_int(value);  // the toolkit keeps it within range
            break;
        // A negative reserve is stored as 0.
        case Prop::HeaderReserve: c.header_reserve = std::max(0, as_int(value)); break;
        case Prop::SecureMark:
            if (c.kind != Kind::EditBox) return;
            c.secure_mark = as_int(value);
            break;
        case Prop::Picture:
            if (c.kind != Kind::PictureButton) return;
            c.picture = as_text(value);
            break;
        case Prop::AccessibleName: c.accessible_name = as_text(value); break;
        case Prop::AccessibleHint: c.accessible_hint = as_text(value); break;
        default: return;  // read only
    }
    s_->toolkit->apply(c, prop);
}

// A control that is gone gives 0 and is not reported to the toolkit as unknown. Asking does not
// count as a change.
NativeHandle Runtime::native_handle(ControlRef ref) {
    Control* c = find(ref);
    return c ? s_->toolkit->native_handle(*c) : 0;
}

void Runtime::redraw(ControlRef control) {
    if (Control* c = known(control)) s_->toolkit->redraw(*c);
}

void Runtime::refresh_display(ControlRef window) {
    note_change();
    if (Control* w = known(window.window_ref())) s_->toolkit->refresh_display(*w);
}

int32_t Runtime::client_width(ControlRef window) {
    Control* w = known(window.window_ref());
    return w ? s_->toolkit->client_width(*w) : 0;
}

int32_t Runtime::client_height(ControlRef window) {
    Control* w = known(window.window_ref());
    return w ? s_->toolkit->client_height(*w) : 0;
}

void Runtime::set_window_opacity(NativeHandle window, int32_t alpha) {
    note_change();
    Control* c = s_->toolkit->control_for_handle(window);
    Control* w = c ? window_of(*c) : nullptr;
    // The handle may belong to a control; the opacity then goes to the window it sits in. Out of
    // range values are pulled to the ends, so 300 becomes 255 and -5 becomes 0.
    if (w) s_->toolkit->set_window_opacity(*w, std::clamp(alpha, 0, 255));
}

void Runtime::set_tooltip(NativeHandle control, const std::string& text, bool balloon, bool centred) {
    note_change();
    if (Control* c = s_->toolkit->control_for_handle(control)) s_->toolkit->set_tooltip(*c, text, balloon, centred);
}

void Runtime::draw_line(ControlRef canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    note_change();
    Control* c = known(canvas);
    // Anything but a canvas ignores the line.
    if (c && c->kind == Kind::Canvas) s_->toolkit->draw_line(*c, x1, y1, x2, y2);
}

// --- the tab strip --------------------------------------------------------------------

Control* Runtime::strip(ControlRef ref) {
    Control* c = known(ref);
    // Gate for the tab methods: null means there is nothing to work on, and they return without
    // effect. is_window is tested as well because load_window sets no kind on a window's record.
    return c && c->kind == Kind::TabStrip && !c->is_window ? c : nullptr;
}

// The record and the toolkit are brought up to date before the event, so the handler sees the new
// selection. Callers must not use the strip afterwards, since the handler may have destroyed it.
void Runtime::select_strip_tab(Control& strip, int32_t position, bool force_event) {
    if (position < 0 || position >= int32_t(strip.tabs.size())) return;
    const int32_t old = strip.selected_tab;
    strip.selected_tab = position;
    s_->toolkit->strip_changed(strip);
    // force_event is for the case where a different tab has come to stand at a position, so that
    // comparing positions alone would not show the change.
    if (old != position || force_event) raise(strip, EventKind::TabSelected, position);
}

void Runtime::add_tab(ControlRef ref, const std::string& caption) {
    note_change();
    Control* c = strip(ref);
    if (!c) return;
    c->tabs.push_back({caption, {}});
    s_->toolkit->strip_changed(*c);
    // The first tab of an empty strip is selected at once, with its event. Further tabs leave the
    // selection where it is.
    if (c->tabs.size() == 1) select_strip_tab(*c, 0, true);
}

void Runtime::remove_tab(ControlRef ref, int32_t position) {
    note_change();
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    const int32_t selected = c->selected_tab;
    c->tabs.erase(c->tabs.begin() + position);
    const int32_t n = int32_t(c->tabs.size());
    if (n == 0) {
        c->selected_tab = -1;
    } else if (position < selected) {
        // With four tabs and position 2 selected, removing tab 0 moves the selection to 1, and no
        // event is raised because the selected tab is still the same one.
        c->selected_tab = selected - 1;  // the same tab stays selected
    } else if (position == selected) {
        // The tab now at that place, or the new last one, becomes selected.
        c->selected_tab = -1;
        // With four tabs and position 2 selected, removing tab 2 selects min(2, 2) = 2, the former
        // tab 3. With tab 3 selected and removed, min(3, 2) = 2 picks the new last one. The method
        // returns right after, as the strip has been told already and the handler may have
        // destroyed it.
        select_strip_tab(*c, std::min(position, n - 1), true);
        return;
    }
    s_->toolkit->strip_changed(*c);
}

int32_t Runtime::tab_count(ControlRef ref) {
    Control* c = strip(ref);
    return c ? int32_t(c->tabs.size()) : 0;
}

std::string Runtime::tab_caption(ControlRef ref, int32_t position) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return {};
    return c->tabs[size_t(position)].caption;
}

void Runtime::report_no_program(int32_t what, bool found_but_failed, const std::string& name) {
    // Such reports go out in the name of the start window, whichever window caused them, and are
    // dropped once it is gone. The second number is 1 if the program was found but failed,
    // otherwise 0.
    if (Control* w = find(start_window())) raise(*w, EventKind::NoProgram, what, found_but_failed ? 1 : 0, 0, name);
}

void Runtime::set_tab_caption(ControlRef ref, int32_t position, const std::string& text) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    // Tested before note_change, so a caption written again and again with the same text does not
    // wake the parked timers or bother the toolkit. The other setters of a single tab follow the
    // same order.
    if (c->tabs[size_t(position)].caption == text) return;
    note_change();
    c->tabs[size_t(position)].caption = text;
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f tab %d caption = %s\n", s_->toolkit->now_seconds(), position, text.c_str());
    s_->toolkit->strip_changed(*c);
}

void Runtime::set_tab_hint(ControlRef ref, int32_t position, const std::string& text) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    if (c->tabs[size_t(position)].hint == text) return;
    note_change();
    c->tabs[size_t(position)].hint = text;
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f tab %d hint = %s\n", s_->toolkit->now_seconds(), position, text.c_str());
    s_->toolkit->strip_changed(*c);
}

Rect Runtime::tab_rect(ControlRef ref, int32_t position) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return {};
    return s_->toolkit->tab_rect(*c, position);
}

Rect Runtime::tab_view_rect(ControlRef ref) {
    Control* c = strip(ref);
    return c ? s_->toolkit->tab_view_rect(*c) : Rect{};
}

void Runtime::report_tab_clicked(Control& strip, int32_t position) {
    note_change();
    // A click on the tab that is already selected raises no event.
    select_strip_tab(strip, position, false);
}

void Runtime::report_item_chosen(Control& combo, int32_t index) {
    note_change();
    // The index is stored as the toolkit reports it, and the event follows even if the same item
    // was chosen again.
    combo.selected_item = index;
    raise(combo, EventKind::ListItemSelected, index);
}

// --- the web view ---------------------------------------------------------------------

EngineView* Runtime::engine_of(ControlRef view) {
    // Each call that fetches a view's engine counts as a change, even one that only asks something
    // of it. Null comes back for a view that is gone and for a control without an engine; the
    // callers then do nothing or give an empty answer.
    note_change();
    Control* c = known(view);
    return c ? c->engine.get() : nullptr;
}

void Runtime::navigate(ControlRef view, const std::string& address) {
    if (auto* e = engine_of(view)) e->navigate(address);
}
void Runtime::go_back(ControlRef view) {
    if (auto* e = engine_of(view)) e->go_back();
}
void Runtime::go_forward(ControlRef view) {
    if (auto* e = engine_of(view)) e->go_forward();
}
void Runtime::go_home(ControlRef view) {
    if (auto* e = engine_of(view)) e->go_home();
}
void Runtime::reload(ControlRef view) {
    if (auto* e = engine_of(view)) e->reload();
}
void Runtime::stop(ControlRef view) {
    if (auto* e = engine_of(view)) e->stop();
}
void Runtime::leave_page_fullscreen(ControlRef view) {
    if (auto* e = engine_of(view)) e->leave_fullscreen();
}
void Runtime::accept_new_window(ControlRef view, uint64_t request) {
    if (auto* e = engine_of(view)) e->accept_new_window(request);
}
bool Runtime::try_close(ControlRef view) {
    // Nothing of the view may be touched after the call: the wait for the
    // page's answer runs other events, which can destroy it.
    auto* e = engine_of(view);
    // A view that is gone or has no engine has nothing to ask and counts as closed.
    return e ? e->try_close() : true;
}
void Runtime::end_page(ControlRef view) {
    // The view reports the end as events of its own; nothing of it is touched after.
    if (auto* e = engine_of(view)) e->end_page();
}

// --- downloads and keys ---------------------------------------------------------------

void Runtime::take_download(uint64_t id) {
    note_change();
    s_->toolkit->take_download(id);
}
void Runtime::cancel_download(uint64_t id) {
    note_change();
    s_->toolkit->cancel_download(id);
}
void Runtime::retry_download(uint64_t id) {
    note_change();
    s_->toolkit->retry_download(id);
}
void Runtime::open_download(uint64_t id, bool folder) {
    note_change();
    s_->toolkit->open_download(id, folder);
}

void Runtime::set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) { s_->shortcut_keys = keys; }

void Runtime::set_page_first_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {
    s_->page_first_keys = keys;
}

void Runtime::focus(ControlRef control) {
    Control* c = known(control);
    if (!c) return;
    note_change();
    // A web view takes the focus through its engine, other controls through the toolkit.
    if (c->engine) c->engine->focus();
    else s_->toolkit->focus_control(*c);
}

ControlRef Runtime::focused_control() {
    Control* c = s_->toolkit->focused_control();
    return c ? c->ref : ControlRef{};
}

void Runtime::reload_bypassing_cache(ControlRef view) {
    if (auto* e = engine_of(view)) e->reload_bypassing_cache();
}

void Runtime::find_in_page(ControlRef view, const std::string& text, int32_t step) {
    if (auto* e = engine_of(view)) e->find_in_page(text, step);
}

bool Runtime::open_find_dialog(ControlRef view) {
    auto* e = engine_of(view);
    return e && e->open_find_dialog();
}

void Runtime::end_find(ControlRef view) {
    if (auto* e = engine_of(view)) e->end_find();
}

void Runtime::set_zoom(ControlRef view, int32_t percent) {
    if (auto* e = engine_of(view)) e->set_zoom(percent);
}

void Runtime::print_page(ControlRef view) {
    if (auto* e = engine_of(view)) e->print_page();
}

bool Runtime::take_shortcut(Control& window, int32_t key, int32_t modifiers, KeyStage stage) {
    // The stage picks the table: keys tested before the focused control gets them, or keys that
    // come into play otherwise. Modifiers must match exactly, so an entry for one modifier does
    // not answer when a second is held as well.
    const auto& table = stage == KeyStage::BeforeFocus ? s_->shortcut_keys : s_->page_first_keys;
    for (const auto& [k, m] : table) {
        if (k == key && m == modifiers) {
            // The search ends with the first match. Returning straight after the event also
            // matters because the handler may replace the very table this loop is walking.
            raise(window, EventKind::ShortcutKey, key, modifiers);
            return true;
        }
    }
    return false;
}

// --- loop and program -----------------------------------------------------------------

void Runtime::process_events() {
    // Counted before the nesting test, so a timer whose handler calls process_events is not
    // parked, even when the call itself returns at once.
    note_change();
    if (s_->process_depth >= kMaxProcessNesting) return;
    ++s_->process_depth;
    Toolkit& tk = *s_->toolkit;
    const double deadline = tk.now_seconds() + kProcessTimeBudget;
    // The clock is read between steps, so a handler already running is not cut short; the call
    // ends after it. An empty queue ends the loop early.
    for (int i = 0; i < kProcessEventBudget && tk.events_pending() && tk.now_seconds() < deadline; ++i)
        tk.loop_step(false);
    --s_->process_depth;
    // Records retired by the events just run could not be posted for release while the depth was
    // raised.
    schedule_flush();
}

void Runtime::request_end() {
    note_change();
    // Remembered for the case that no start window exists yet; run_message_loop then destroys the
    // window before its first step.
    s_->end_requested = true;
    Control* w = find(s_->start_window);
    if (!w || w->dying) return;  // not there yet: the message loop ends at once
    raise(*w, EventKind::EndRequested);
    // The system's request stands whatever the program made of it.
    if (Control* again = find(s_->start_window); again && !again->dying) destroy_window(*again);
}

void Runtime::run_message_loop() {
    if (!s_->start_window.window) return;
    // Applies when the request to end came before the start window was loaded. The window is taken
    // down here, start_window_gone becomes true, and the loop below does not run.
    if (s_->end_requested && !s_->start_window_gone)
        if (Control* w = find(s_->start_window)) destroy_window(*w);
    // Ends when the start window is gone or when the toolkit's step returns false.
    while (!s_->start_window_gone && s_->toolkit->loop_step(true)) {
    }
    // Done directly, since an idle callback posted for it might not run any more once the loop has
    // ended. Inside a handler or process_events it leaves the list alone.
    flush_retired();
}

void Runtime::register_exit_routine(std::function<void()> routine) { s_->exit_routine = std::move(routine); }

void Runtime::exit_program(int32_t code) {
    note_change();
    s_->exit_code = code;
    if (s_->exit_routine) {
        // The routine is taken out of the state before it runs, so it runs once: a call of
        // exit_program from inside it only replaces the code. Neither the loop nor the process is
        // stopped here.
        auto routine = std::move(s_->exit_routine);
        s_->exit_routine = nullptr;
        routine();
    }
}

void Runtime::set_runtime_error_hook(std::function<void(const std::string&)> hook) {
    s_->error_hook = std::move(hook);
}

void Runtime::report_runtime_error(const std::string& what) {
    if (s_->error_hook) {
        // A copy is called because the hook may replace itself through set_runtime_error_hook. If
        // it throws, the message goes to stderr below, so the report is not lost.
        auto hook = s_->error_hook;
        try {
            hook(what);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "tavrel: runtime error: %s\n", what.c_str());
}

// --- services -------------------------------------------------------------------------

int32_t Runtime::screen_width() { return s_->toolkit->screen_width(); }
int32_t Runtime::screen_height() { return s_->toolkit->screen_height(); }

std::string Runtime::read_registry_text(RegistryRoot root, const std::string& key_path, const std::string& fallback) {
    return s_->toolkit->read_registry_text(root, key_path, fallback);
}

void Runtime::write_registry_value(RegistryRoot root, const std::string& key_path, const std::string& text) {
    // Writing counts as a change and wakes the parked timers; reading does not.
    note_change();
    s_->toolkit->write_registry_value(root, key_path, text);
}

std::vector<std::string> Runtime::command_line_arguments() { return s_->toolkit->command_line_arguments(); }
std::string Runtime::run_directory() { return s_->toolkit->run_directory(); }
std::string Runtime::executable_name() { return s_->toolkit->executable_name(); }
bool Runtime::web_data_writable() { return s_->toolkit->web_data_writable(); }

std::vector<std::string> Runtime::free_sessions() { return s_->toolkit->free_sessions(); }
std::string Runtime::read_session(const std::string& id) { return s_->toolkit->read_session(id); }
bool Runtime::hold_session(const std::string& id) { return s_->toolkit->hold_session(id); }
void Runtime::write_session(const std::string& text, bool final) { s_->toolkit->write_session(text, final); }
void Runtime::remove_session(const std::string& id) { s_->toolkit->remove_session(id); }
Platform::PermissionAsk Runtime::permission_request(uint64_t id) { return s_->toolkit->permission_request(id); }
void Runtime::answer_permission(uint64_t id, bool allow) {
    note_change();
    s_->toolkit->answer_permission(id, allow);
}
void Runtime::answer_permission_query(uint64_t id, int32_t state) { s_->toolkit->answer_permission_query(id, state); }
Platform::FavouritesFile Runtime::read_site_permissions() { return s_->toolkit->read_site_permissions(); }
bool Runtime::write_site_permissions(const std::string& text) { return s_->toolkit->write_site_permissions(text); }
Platform::FavouritesFile Runtime::read_favourites() { return s_->toolkit->read_favourites(); }
bool Runtime::write_favourites(const std::string& text) { return s_->toolkit->write_favourites(text); }
void Runtime::show_menu(ControlRef below, const std::vector<MenuItem>& items) {
    if (Control* c = known(below)) s_->toolkit->show_menu(*c, items);
}
void Runtime::open_user_file(int32_t purpose, const std::string& title) {
    s_->toolkit->open_user_file(purpose, title);
}
void Runtime::save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                             const std::string& bytes) {
    s_->toolkit->save_user_file(purpose, title, name, bytes);
}

void Runtime::history_visit(const std::string& address, const std::string& title) {
    s_->toolkit->history_visit(address, title);
}
void Runtime::history_title(const std::string& address, const std::string& title) {
    s_->toolkit->history_title(address, title);
}
std::vector<HistoryEntry> Runtime::history_suggest(const std::string& text, int32_t limit) {
    return s_->toolkit->history_suggest(text, limit);
}
std::vector<HistoryEntry> Runtime::history_list(const std::string& text, int32_t limit) {
    return s_->toolkit->history_list(text, limit);
}
void Runtime::history_remove(const std::string& address) { s_->toolkit->history_remove(address); }
void Runtime::history_remove_range(int64_t from_ms, int64_t to_ms) {
    s_->toolkit->history_remove_range(from_ms, to_ms);
}
void Runtime::clear_browsing_data(int32_t what, int32_t seconds) { s_->toolkit->clear_browsing_data(what, seconds); }

void Runtime::set_developer_tools(bool on) { s_->toolkit->set_developer_tools(on); }

void Runtime::open_inspector(ControlRef view) {
    if (auto* e = engine_of(view)) e->open_inspector();
}

bool Runtime::show_source_apart(ControlRef page) {
    auto* e = engine_of(page);
    return e && e->show_source_apart();
}

void Runtime::show_page_source(ControlRef view, ControlRef page) {
    auto* into = engine_of(view);
    auto* from = engine_of(page);
    // Both views need an engine, and a view is not asked to show its own source.
    if (into && from && into != from) into->show_source_of(*from);
}

void Runtime::fetch_page_source(ControlRef view, const std::string& address) {
    if (auto* e = engine_of(view)) e->fetch_source_of(address);
}

void Runtime::save_page(ControlRef view) {
    if (auto* e = engine_of(view)) e->save_page();
}

std::string Runtime::history_state(ControlRef view) {
    auto* e = engine_of(view);
    return e ? e->history_state() : std::string();
}

void Runtime::restore_history(ControlRef view, const std::string& state, const std::string& address) {
    if (auto* e = engine_of(view)) e->restore_history(state, address);
}

void Runtime::show_held_page(ControlRef view, const std::string& address) {
    if (auto* e = engine_of(view)) e->show_held_page(address);
}

bool Runtime::sleep_view(ControlRef view) {
    auto* e = engine_of(view);
    if (!e || !e->sleep()) return false;
    // engine_of counted a change before the view went to sleep. Counting again afterwards also
    // wakes a timer that was parked in between.
    note_change();
    return true;
}

bool Runtime::page_keeps_awake(ControlRef view) {
    auto* e = engine_of(view);
    // This question goes through engine_of and so counts as a change; a timer whose handler asks
    // it on every tick is not parked.
    return e && e->keeps_awake();
}

void Runtime::set_tab_dimmed(ControlRef ref, int32_t position, bool dimmed) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    if (c->tabs[size_t(position)].dimmed == dimmed) return;
    note_change();
    c->tabs[size_t(position)].dimmed = dimmed;
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f tab %d dimmed %d\n", s_->toolkit->now_seconds(), position,
                     dimmed ? 1 : 0);
    s_->toolkit->strip_changed(*c);
}

void Runtime::move_tab(ControlRef ref, int32_t from, int32_t to) {
    Control* c = strip(ref);
    const int32_t n = c ? int32_t(c->tabs.size()) : 0;
    if (!c || from == to || from < 0 || from >= n || to < 0 || to >= n) return;
    note_change();
    StripTab moved = std::move(c->tabs[size_t(from)]);
    // The target is the final position, valid because the insertion comes after the removal.
    // Moving 0 to 2 turns A B C D into B C A D; moving 3 to 1 turns it into A D B C.
    c->tabs.erase(c->tabs.begin() + from);
    c->tabs.insert(c->tabs.begin() + to, std::move(moved));
    // The selection goes with its header.
    int32_t& s = c->selected_tab;
    // Moving 0 to 2 takes a selection on 0 to 2, one on 1 to 0 and one on 2 to 1, while 3 stays.
    // Moving 3 to 1 shifts selections on 1 and 2 up by one. The same tab stays selected
    // throughout, so no TabSelected is raised.
    if (s == from) s = to;
    else if (from < s && s <= to) --s;
    else if (to <= s && s < from) ++s;
    if (tracing()) std::fprintf(stderr, "tavrel: %.3f tab %d moved to %d\n", s_->toolkit->now_seconds(), from, to);
    s_->toolkit->strip_changed(*c);
}

void Runtime::set_tab_pinned(ControlRef ref, int32_t position, bool pinned) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    if (c->tabs[size_t(position)].pinned == pinned) return;
    note_change();
    c->tabs[size_t(position)].pinned = pinned;
    s_->toolkit->strip_changed(*c);
}

void Runtime::set_tab_sound(ControlRef ref, int32_t position, int32_t sound) {
    Control* c = strip(ref);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    if (c->tabs[size_t(position)].sound == sound) return;
    note_change();
    c->tabs[size_t(position)].sound = sound;
    if (tracing())
        std::fprintf(stderr, "tavrel: %.3f tab %d sound %d\n", s_->toolkit->now_seconds(), position, sound);
    s_->toolkit->strip_changed(*c);
}

void Runtime::set_muted(ControlRef view, bool muted) {
    note_change();
    if (auto* e = engine_of(view)) e->set_muted(muted);
}

Platform::MemoryState Runtime::memory_state() { return s_->toolkit->memory_state(); }

double Runtime::now_seconds() { return s_->toolkit->now_seconds(); }

Platform::PageCertificate Runtime::page_certificate(ControlRef view) {
    auto* e = engine_of(view);
    return e ? e->page_certificate() : PageCertificate{};
}

void Runtime::set_page_autoplay(ControlRef view, int32_t policy) {
    if (auto* e = engine_of(view)) e->set_autoplay(policy);
}

void Runtime::set_page_blocking(ControlRef view, bool on) {
    if (auto* e = engine_of(view)) e->set_blocking(on);
}

void Runtime::show_notification(uint64_t id, const std::string& site) { s_->toolkit->show_notification(id, site); }

void Runtime::drop_notification(uint64_t id) { s_->toolkit->drop_notification(id); }

void Runtime::count_site_data(const std::string& host) { s_->toolkit->count_site_data(host); }

void Runtime::clear_site_data(const std::string& host) {
    note_change();
    s_->toolkit->clear_site_data(host);
}

int32_t Runtime::login_store_state() { return s_->toolkit->login_store_state(); }

Platform::LoginOffer Runtime::login_offer(uint64_t id) { return s_->toolkit->login_offer(id); }

void Runtime::answer_login_offer(uint64_t id, bool save) { s_->toolkit->answer_login_offer(id, save); }

void Runtime::fill_saved_login(ControlRef view, const std::string& origin) {
    if (auto* e = engine_of(view)) e->fill_saved_login(origin);
}

void Runtime::list_saved_logins() { s_->toolkit->list_saved_logins(); }

std::vector<Platform::SavedLogin> Runtime::saved_logins() { return s_->toolkit->saved_logins(); }

void Runtime::remove_saved_login(const SavedLogin& login) { s_->toolkit->remove_saved_login(login); }

void Runtime::reveal_saved_password(const SavedLogin& login) { s_->toolkit->reveal_saved_password(login); }

void Runtime::set_spell_checking(bool on) { s_->toolkit->set_spell_checking(on); }

void Runtime::bring_forward(ControlRef window) {
    Control* c = find(window);
    // Only a window's own ref will do here; a ref to one of its controls is ignored, unlike in
    // refresh_display, which goes to the control's window.
    if (!c || !c->is_window) return;
    note_change();
    s_->toolkit->bring_forward(*c);
}

bool Runtime::private_browsing() { return s_->toolkit->private_browsing(); }

bool Runtime::start_private_instance(const std::string& address) {
    return s_->toolkit->start_private_instance(address);
}

void Runtime::set_search_template(const std::string& search_template) {
    s_->toolkit->set_search_template(search_template);
}

bool Runtime::set_own_page(const std::string& name, const std::string& html) {
    return s_->toolkit->set_own_page(name, html);
}

// The change is counted when the reference is handed out, not at each use of it. Code that keeps
// the reference and changes something later does not wake parked timers, so fetch it anew for each
// use.
NativeOps& Runtime::native() {
    note_change();  // a native call may change anything on screen
    return s_->toolkit->native();
}

}  // namespace tavrel
