/*
 * Puts a recorder in front of the shipped runtime: the overrides note the call in trace, a counter
 * or a field, and Runtime does the real work. The position of the trace line matters, since it is
 * written before or after the Runtime call depending on what it has to name. The functions at the
 * end play the user, the engine and the clock: raise delivers an event at once, while post leaves
 * it in the toolkit's queue for process_events or the message loop. Both sides reach a control's
 * record through control, which refuses one that does not exist, or through find where a missing
 * one is an ordinary answer.
 */
#include "platform/headless/headless_platform.h"

#include <stdexcept>

#include "platform/common/trace_names.h"
#include "platform/headless/headless_toolkit.h"

namespace tavrel {

namespace {

// A property value is a number or a text; holding neither would make std::get throw.
std::string value_text(const PropValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    return std::get<std::string>(v);
}

}  // namespace

HeadlessPlatform::HeadlessPlatform() : HeadlessPlatform(std::make_unique<HeadlessToolkit>()) {}

// The toolkit has been moved into Runtime by the time tk_ is set, so the reference is fetched back
// from there. The cast holds because this constructor accepts nothing but a HeadlessToolkit.
HeadlessPlatform::HeadlessPlatform(std::unique_ptr<HeadlessToolkit> toolkit)
    : Runtime(std::move(toolkit)), tk_(static_cast<HeadlessToolkit&>(Runtime::toolkit())) {
    tk_.owner = this;
}

HeadlessPlatform::~HeadlessPlatform() = default;

// --- records -------------------------------------------------------------------------------

HeadlessRecord& HeadlessPlatform::control(ControlRef ref) {
    // The dereference below relies on unknown_control throwing for a missing control. The cast
    // relies on the toolkit making its records as HeadlessRecord.
    Control* c = find(ref);
    if (!c) tk_.unknown_control(ref);
    return static_cast<HeadlessRecord&>(*c);
}

bool HeadlessPlatform::exists(ControlRef ref) const {
    return const_cast<HeadlessPlatform*>(this)->find(ref) != nullptr;
}

std::vector<ControlRef> HeadlessPlatform::live_clones_of(ControlRef templ) const {
    std::vector<ControlRef> out;
    // Clones are numbered from 1000 up and carry their template's number as handler: control 1003
    // with handler 12 is a clone of 12 in the same window. The template itself is left out by its
    // low number.
    for (Control* c : const_cast<HeadlessPlatform*>(this)->records())
        if (c->ref.window == templ.window && c->ref.control >= 1000 && c->handler == templ.control)
            out.push_back(c->ref);
    return out;
}

ControlRef HeadlessPlatform::window_of(FormId form) const {
    for (Control* c : const_cast<HeadlessPlatform*>(this)->records())
        if (c->is_window && c->form == form) return c->ref;
    return {};
}

// Names a control for the trace, as "main.tab" or, for a clone, "main.tab#1003". It uses find, not
// control, so that tracing a call on a missing control does not throw; that one reads "?2:15",
// window then control.
std::string HeadlessPlatform::describe(ControlRef ref) {
    const Control* c = find(ref);
    if (!c) return "?" + std::to_string(ref.window) + ":" + std::to_string(ref.control);
    std::string form = c->form == FormId::Main ? "main" : c->form == FormId::Status ? "status" : "settings";
    if (c->is_window) return form;
    std::string s = form + "." + c->name;
    if (ref.control >= 1000) s += "#" + std::to_string(ref.control);
    return s;
}

// --- what the program asks, recorded -----------------------------------------------------

ControlRef HeadlessPlatform::load_window(const FormSpec& form, ControlRef parent, bool modal) {
    trace.push_back(std::string("load_window ") + form.name);
    return Runtime::load_window(form, parent, modal);
}

void HeadlessPlatform::destroy(ControlRef ref) {
    // Traced first: once the record is gone, describe could only write the "?" form.
    trace.push_back("destroy " + describe(ref));
    Runtime::destroy(ref);
}

ControlRef HeadlessPlatform::clone_control(ControlRef templ) {
    // The clone is made first because the trace line needs its number.
    const ControlRef r = Runtime::clone_control(templ);
    trace.push_back("clone_control " + describe(templ) + " -> " + std::to_string(r.control));
    return r;
}

void HeadlessPlatform::set_property(ControlRef ref, Prop prop, const PropValue& value) {
    // Called only for its check: a missing control throws here, before a trace line is written.
    // add_tab and remove_tab do the same with the strip.
    control(ref);
    trace.push_back("set " + describe(ref) + "." + prop_name(prop) + "=" + value_text(value));
    Runtime::set_property(ref, prop, value);
}

void HeadlessPlatform::redraw(ControlRef c) {
    trace.push_back("redraw " + describe(c));
    Runtime::redraw(c);
}

void HeadlessPlatform::refresh_display(ControlRef window) {
    trace.push_back("refresh_display " + describe(window));
    Runtime::refresh_display(window);
}

void HeadlessPlatform::set_window_opacity(NativeHandle window, int32_t alpha) {
    trace.push_back("set_window_opacity " + std::to_string(window) + " " + std::to_string(alpha));
    Runtime::set_window_opacity(window, alpha);
}

void HeadlessPlatform::set_tooltip(NativeHandle handle, const std::string& text, bool balloon, bool centred) {
    const Control* c = tk_.control_for_handle(handle);
    // When no control has this handle, it is split into its parts, the window above the low 20
    // bits and the control in them: 1048581 is window 1, control 5.
    const ControlRef r = c ? c->ref : ControlRef{uint32_t(handle >> 20), uint32_t(handle & 0xfffff)};
    trace.push_back("set_tooltip " + describe(r) + " " + text);
    Runtime::set_tooltip(handle, text, balloon, centred);
}

void HeadlessPlatform::add_tab(ControlRef strip, const std::string& caption) {
    control(strip);
    trace.push_back("add_tab " + caption);
    Runtime::add_tab(strip, caption);
}

void HeadlessPlatform::remove_tab(ControlRef strip, int32_t position) {
    control(strip);
    trace.push_back("remove_tab " + std::to_string(position));
    Runtime::remove_tab(strip, position);
}

void HeadlessPlatform::set_tab_caption(ControlRef strip, int32_t position, const std::string& text) {
    // Compared before the write, which would make the two equal. Writing the caption a header
    // already has is not counted.
    if (tab_caption(strip, position) != text) ++caption_writes;
    Runtime::set_tab_caption(strip, position, text);
}

void HeadlessPlatform::navigate(ControlRef view, const std::string& address) {
    // Runs before the trace line, so whatever is traced during the call stands ahead of
    // "navigate". stop keeps the same order.
    Runtime::navigate(view, address);
    trace.push_back("navigate " + describe(view) + " " + address);
}

void HeadlessPlatform::stop(ControlRef view) {
    Runtime::stop(view);
    trace.push_back("stop " + describe(view));
}

void HeadlessPlatform::set_page_first_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {
    page_first_keys = keys;
    Runtime::set_page_first_keys(keys);
}

void HeadlessPlatform::focus(ControlRef control) {
    // Set before the runtime acts, so focused_control already gives the new control to anything
    // that runs during the call.
    focused = control;
    Runtime::focus(control);
}

void HeadlessPlatform::set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {
    shortcut_keys = keys;
    Runtime::set_shortcut_keys(keys);
}

void HeadlessPlatform::process_events() {
    trace.push_back("process_events");
    // Runs before the batch opens, so the events it posts are already in the queue when
    // begin_batch is called.
    if (on_process_events) on_process_events();
    tk_.begin_batch();
    try {
        Runtime::process_events();
    } catch (...) {
        // The batch must be closed on this way out too, since an event's handler may throw; the
        // exception then goes on to the caller.
        tk_.end_batch();
        throw;
    }
    tk_.end_batch();
}

void HeadlessPlatform::run_message_loop() {
    trace.push_back("run_message_loop");
    loop_running = true;
    // The start window gets its first activation before any queued event runs. Without such a
    // window the step is skipped.
    if (Control* w = find(start_window())) report_first_activation(*w);
    Runtime::run_message_loop();
    loop_running = false;
}

void HeadlessPlatform::register_exit_routine(std::function<void()> routine) {
    trace.push_back("register_exit_routine");
    Runtime::register_exit_routine(std::move(routine));
}

void HeadlessPlatform::exit_program(int32_t code) {
    trace.push_back("exit_program " + std::to_string(code));
    Runtime::exit_program(code);
}

void HeadlessPlatform::set_runtime_error_hook(std::function<void(const std::string&)> hook) {
    trace.push_back("set_runtime_error_hook");
    Runtime::set_runtime_error_hook(std::move(hook));
}

void HeadlessPlatform::report_runtime_error(const std::string& what) {
    runtime_errors.push_back(what);
    Runtime::report_runtime_error(what);
}

std::string HeadlessPlatform::read_registry_text(RegistryRoot root, const std::string& key_path,
                                                 const std::string& fallback) {
    trace.push_back("read_registry_text " + HeadlessToolkit::registry_key(root, key_path));
    return Runtime::read_registry_text(root, key_path, fallback);
}

void HeadlessPlatform::write_registry_value(RegistryRoot root, const std::string& key_path,
                                            const std::string& text) {
    trace.push_back("write_registry_value " + HeadlessToolkit::registry_key(root, key_path) + "=" + text);
    Runtime::write_registry_value(root, key_path, text);
}

// --- what a test plays -----------------------------------------------------------------------

void HeadlessPlatform::raise(ControlRef sender, EventKind kind, int32_t a, int32_t b, int32_t c,
                             const std::string& text, uint64_t request) {
    Runtime::raise(control(sender), kind, a, b, c, text, request);
}

void HeadlessPlatform::post(ControlRef sender, EventKind kind, int32_t a, int32_t b, const std::string& text) {
    // Form and handler are copied from the record now, when the event is queued, so the sender
    // must exist at this moment. For a clone, sender is the clone and handler its template's
    // number.
    Control& c = control(sender);
    Event e;
    e.kind = kind;
    e.form = c.form;
    e.sender = sender;
    e.handler = c.handler;
    e.a = a;
    e.b = b;
    e.text = text;
    tk_.post(e);
}

bool HeadlessPlatform::tick(ControlRef timer) {
    Control* c = find(timer);
    // A missing or stopped timer answers false instead of throwing. timer_parked is not looked at,
    // so a sleeping timer can still be ticked.
    if (!c || c->timer_period == 0) return false;
    timer_fired(*c);
    return true;
}

bool HeadlessPlatform::parked(ControlRef timer) {
    Control* c = find(timer);
    return c && c->timer_parked;
}

void HeadlessPlatform::set_location(ControlRef view, const std::string& address, const std::string& title) {
    tk_.set_location(control(view), address, title);
}

// Any control of the window will do as the argument, since window_ref leads to the window itself.
void HeadlessPlatform::activate(ControlRef window) { report_first_activation(control(window.window_ref())); }

void HeadlessPlatform::scroll_strip(ControlRef strip, int32_t headers) {
    Control& c = control(strip);
    trace.push_back("scroll_strip " + std::to_string(headers));
    const int32_t old = tk_.first_header(c);
    // The wished-for position is stored as it is and read back through the toolkit, which limits
    // it. From header 2, a scroll by 5 where 4 is the furthest gives 4, and TabsScrolled carries
    // 4; a further scroll the same way changes nothing and raises no event.
    c.first_header = old + headers;
    const int32_t now = tk_.first_header(c);
    if (now != old) Runtime::raise(c, EventKind::TabsScrolled, now);
}

}  // namespace tavrel
