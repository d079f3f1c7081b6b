#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <stdexcept>

#include "platform/common/gbk.h"
#include "platform/common/number_text.h"
#include "platform/common/trace_names.h"

namespace tavrel {

namespace {

constexpr int32_t kHeaderHeight = 20;
constexpr int32_t kFirstHeaderLeft = 2;
constexpr int32_t kScrollArrowsWidth = 32;

uint64_t key_of(ControlRef r) { return (uint64_t(r.window) << 32) | r.control; }

std::string value_text(const PropValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return std::to_string(*i);
    return std::get<std::string>(v);
}

int32_t as_int(const PropValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    return to_int32(text_to_number(std::get<std::string>(v)));
}

}  // namespace

// --- native operations ------------------------------------------------------

EdgeRect HeadlessNative::taskbar_rect() {
    calls.push_back("taskbar_rect");
    return taskbar;
}

uint64_t HeadlessNative::create_round_rect_region(int32_t l, int32_t t, int32_t r, int32_t b,
                                                  int32_t ew, int32_t eh) {
    calls.push_back("create_round_rect_region " + std::to_string(l) + " " + std::to_string(t) +
                    " " + std::to_string(r) + " " + std::to_string(b) + " " + std::to_string(ew) +
                    " " + std::to_string(eh));
    return next_id_++;
}

bool HeadlessNative::set_window_region(NativeHandle window, uint64_t region, bool redraw) {
    calls.push_back("set_window_region " + std::to_string(window) + " " + std::to_string(region) +
                    (redraw ? " redraw" : ""));
    return !refuse_region;
}

void HeadlessNative::delete_region(uint64_t region) {
    calls.push_back("delete_region " + std::to_string(region));
}

uint64_t HeadlessNative::load_cursor(int32_t cursor_id) {
    calls.push_back("load_cursor " + std::to_string(cursor_id));
    uint64_t h = next_id_++;
    cursors_[h] = cursor_id;
    return h;
}

void HeadlessNative::set_cursor(uint64_t cursor) {
    current_cursor = cursors_.count(cursor) ? cursors_[cursor] : 0;
    calls.push_back("set_cursor " + std::to_string(current_cursor));
}

void HeadlessNative::send_nc_button_down(NativeHandle window, int32_t hit_code) {
    calls.push_back("send_nc_button_down " + std::to_string(window) + " " +
                    std::to_string(hit_code));
}

void HeadlessNative::begin_window_move_drag(NativeHandle window) {
    calls.push_back("begin_window_move_drag " + std::to_string(window));
}

void HeadlessNative::set_child_style(NativeHandle window) {
    calls.push_back("set_child_style " + std::to_string(window));
}

void HeadlessNative::set_click_through(NativeHandle window, bool through) {
    calls.push_back("set_click_through " + std::to_string(window) + (through ? " 1" : " 0"));
}

NativeOps::MutexResult HeadlessNative::create_named_mutex(const std::string& name) {
    calls.push_back("create_named_mutex " + name);
    return {next_id_++, mutex_exists};
}

void HeadlessNative::close_handle(uint64_t handle) {
    calls.push_back("close_handle " + std::to_string(handle));
}

HeadlessNative::FakeWindow* HeadlessNative::find(NativeHandle h) {
    for (auto& w : z_order)
        if (w.handle == h) return &w;
    return nullptr;
}

bool HeadlessNative::set_window_mark(NativeHandle window, const std::string& name, int64_t value) {
    calls.push_back("set_window_mark " + std::to_string(window) + " " + name + " " +
                    std::to_string(value));
    if (auto* w = find(window)) w->marks[name] = value;
    return true;
}

int64_t HeadlessNative::get_window_mark(NativeHandle window, const std::string& name) {
    calls.push_back("get_window_mark " + std::to_string(window) + " " + name);
    auto* w = find(window);
    if (!w) return 0;
    auto it = w->marks.find(name);
    return it == w->marks.end() ? 0 : it->second;
}

NativeHandle HeadlessNative::desktop_window() {
    calls.push_back("desktop_window");
    return 1;
}

NativeHandle HeadlessNative::first_child_window(NativeHandle parent) {
    calls.push_back("first_child_window " + std::to_string(parent));
    return z_order.empty() ? 0 : z_order.front().handle;
}

NativeHandle HeadlessNative::next_window(NativeHandle window) {
    calls.push_back("next_window " + std::to_string(window));
    for (size_t i = 0; i + 1 < z_order.size(); ++i)
        if (z_order[i].handle == window) return z_order[i + 1].handle;
    return 0;
}

bool HeadlessNative::is_minimised(NativeHandle window) {
    calls.push_back("is_minimised " + std::to_string(window));
    auto* w = find(window);
    return w && w->minimised;
}

void HeadlessNative::restore_window(NativeHandle window) {
    calls.push_back("restore_window " + std::to_string(window));
    if (auto* w = find(window)) w->minimised = false;
}

// --- platform ---------------------------------------------------------------

HeadlessPlatform::HeadlessPlatform() = default;

void HeadlessPlatform::set_event_sink(EventSink sink) { sink_ = std::move(sink); }

ControlRef HeadlessPlatform::event_sender() {
    return sender_stack_.empty() ? ControlRef{} : sender_stack_.back();
}

HeadlessPlatform::Control& HeadlessPlatform::control(ControlRef ref) {
    auto it = controls_.find(key_of(ref));
    if (it == controls_.end() || !it->second.alive)
        throw std::out_of_range("no such control " + std::to_string(ref.window) + ":" +
                                std::to_string(ref.control));
    return it->second;
}

bool HeadlessPlatform::exists(ControlRef ref) const {
    auto it = controls_.find(key_of(ref));
    return it != controls_.end() && it->second.alive;
}

std::string HeadlessPlatform::describe(ControlRef ref) {
    auto it = controls_.find(key_of(ref));
    if (it == controls_.end()) return "?" + std::to_string(ref.window) + ":" + std::to_string(ref.control);
    const Control& c = it->second;
    std::string form = c.form == FormId::Main ? "main" : c.form == FormId::Status ? "status" : "settings";
    if (c.is_window) return form;
    std::string s = form + "." + c.name;
    if (ref.control >= 1000) s += "#" + std::to_string(ref.control);
    return s;
}

void HeadlessPlatform::deliver(const Event& e) {
    if (!sink_) return;
    sender_stack_.push_back(e.sender);
    sink_(e);
    sender_stack_.pop_back();
}

void HeadlessPlatform::raise(ControlRef sender, EventKind kind, int32_t a, int32_t b, int32_t c,
                             const std::string& text, uint64_t request) {
    Control& ctl = control(sender);
    Event e;
    e.kind = kind;
    e.form = ctl.form;
    e.sender = sender;
    e.handler = ctl.handler;
    e.a = a;
    e.b = b;
    e.c = c;
    e.text = text;
    e.request = request;
    deliver(e);
}

void HeadlessPlatform::post(ControlRef sender, EventKind kind, int32_t a, int32_t b,
                            const std::string& text) {
    Control& ctl = control(sender);
    Event e;
    e.kind = kind;
    e.form = ctl.form;
    e.sender = sender;
    e.handler = ctl.handler;
    e.a = a;
    e.b = b;
    e.text = text;
    queue_.push_back(e);
}

bool HeadlessPlatform::tick(ControlRef timer) {
    if (!exists(timer) || as_int(control(timer).props[Prop::TimerPeriod]) == 0) return false;
    raise(timer, EventKind::TimerTick);
    return true;
}

void HeadlessPlatform::raise_window_event(ControlRef window, EventKind kind) {
    raise(window, kind);
}

ControlRef HeadlessPlatform::load_window(const FormSpec& form, ControlRef parent, bool modal) {
    uint32_t id = next_window_++;
    ControlRef win{id, 0};
    trace.push_back(std::string("load_window ") + form.name);
    Control w;
    w.form = form.id;
    w.kind = Kind::Label;
    w.name = form.name;
    w.is_window = true;
    w.border = form.border;
    w.props[Prop::Left] = form.left;
    w.props[Prop::Top] = form.top;
    w.props[Prop::Width] = form.width;
    w.props[Prop::Height] = form.height;
    w.props[Prop::Visible] = form.visible ? 1 : 0;
    w.props[Prop::Caption] = std::string(form.caption);
    w.props[Prop::WindowState] = 0;
    w.props[Prop::WindowClassName] = std::string();
    w.props[Prop::Tag] = std::string();
    controls_[key_of(win)] = w;
    if (!start_window_.window && parent.window == 0) start_window_ = win;

    for (const auto& declared : form.controls) {
        Control c;
        c.form = form.id;
        c.handler = declared.id;
        c.kind = declared.kind;
        c.name = declared.name;
        c.border = declared.border;
        c.props[Prop::Left] = declared.left;
        c.props[Prop::Top] = declared.top;
        c.props[Prop::Width] = declared.width;
        c.props[Prop::Height] = declared.height;
        c.props[Prop::Visible] = declared.visible ? 1 : 0;
        c.props[Prop::Enabled] = declared.enabled ? 1 : 0;
        c.props[Prop::Tag] = std::string();
        c.props[Prop::Caption] = std::string(declared.text);
        c.props[Prop::Text] = std::string(declared.text);
        c.props[Prop::TextColour] = declared.text_colour;
        c.props[Prop::PenColour] = 0;
        c.props[Prop::TimerPeriod] = declared.timer_period;
        switch (declared.kind) {
            case Kind::TabStrip:
                for (auto* cap : declared.items) c.tabs.push_back({cap, {}});
                c.props[Prop::SelectedTab] = c.tabs.empty() ? -1 : 0;
                c.props[Prop::HeaderSide] = 0;
                break;
            case Kind::ComboBox:
                for (auto* item : declared.items) c.items.push_back(item);
                c.props[Prop::SelectedItem] = -1;
                break;
            case Kind::WebView:
                c.props[Prop::LocationAddress] = std::string();
                c.props[Prop::LocationTitle] = std::string();
                break;
            default:
                break;
        }
        controls_[key_of({id, declared.id})] = c;
    }
    raise_window_event(win, EventKind::Created);
    return win;
}

bool HeadlessPlatform::window_exists(ControlRef window) { return exists(window.window_ref()); }

void HeadlessPlatform::destroy(ControlRef ref) {
    trace.push_back("destroy " + describe(ref));
    if (!exists(ref)) return;
    if (ref.is_window()) {
        raise(ref, EventKind::Destroyed);
        for (auto& [k, c] : controls_)
            if ((k >> 32) == ref.window) c.alive = false;
    } else {
        control(ref).alive = false;
    }
}

ControlRef HeadlessPlatform::clone_control(ControlRef templ) {
    Control copy = control(templ);
    ControlRef r{templ.window, next_clone_++};
    copy.props[Prop::Visible] = 0;
    copy.props[Prop::Tag] = std::string();
    copy.web_calls.clear();
    copy.lines.clear();
    controls_[key_of(r)] = copy;
    trace.push_back("clone_control " + describe(templ) + " -> " + std::to_string(r.control));
    return r;
}

std::vector<ControlRef> HeadlessPlatform::live_clones_of(ControlRef templ) const {
    std::vector<ControlRef> out;
    for (const auto& [k, c] : controls_) {
        ControlRef r{uint32_t(k >> 32), uint32_t(k & 0xffffffffu)};
        if (c.alive && r.window == templ.window && r.control >= 1000 && c.handler == templ.control)
            out.push_back(r);
    }
    return out;
}

ControlRef HeadlessPlatform::window_of(FormId form) const {
    for (const auto& [k, c] : controls_)
        if (c.alive && c.is_window && c.form == form) return {uint32_t(k >> 32), 0};
    return {};
}

PropValue HeadlessPlatform::get_property(ControlRef ref, Prop prop) {
    Control& c = control(ref);
    if (c.kind == Kind::TabStrip && !c.is_window) {
        switch (prop) {
            case Prop::HeaderHeight: return kHeaderHeight;
            case Prop::PageWidth: return std::get<int32_t>(c.props[Prop::Width]) - 4;
            case Prop::PageHeight: return std::get<int32_t>(c.props[Prop::Height]) - kHeaderHeight - 4;
            case Prop::HeaderScroll: return strip_layout(c).first;
            default: break;
        }
    }
    auto it = c.props.find(prop);
    if (it == c.props.end()) {
        switch (prop) {
            case Prop::Tag: case Prop::Caption: case Prop::Text: case Prop::WindowClassName:
            case Prop::LocationAddress: case Prop::LocationTitle:
                return std::string();
            default:
                return 0;
        }
    }
    return it->second;
}

void HeadlessPlatform::set_property(ControlRef ref, Prop prop, const PropValue& value) {
    Control& c = control(ref);
    trace.push_back("set " + describe(ref) + "." + prop_name(prop) + "=" + value_text(value));
    PropValue v = value;
    switch (prop) {
        case Prop::Tag: case Prop::Caption: case Prop::Text: case Prop::WindowClassName:
            if (auto* i = std::get_if<int32_t>(&value)) v = std::to_string(*i);
            break;
        default:
            v = as_int(value);
            break;
    }
    if (c.kind == Kind::TabStrip && !c.is_window && prop == Prop::SelectedTab) {
        select_strip_tab(ref, std::get<int32_t>(v), false);
        return;
    }
    PropValue old = c.props.count(prop) ? c.props[prop] : PropValue{};
    c.props[prop] = v;
    if (c.is_window && old != v) {
        if (prop == Prop::Width || prop == Prop::Height) raise(ref, EventKind::SizeChanged);
        else if (prop == Prop::Left || prop == Prop::Top) raise(ref, EventKind::PositionChanged);
    }
}

void HeadlessPlatform::select_strip_tab(ControlRef strip, int32_t position, bool force_event) {
    Control& c = control(strip);
    if (position < 0 || position >= int32_t(c.tabs.size())) return;
    int32_t old = std::get<int32_t>(c.props[Prop::SelectedTab]);
    c.props[Prop::SelectedTab] = position;
    if (old != position || force_event) raise(strip, EventKind::TabSelected, position);
}

NativeHandle HeadlessPlatform::native_handle(ControlRef ref) {
    return (NativeHandle(ref.window) << 20) | ref.control;
}

void HeadlessPlatform::redraw(ControlRef control) { trace.push_back("redraw " + describe(control)); }

void HeadlessPlatform::refresh_display(ControlRef window) {
    trace.push_back("refresh_display " + describe(window));
}

int32_t HeadlessPlatform::client_width(ControlRef window) {
    Control& c = control(window.window_ref());
    return std::get<int32_t>(c.props[Prop::Width]) - (c.border ? 6 : 0);
}

int32_t HeadlessPlatform::client_height(ControlRef window) {
    Control& c = control(window.window_ref());
    return std::get<int32_t>(c.props[Prop::Height]) - (c.border ? 29 : 0);
}

void HeadlessPlatform::set_window_opacity(NativeHandle window, int32_t alpha) {
    trace.push_back("set_window_opacity " + std::to_string(window) + " " + std::to_string(alpha));
    ControlRef r{uint32_t(window >> 20), uint32_t(window & 0xfffff)};
    if (exists(r)) control(r).opacity = alpha;
}

void HeadlessPlatform::set_tooltip(NativeHandle handle, const std::string& text, bool balloon,
                                   bool centred) {
    ControlRef r{uint32_t(handle >> 20), uint32_t(handle & 0xfffff)};
    trace.push_back("set_tooltip " + describe(r) + " " + text);
    if (exists(r)) control(r).tooltip = text;
}

void HeadlessPlatform::draw_line(ControlRef canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Control& c = control(canvas);
    c.lines.push_back({x1, y1, x2, y2, std::get<int32_t>(c.props[Prop::PenColour])});
}

// --- tab strip ----------------------------------------------------------------

void HeadlessPlatform::add_tab(ControlRef strip, const std::string& caption) {
    Control& c = control(strip);
    trace.push_back("add_tab " + caption);
    c.tabs.push_back({caption, {}});
    if (c.tabs.size() == 1) select_strip_tab(strip, 0, true);
}

void HeadlessPlatform::remove_tab(ControlRef strip, int32_t position) {
    Control& c = control(strip);
    trace.push_back("remove_tab " + std::to_string(position));
    if (position < 0 || position >= int32_t(c.tabs.size())) return;
    int32_t sel = std::get<int32_t>(c.props[Prop::SelectedTab]);
    c.tabs.erase(c.tabs.begin() + position);
    int32_t n = int32_t(c.tabs.size());
    if (n == 0) {
        c.props[Prop::SelectedTab] = -1;
    } else if (position < sel) {
        c.props[Prop::SelectedTab] = sel - 1;  // the same tab stays selected
    } else if (position == sel) {
        // The tab now at the same place, or the new last one, is selected.
        c.props[Prop::SelectedTab] = -1;
        select_strip_tab(strip, std::min(position, n - 1), true);
    }
}

int32_t HeadlessPlatform::tab_count(ControlRef strip) { return int32_t(control(strip).tabs.size()); }

std::string HeadlessPlatform::tab_caption(ControlRef strip, int32_t position) {
    Control& c = control(strip);
    if (position < 0 || position >= int32_t(c.tabs.size())) return {};
    return c.tabs[size_t(position)].caption;
}

void HeadlessPlatform::set_tab_caption(ControlRef strip, int32_t position, const std::string& text) {
    Control& c = control(strip);
    if (position < 0 || position >= int32_t(c.tabs.size())) return;
    c.tabs[size_t(position)].caption = text;
}

void HeadlessPlatform::set_tab_hint(ControlRef strip, int32_t position, const std::string& text) {
    Control& c = control(strip);
    if (position < 0 || position >= int32_t(c.tabs.size())) return;
    c.tabs[size_t(position)].hint = text;
}

HeadlessPlatform::StripLayout HeadlessPlatform::strip_layout(Control& c) {
    StripLayout l;
    int32_t total = kFirstHeaderLeft;
    for (const Tab& tab : c.tabs) {
        l.widths.push_back(5 * gbk_length(tab.caption) + 5);
        total += l.widths.back();
    }
    const int32_t reserve = c.props.count(Prop::HeaderReserve) ? std::get<int32_t>(c.props[Prop::HeaderReserve]) : 0;
    const int32_t end = std::get<int32_t>(c.props[Prop::Width]) - reserve;
    l.view_right = total <= end ? end : end - kScrollArrowsWidth;
    // The furthest the headers scroll: the last header just fits.
    const int32_t n = int32_t(l.widths.size());
    int32_t last_first = n, used = 0;
    while (last_first > 0 && used + l.widths[size_t(last_first - 1)] <= l.view_right - kFirstHeaderLeft)
        used += l.widths[size_t(--last_first)];
    last_first = std::min(last_first, std::max(0, n - 1));
    const int32_t wanted = c.props.count(Prop::HeaderScroll) ? std::get<int32_t>(c.props[Prop::HeaderScroll]) : 0;
    l.first = std::clamp(wanted, 0, last_first);
    c.props[Prop::HeaderScroll] = l.first;
    return l;
}

Rect HeadlessPlatform::tab_rect(ControlRef strip, int32_t position) {
    Control& c = control(strip);
    if (position < 0 || position >= int32_t(c.tabs.size())) return {};
    const StripLayout l = strip_layout(c);
    const std::vector<int32_t>& widths = l.widths;
    const int32_t first = l.first;
    int32_t left = kFirstHeaderLeft;
    for (int32_t i = first; i < position; ++i) left += widths[size_t(i)];
    for (int32_t i = position; i < first; ++i) left -= widths[size_t(i)];
    int32_t side = std::get<int32_t>(c.props[Prop::HeaderSide]);
    int32_t top = side == 1 ? std::get<int32_t>(c.props[Prop::Height]) - kHeaderHeight : 0;
    return {left, top, widths[size_t(position)], kHeaderHeight};
}

Rect HeadlessPlatform::tab_view_rect(ControlRef strip) {
    Control& c = control(strip);
    int32_t side = std::get<int32_t>(c.props[Prop::HeaderSide]);
    int32_t top = side == 1 ? std::get<int32_t>(c.props[Prop::Height]) - kHeaderHeight : 0;
    return {kFirstHeaderLeft, top, strip_layout(c).view_right - kFirstHeaderLeft, kHeaderHeight};
}

void HeadlessPlatform::scroll_strip(ControlRef strip, int32_t headers) {
    Control& c = control(strip);
    trace.push_back("scroll_strip " + std::to_string(headers));
    const int32_t old = strip_layout(c).first;
    c.props[Prop::HeaderScroll] = old + headers;
    const int32_t now = strip_layout(c).first;
    if (now != old) raise(strip, EventKind::TabsScrolled, now);
}

// --- web view -------------------------------------------------------------------

void HeadlessPlatform::navigate(ControlRef view, const std::string& address) {
    control(view).web_calls.push_back("navigate " + address);
    trace.push_back("navigate " + describe(view) + " " + address);
}
void HeadlessPlatform::go_back(ControlRef view) { control(view).web_calls.push_back("go_back"); }
void HeadlessPlatform::go_forward(ControlRef view) { control(view).web_calls.push_back("go_forward"); }
void HeadlessPlatform::go_home(ControlRef view) { control(view).web_calls.push_back("go_home"); }
void HeadlessPlatform::reload(ControlRef view) { control(view).web_calls.push_back("reload"); }
void HeadlessPlatform::stop(ControlRef view) {
    control(view).web_calls.push_back("stop");
    trace.push_back("stop " + describe(view));
}
void HeadlessPlatform::accept_new_window(ControlRef view, uint64_t request) {
    control(view).web_calls.push_back("accept_new_window " + std::to_string(request));
}

void HeadlessPlatform::take_download(uint64_t id) { download_calls.push_back("take " + std::to_string(id)); }

void HeadlessPlatform::cancel_download(uint64_t id) { download_calls.push_back("cancel " + std::to_string(id)); }

void HeadlessPlatform::retry_download(uint64_t id) { download_calls.push_back("retry " + std::to_string(id)); }

void HeadlessPlatform::open_download(uint64_t id, bool folder) {
    download_calls.push_back((folder ? "folder " : "open ") + std::to_string(id));
}

void HeadlessPlatform::set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {
    shortcut_keys = keys;
}

bool HeadlessPlatform::try_close(ControlRef view) {
    Control& c = control(view);
    if (!c.page_asks) return true;
    c.web_calls.push_back("try_close");
    return false;
}

void HeadlessPlatform::set_location(ControlRef view, const std::string& address,
                                    const std::string& title) {
    Control& c = control(view);
    c.props[Prop::LocationAddress] = address;
    c.props[Prop::LocationTitle] = title;
}

// --- loop and program --------------------------------------------------------------

void HeadlessPlatform::process_events() {
    trace.push_back("process_events");
    if (on_process_events) on_process_events();
    // Only the events waiting now; those they post wait for the next call.
    size_t n = queue_.size();
    for (size_t i = 0; i < n && !queue_.empty(); ++i) {
        Event e = queue_.front();
        queue_.pop_front();
        if (exists(e.sender)) deliver(e);
    }
}

void HeadlessPlatform::activate(ControlRef window) {
    Control& w = control(window.window_ref());
    if (w.activated) return;
    w.activated = true;
    raise(window.window_ref(), EventKind::FirstActivated);
}

void HeadlessPlatform::run_message_loop() {
    trace.push_back("run_message_loop");
    loop_running = true;
    if (start_window_.window && exists(start_window_)) activate(start_window_);
    while (!queue_.empty() && exists(start_window_)) {
        Event e = queue_.front();
        queue_.pop_front();
        if (exists(e.sender)) deliver(e);
    }
    loop_running = false;
}

void HeadlessPlatform::register_exit_routine(std::function<void()> routine) {
    trace.push_back("register_exit_routine");
    exit_routine_ = std::move(routine);
}

void HeadlessPlatform::exit_program(int32_t code) {
    trace.push_back("exit_program " + std::to_string(code));
    exit_code = code;
    if (exit_routine_) {
        auto r = std::move(exit_routine_);
        exit_routine_ = nullptr;
        r();
    }
}

void HeadlessPlatform::set_runtime_error_hook(std::function<void(const std::string&)> hook) {
    trace.push_back("set_runtime_error_hook");
    error_hook_ = std::move(hook);
}

void HeadlessPlatform::report_runtime_error(const std::string& what) {
    runtime_errors.push_back(what);
    if (error_hook_) error_hook_(what);
}

std::string HeadlessPlatform::registry_key(RegistryRoot root, const std::string& path) {
    return (root == RegistryRoot::CurrentUser ? "HKCU\\" : "HKCR\\") + path;
}

std::string HeadlessPlatform::read_registry_text(RegistryRoot root, const std::string& key_path,
                                                 const std::string& fallback) {
    auto it = registry.find(registry_key(root, key_path));
    trace.push_back("read_registry_text " + registry_key(root, key_path));
    return it == registry.end() ? fallback : it->second;
}

void HeadlessPlatform::write_registry_value(RegistryRoot root, const std::string& key_path,
                                            const std::string& text) {
    trace.push_back("write_registry_value " + registry_key(root, key_path) + "=" + text);
    registry[registry_key(root, key_path)] = text;
}

}  // namespace tavrel
