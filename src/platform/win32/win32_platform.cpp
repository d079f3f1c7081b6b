/*
 * Keeps a record for each window and control and turns calls on those records into Win32 calls,
 * and window messages and timer ticks back into events for the program's sink. Records are looked
 * up by ControlRef or by window handle, and a ref is looked up again after an event because the
 * handler may have destroyed what it names. Destroying only unlinks and hides a record. Its native
 * window goes later, when a message posted to a hidden utility window is handled and neither an
 * event handler nor process_events is still running. Windows are loaded first, then
 * run_message_loop runs until the first window without an owner is gone. The window procedures
 * reach the one platform object through a global pointer that its constructor sets.
 */
#include "platform/win32/win32_platform.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/single_instance.h"
#include "app/text.h"
#include "platform/common/trace_names.h"
#include "platform/win32/win32_runtime.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_web_view.h"

namespace tavrel {

namespace {

using Clock = std::chrono::steady_clock;

// Nested process_events calls deeper than this return at once: each level
// runs arbitrary handlers, and a handler that calls process_events from an
// event that process_events itself dispatched would otherwise recurse
// without bound.
constexpr int kMaxProcessNesting = 4;
// One process_events call never runs longer than this, nor more messages:
// timers and the web control keep the queue busy, and the caller is waiting
// in the middle of its own work.
constexpr auto kProcessTimeBudget = std::chrono::milliseconds(200);
constexpr int kProcessMessageBudget = 1000;

// The window number fills the upper 32 bits and the control number the lower, so window 3 has the
// key 0x300000000 and its control 5 the key 0x300000005. A window's own record has control number
// 0.
uint64_t key_of(ControlRef r) { return (uint64_t(r.window) << 32) | r.control; }

// A text value is parsed to a number first, so a numeric property also accepts its value as text.
// as_text is the opposite way and turns 12 into "12".
int32_t as_int(const PropValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    return to_int32(text_to_number(std::get<std::string>(v)));
}

std::string as_text(const PropValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return std::to_string(std::get<int32_t>(v));
}

// Decides which type empty_value returns. A new text property has to be listed here, or reading it
// from a missing control gives the number 0 where the caller expects a string.
bool is_text_prop(Prop p) {
    switch (p) {
        case Prop::Tag: case Prop::Caption: case Prop::Text: case Prop::WindowClassName:
        case Prop::LocationAddress: case Prop::LocationTitle:
            return true;
        default:
            return false;
    }
}

PropValue empty_value(Prop p) { return is_text_prop(p) ? PropValue{std::string()} : PropValue{0}; }

// The step through intptr_t gives an integer of pointer size before the cast to a handle;
// native_handle makes the same trip in the other direction.
HWND hwnd_of(NativeHandle h) { return reinterpret_cast<HWND>(static_cast<intptr_t>(h)); }

// TAVREL_TRACE=1 in the environment prints every event on stderr.
bool tracing() {
    // Read once, on the first event, so changing the variable later has no effect. Unset, empty or
    // starting with '0' means off: "1" and "yes" turn tracing on, "0" and "01" do not.
    static const bool on = [] {
        const char* v = std::getenv("TAVREL_TRACE");
        return v && v[0] && v[0] != '0';
    }();
    return on;
}

// "\r\n" line ends for the controls that show several lines.
std::string windows_newlines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a bare newline gets a carriage return: "a\nb" becomes "a\r\nb", while "a\r\nb"
        // passes unchanged. Text that was converted before can therefore go through again.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// A registry path as the program writes it: "key\path\name", or
// "key\path\" for the key's default value.
struct RegistryPath {
    // `value` is the name of the registry value, not its data. When it is empty, reading and
    // writing pass a null name, which is how the registry calls address the default value.
    std::wstring key, value;
};

// Splits at the last backslash: "a\b\c" gives the key "a\b" and the name "c", and "a\b\" gives the
// key "a\b" with an empty name. Without a backslash the key stays empty, which opens the root
// itself, and the whole text is the name.
RegistryPath split_registry_path(const std::string& path) {
    RegistryPath out;
    const size_t slash = path.rfind('\\');
    if (slash == std::string::npos) {
        out.value = widen(path);
        return out;
    }
    out.key = widen(path.substr(0, slash));
    out.value = widen(path.substr(slash + 1));  // empty: the default value
    return out;
}

// Whatever is not ClassesRoot goes to the current user's hive, so a further root needs its own
// case here.
HKEY root_key(RegistryRoot root) { return root == RegistryRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER; }

// One structure is filled and reused for each class, so a field set for one carries over to the
// next unless it is reset. Keep that in mind when changing the order. The flag keeps a second
// platform object in the same process from registering again.
void register_classes() {
    static bool done = false;
    if (done) return;
    done = true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));  // the program's icon, on its windows too

    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);
    // The main window's class carries the single-instance name from the
    // start: a class cannot change once the window exists.
    const std::wstring main_class = widen(instance_guard_name);
    wc.lpszClassName = main_class.c_str();
    RegisterClassExW(&wc);

    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = kPageClass;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExW(&wc);
    // Taken back because the control and utility classes are registered from the same structure
    // and would inherit the page background.
    wc.hbrBackground = nullptr;

    // Controls set their cursor themselves: the frame canvas shows the
    // sizing cursors that the program chooses.
    wc.style = CS_DBLCLKS;
    wc.hCursor = nullptr;
    wc.lpfnWndProc = control_proc;
    wc.lpszClassName = kControlClass;
    RegisterClassExW(&wc);

    wc.style = 0;
    wc.lpfnWndProc = utility_proc;
    wc.lpszClassName = kUtilityClass;
    RegisterClassExW(&wc);
}

// Window procedures are plain functions without an object argument, so they find the platform
// here. While it is null they pass messages on to the default handling. The destructor clears it
// only if it still points to the object being destroyed.
Win32Platform* g_platform = nullptr;

}  // namespace

Win32Platform* current_platform() { return g_platform; }

WCtl::WCtl() = default;
// Frees what the record holds besides its window. The window itself is destroyed in flush_retired,
// which also drops the web control earlier, while its host window still exists.
WCtl::~WCtl() {
    web.reset();
    canvas_release(*this);
    if (back_brush) DeleteObject(back_brush);
}

// --- window procedures --------------------------------------------------------------

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // While CreateWindowExW is running the new window has no record yet, since load_window adds it
    // afterwards. Those early messages take the branch without a record and normally end in
    // DefWindowProcW.
    if (g_platform) {
        if (WCtl* w = g_platform->by_hwnd(hwnd)) {
            // Stays false for messages that were only observed, such as a move or an activation,
            // so that the default handling still runs. The window is still valid then, because
            // destroying it from a handler only hides it until a later message.
            bool handled = false;
            LRESULT r = g_platform->window_message(*w, msg, wp, lp, handled);
            if (handled) return r;
        } else {
            // A page container forwards its children's notifications.
            LRESULT r = 0;
            if (child_notification(*g_platform, msg, wp, lp, r)) return r;
            if (msg == WM_ERASEBKGND && erase_page(hwnd, reinterpret_cast<HDC>(wp))) return 1;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Serves the message-only window that carries the timers and the flush requests. Neither can hang
// on a control's window, which may disappear while the tick or request is still queued.
LRESULT CALLBACK utility_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_platform && msg == kMsgFlush) {
        g_platform->flush_retired();
        return 0;
    }
    if (g_platform && msg == WM_TIMER) {
        g_platform->timer_fired(wp);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- construction -------------------------------------------------------------------

Win32Platform::Win32Platform() {
    g_platform = this;
    // OleInitialize also succeeds when OLE was already started on this thread, and that success
    // must be balanced too. The destructor therefore calls OleUninitialize exactly when this is
    // true.
    com_started_ = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    register_classes();
    utility_hwnd_ = CreateWindowExW(0, kUtilityClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);

    int argc = 0;
    // The loop starts at 1 to leave out the program's own name. The array is a single block that
    // belongs to us and goes back through LocalFree.
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 1; i < argc; ++i) args_.push_back(narrow(argv[i]));
        LocalFree(argv);
    }

    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // A result equal to the buffer size means the path was cut, a smaller one is its length
        // without the terminator. The buffer grows from 260 to 520 to 1040 characters and so on
        // until the path fits.
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) {
            path.clear();
            break;
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // cut short: try with more room
    }
    const size_t slash = path.find_last_of(L"\\/");
    // Also the way taken when the path could not be read and is empty: the directory becomes "."
    // and the empty name is replaced just below.
    if (slash == std::wstring::npos) {
        run_dir_.assign(1, '.');
        exe_name_ = narrow(path);
    } else {
        // "C:" for a program in a drive's root: the caller adds the backslash.
        run_dir_ = narrow(path.substr(0, slash));
        exe_name_ = narrow(path.substr(slash + 1));
    }
    if (exe_name_.empty()) exe_name_ = "tavrel.exe";

    // Comes after the fallback name is in place, so it never gets an empty one.
    set_latest_document_mode(exe_name_);
}

// The order matters. The callbacks go first so that closing windows reaches no one, then the
// windows are retired and really destroyed while the utility window and OLE still exist, and only
// then do those two go.
Win32Platform::~Win32Platform() {
    // The program that received the events is gone by now.
    sink_ = nullptr;
    observer_ = nullptr;
    exit_routine_ = nullptr;
    error_hook_ = nullptr;
    // The refs are collected first because destroy_window takes records out of ctls_ and would
    // upset a loop over it. Each is looked up again, since an owner takes its owned windows along.
    std::vector<ControlRef> windows;
    for (auto& [k, c] : ctls_)
        if (c->is_window) windows.push_back(c->ref);
    for (ControlRef w : windows)
        if (WCtl* c = find(w)) destroy_window(*c);
    // With a depth above zero flush_retired would only post itself a message for later, and no
    // loop will run any more to receive it.
    deliver_depth_ = process_depth_ = 0;
    flush_retired();
    if (utility_hwnd_) DestroyWindow(static_cast<HWND>(utility_hwnd_));
    if (com_started_) OleUninitialize();
    if (g_platform == this) g_platform = nullptr;
}

// --- records ------------------------------------------------------------------------

WCtl* Win32Platform::find(ControlRef ref) {
    // A retired record is no longer in the map even though it still exists in memory, so a ref
    // kept across an event gives nullptr once its control is gone. That is the test to make after
    // each raise.
    auto it = ctls_.find(key_of(ref));
    return it == ctls_.end() ? nullptr : it->second.get();
}

WCtl* Win32Platform::by_hwnd(void* hwnd) {
    auto it = hwnds_.find(hwnd);
    return it == hwnds_.end() ? nullptr : it->second;
}

WCtl* Win32Platform::window_of(const WCtl& c) { return find(c.ref.window_ref()); }

// The map owns the record, and hwnds_ only points into it. The record sits on the heap, so the
// returned reference stays good while others are added. A control arrives without a window handle,
// and build_control enters the handle once it exists.
WCtl& Win32Platform::add_record(std::unique_ptr<WCtl> c) {
    WCtl& r = *c;
    if (r.hwnd) hwnds_[r.hwnd] = &r;
    ctls_[key_of(r.ref)] = std::move(c);
    return r;
}

// Unlinks now and destroys later. The record leaves both maps, loses its timer and is hidden, but
// stays alive in retired_, because code further up the stack may hold a reference to it. A second
// call for the same ref finds nothing and returns.
void Win32Platform::retire(WCtl& c) {
    auto it = ctls_.find(key_of(c.ref));
    if (it == ctls_.end()) return;
    // Taken out before the erase, which would otherwise destroy the record that `c` refers to.
    std::unique_ptr<WCtl> rec = std::move(it->second);
    ctls_.erase(it);
    rec->dead = true;
    if (rec->timer_id) {
        KillTimer(static_cast<HWND>(utility_hwnd_), rec->timer_id);
        timers_.erase(rec->timer_id);
        rec->timer_id = 0;
    }
    if (rec->hwnd) {
        // Removed before hiding, so that window_proc finds no record for the messages that hiding
        // sends and raises no events from them.
        hwnds_.erase(rec->hwnd);
        ShowWindow(rec->hwnd, SW_HIDE);
    }
    retired_.push_back(std::move(rec));
    schedule_flush();
}

void Win32Platform::schedule_flush() {
    // At most one request is under way at a time. The flag holds whether the post succeeded, so
    // after a failed post the next call tries again.
    if (flush_posted_ || retired_.empty() || !utility_hwnd_) return;
    flush_posted_ = PostMessageW(static_cast<HWND>(utility_hwnd_), kMsgFlush, 0, 0) != 0;
}

void Win32Platform::flush_retired() {
    // Cleared before the test below, or schedule_flush would take the request for still pending
    // and not post a new one.
    flush_posted_ = false;
    // A handler further up the stack may still use a record.
    if (deliver_depth_ > 0 || process_depth_ > 0) {
        schedule_flush();
        return;
    }
    // The list is moved to a local because destroying windows sends messages. A record retired
    // meanwhile goes into the emptied retired_ and waits for the next flush, and the loops below
    // are not disturbed.
    auto list = std::move(retired_);
    retired_.clear();
    // Controls before their windows: a web control lets go of its host first.
    for (auto& c : list) {
        if (c->is_window) continue;
        c->web.reset();
        if (c->hwnd && IsWindow(c->hwnd)) DestroyWindow(c->hwnd);
        c->hwnd = nullptr;
    }
    for (auto& c : list) {
        if (!c->is_window) continue;
        // IsWindow guards against a handle the system has already destroyed together with an
        // owner. The tooltip window made by set_tooltip needs no step of its own: it is owned by
        // this window and goes with it.
        if (c->hwnd && IsWindow(c->hwnd)) DestroyWindow(c->hwnd);
        c->hwnd = nullptr;
    }
}

// --- events -------------------------------------------------------------------------

void Win32Platform::set_event_sink(EventSink sink) { sink_ = std::move(sink); }

// Handlers can nest, so the senders form a stack and the innermost one counts. Outside a handler
// the ref is empty. The observer runs before the push and therefore still sees the sender of the
// surrounding event.
ControlRef Win32Platform::event_sender() { return senders_.empty() ? ControlRef{} : senders_.back(); }

// Fills in form, sender and handler from the record, and a dead record raises nothing. The handler
// may destroy the control, so callers with more to do keep the ref and look the record up again
// afterwards.
void Win32Platform::raise(WCtl& c, EventKind kind, int32_t a, int32_t b, int32_t cc) {
    if (c.dead) return;
    Event e;
    e.kind = kind;
    e.form = c.form;
    e.sender = c.ref;
    e.handler = c.handler;
    e.a = a;
    e.b = b;
    e.c = cc;
    deliver(e);
}

void Win32Platform::deliver(const Event& e) {
    if (tracing())
        std::fprintf(stderr, "tavrel: event %s form %u handler %u sender %u:%u a=%d b=%d c=%d %s\n", event_kind_name(e.kind),
                     unsigned(e.form), e.handler, e.sender.window, e.sender.control, e.a, e.b, e.c, e.text.c_str());
    if (observer_) {
        // Called through a copy, so the observer may be replaced while it runs.
        EventSink observer = observer_;
        observer(e);
    }
    if (!sink_) return;
    EventSink sink = sink_;  // the handler may replace the sink
    senders_.push_back(e.sender);
    // While this is above zero flush_retired puts itself off, which keeps the records in use by
    // the callers alive. The exceptions are caught below so that the depth and the sender stack
    // are always brought back.
    ++deliver_depth_;
    // Nothing may unwind through the system's frames that called us.
    try {
        sink(e);
    } catch (const std::exception& ex) {
        report_runtime_error(ex.what());
    } catch (...) {
        report_runtime_error("unknown exception in an event handler");
    }
    --deliver_depth_;
    senders_.pop_back();
    // Only the outermost handler asks for the flush. The call does nothing when nothing is retired
    // or a request is already posted.
    if (deliver_depth_ == 0 && process_depth_ == 0) schedule_flush();
}

// --- windows ------------------------------------------------------------------------

ControlRef Win32Platform::load_window(const FormSpec& form, ControlRef parent, bool modal) {
    auto rec = std::make_unique<WCtl>();
    WCtl& w = *rec;
    // The window number is shared by the window and its controls, which differ in the second
    // number; 0 there is the window itself.
    w.ref = {next_window_++, 0};
    w.form = form.id;
    w.is_window = true;
    w.name = form.name;
    w.ui = this;
    w.left = form.left;
    w.top = form.top;
    w.width = form.width;
    w.height = form.height;
    w.visible = form.visible;
    w.caption = form.caption ? form.caption : "";
    w.back_colour = form.back_colour;
    w.border = form.border;
    // A parent that no longer exists counts as none: the window then gets the styles of an
    // independent one and may become the start window.
    WCtl* owner = parent.window ? find(parent.window_ref()) : nullptr;
    if (owner) w.parent = owner->ref;

    // Neither style makes the window visible. It is shown at the very end, after its controls
    // exist and the Created handler has run.
    DWORD style = WS_CLIPCHILDREN;
    DWORD ex_style = 0;
    if (form.border) {
        style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    } else {
        // Borderless, yet sizable by the system's sizing loop (the client
        // area covers the whole window) and minimisable from the taskbar.
        style |= WS_POPUP;
        if (!owner) style |= WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX;
        // A strip that follows its owner: no taskbar entry, never takes the focus.
        if (owner) ex_style |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    }
    const std::wstring class_name = form.id == FormId::Main ? widen(instance_guard_name) : std::wstring(kWindowClass);
    const std::wstring title = widen(w.caption);
    w.class_name = narrow(class_name);
    HWND hwnd = CreateWindowExW(ex_style, class_name.c_str(), title.c_str(), style, w.left, w.top, w.width, w.height,
                                owner ? owner->hwnd : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // The record has not been added yet, so it simply goes away here. The caller gets an empty ref
    // and no event is raised.
    if (!hwnd) {
        report_runtime_error("cannot create the window " + w.name);
        return {};
    }
    w.hwnd = hwnd;
    if (form.border) {
        // The form's rectangle is the outer one; make sure a frame of another
        // size did not change it.
        SetWindowPos(hwnd, nullptr, w.left, w.top, w.width, w.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    ControlRef ref = w.ref;
    add_record(std::move(rec));
    // The first window without an owner decides how long run_message_loop runs.
    if (!start_window_.window && !owner) start_window_ = ref;
    // The first size calculation ran before the record existed: once more,
    // now that a borderless window can give all of itself to its client area.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);

    // Controls in the form's order; each new child window goes to the bottom
    // of its siblings, so the first control of the form lies on top.
    for (const ControlSpec& declared : form.controls) {
        auto c = std::make_unique<WCtl>();
        c->ref = {ref.window, declared.id};
        c->form = form.id;
        c->handler = declared.id;
        c->kind = declared.kind;
        c->name = declared.name;
        c->ui = this;
        c->left = declared.left;
        c->top = declared.top;
        c->width = declared.width;
        c->height = declared.height;
        c->visible = declared.visible;
        c->enabled = declared.enabled;
        c->caption = declared.text ? declared.text : "";
        c->text = c->caption;
        c->text_colour = declared.text_colour;
        c->back_colour = declared.back_colour;
        c->font = declared.font;
        c->picture = declared.picture ? declared.picture : "";
        c->border = declared.border;
        for (const char* item : declared.items) {
            if (declared.kind == Kind::TabStrip) c->tabs.push_back({item, {}});
            else c->items.emplace_back(item);
        }
        // A strip declared with tabs starts on the first one without a TabSelected event; -1
        // stands for no tab.
        if (declared.kind == Kind::TabStrip) c->selected_tab = c->tabs.empty() ? -1 : 0;
        HWND parent_hwnd = hwnd;
        if (declared.parent) {
            // Only controls listed earlier in the form have a record by now, so a holder must come
            // before the controls on its page. Otherwise the control is placed on the window
            // itself.
            WCtl* holder = find({ref.window, declared.parent});
            if (holder && !holder->pages.empty()) parent_hwnd = holder->pages.front();
        }
        WCtl& added = add_record(std::move(c));
        // The record is added first because the events of a web view look it up by ref.
        build_control(added, parent_hwnd);
        if (added.kind == Kind::Timer) set_timer(added, declared.timer_period);
    }

    // Raised when the last control exists but nothing is on the screen yet, so the handler can
    // arrange the window unseen.
    raise(*find(ref), EventKind::Created);

    // The created handling may have changed anything, the window's own visibility included.
    if (WCtl* again = find(ref); again && again->visible) {
        ShowWindow(again->hwnd, again->parent.window ? SW_SHOWNOACTIVATE : SW_SHOW);
        // No control takes the focus by itself: an edit box would lose its hint.
        if (!again->parent.window) SetFocus(again->hwnd);
        // A window shown without activation gets no WM_ACTIVATE of its own from this, yet it
        // should still report FirstActivated. Whichever message comes first raises the event, and
        // the `activated` flag keeps the other from repeating it.
        PostMessageW(again->hwnd, kMsgFirstShown, 0, 0);
    }
    (void)modal;
    // The window may already be gone if a handler destroyed it, which window_exists tells.
    return ref;
}

void Win32Platform::build_control(WCtl& c, void* parent) {
    // Kept for controls without a window too, because clone_control builds the copy on the same
    // parent.
    c.parent_hwnd = static_cast<HWND>(parent);
    if (c.kind == Kind::Timer || c.kind == Kind::Inert) return;
    if (c.kind == Kind::WebView) {
        create_web_view(c);
    } else {
        c.hwnd = create_control_window(c, c.parent_hwnd);
    }
    // The record stays when no window could be made. Its stored properties can still be read and
    // written, which is why the code that sets them tests the handle.
    if (!c.hwnd) return;
    hwnds_[c.hwnd] = &c;
    SetWindowPos(c.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (c.visible) ShowWindow(c.hwnd, SW_SHOWNA);
}

void Win32Platform::create_web_view(WCtl& c) {
    c.hwnd = CreateWindowExW(0, kControlClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, c.left, c.top,
                             std::max(0, c.width), std::max(0, c.height), c.parent_hwnd, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!c.hwnd) return;
    // The callback keeps the ref rather than the record, as an event may arrive after the control
    // was retired. The web view does not know its place in the form, so form, sender and handler
    // are filled in here.
    ControlRef ref = c.ref;
    c.web = std::make_unique<Win32WebView>(c.hwnd, [this, ref](const Event& ev) {
        WCtl* v = find(ref);
        if (!v || v->dead) return;
        Event e = ev;
        e.form = v->form;
        e.sender = ref;
        e.handler = v->handler;
        deliver(e);
    });
}

bool Win32Platform::window_exists(ControlRef window) {
    // False as soon as the window is retired, though its native window exists until the next
    // flush.
    WCtl* w = find(window.window_ref());
    return w && w->is_window;
}

void Win32Platform::destroy(ControlRef ref) {
    WCtl* c = find(ref);
    if (!c) return;
    if (c->is_window) destroy_window(*c);
    else retire(*c);
}

// Destroyed is raised first, while the window and its controls can still be read. Then the owned
// windows go, then the controls, then the window. The flag stops the recursion when the handler
// destroys the same window again.
void Win32Platform::destroy_window(WCtl& w) {
    if (w.dying) return;
    w.dying = true;
    ControlRef ref = w.ref;
    raise(w, EventKind::Destroyed);
    // Owned windows go with their owner.
    std::vector<ControlRef> owned;
    for (auto& [k, c] : ctls_)
        if (c->is_window && c->parent == ref) owned.push_back(c->ref);
    for (ControlRef o : owned)
        if (WCtl* c = find(o)) destroy_window(*c);
    // Plain pointers are enough here: retire moves each record to retired_ instead of freeing it.
    // The owned windows above needed refs because their Destroyed handlers may remove further
    // windows.
    std::vector<WCtl*> doomed;
    for (auto& [k, c] : ctls_)
        if (c->ref.window == ref.window && !c->is_window) doomed.push_back(c.get());
    for (WCtl* c : doomed) retire(*c);
    if (WCtl* again = find(ref)) retire(*again);
    if (ref == start_window_) {
        // The loop tests this only between messages and would otherwise sit in GetMessageW until
        // something else happened.
        start_window_gone_ = true;
        PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the loop
    }
}

// `handled` set to true makes the result final, otherwise DefWindowProcW runs next. Notifications
// from child controls are tried before anything else.
intptr_t Win32Platform::window_message(WCtl& w, unsigned msg, uintptr_t wp, intptr_t lp, bool& handled) {
    LRESULT result = 0;
    if (child_notification(*this, msg, wp, lp, result)) {
        handled = true;
        return result;
    }
    switch (msg) {
        case WM_NCCALCSIZE:
            // A borderless window's client area is all of it.
            if (!w.border && wp) {
                // The proposed window rectangle is left as it came, and returning 0 takes it as
                // the client area, so no room is kept for a frame.
                handled = true;
                return 0;
            }
            break;
        case WM_NCACTIVATE:
            if (!w.border) {
                // Nothing of a frame to draw, and no redraw of one either.
                handled = true;
                // TRUE lets the change of activation go ahead; FALSE would refuse to let the
                // window become inactive.
                return TRUE;
            }
            break;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(w.hwnd, &r);
            HBRUSH brush = CreateSolidBrush(colour_ref(w.back_colour == kNoColour ? GetSysColor(COLOR_BTNFACE) : w.back_colour));
            FillRect(reinterpret_cast<HDC>(wp), &r, brush);
            DeleteObject(brush);
            handled = true;
            return 1;
        }
        // Left unhandled on purpose, since the default handling of this message is what sends
        // WM_SIZE and WM_MOVE.
        case WM_WINDOWPOSCHANGED:
            window_geometry_changed(w);
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !w.activated) {
                w.activated = true;
                raise(w, EventKind::FirstActivated);
            }
            break;
        case kMsgFirstShown:
            // A window hidden again before this message arrives is not counted as activated; a
            // later WM_ACTIVATE can still raise the event.
            if (!w.activated && IsWindowVisible(w.hwnd)) {
                w.activated = true;
                raise(w, EventKind::FirstActivated);
            }
            handled = true;
            return 0;
        case WM_CLOSE:
            // The default handling would destroy the native window at once. destroy_window hides
            // it and leaves the rest to the flush, so records in use stay valid.
            destroy_window(w);
            handled = true;
            return 0;
        default:
            break;
    }
    return 0;
}

WCtl* Win32Platform::strip_of_tooltip(void* tooltip) {
    // The records do not hold the tooltip that a tab control makes for itself, so each strip is
    // asked for its own.
    for (auto& [k, c] : ctls_)
        if (c->kind == Kind::TabStrip && c->hwnd &&
            reinterpret_cast<void*>(SendMessageW(c->hwnd, TCM_GETTOOLTIPS, 0, 0)) == tooltip)
            return c.get();
    return nullptr;
}

void Win32Platform::timer_fired(uintptr_t id) {
    // Timer ids name the timer controls.
    auto it = timers_.find(UINT_PTR(id));
    // A WM_TIMER already in the queue still arrives after KillTimer. Each start takes a new number
    // from next_timer_, so such a late tick finds no entry and cannot be mistaken for the
    // restarted timer.
    if (it == timers_.end()) return;
    if (WCtl* t = find(it->second)) raise(*t, EventKind::TimerTick);
}

void Win32Platform::window_geometry_changed(WCtl& w) {
    // A minimised window reports a place off the screen, which must not overwrite the rectangle it
    // returns to.
    if (w.dead || IsIconic(w.hwnd)) return;
    RECT r;
    if (!GetWindowRect(w.hwnd, &r)) return;
    const int32_t left = r.left, top = r.top, width = r.right - r.left, height = r.bottom - r.top;
    // The program's own writes were stored before they were made: only a
    // change by the user or the system differs from the record.
    const bool moved = left != w.left || top != w.top;
    const bool sized = width != w.width || height != w.height;
    // Stored before the events, so handlers read the new values. Dragging a window from 100,100 to
    // 140,100 at the same size raises PositionChanged only.
    w.left = left;
    w.top = top;
    w.width = width;
    w.height = height;
    ControlRef ref = w.ref;
    if (moved) raise(w, EventKind::PositionChanged);
    if (WCtl* again = find(ref); again && sized) raise(*again, EventKind::SizeChanged);
}

// The record is changed before the window, so the WM_WINDOWPOSCHANGED that follows finds no
// difference and the events come once, from here. If the system settles on another size, that
// message reports it. Writing the present rectangle again returns early, which also stops a
// handler that sets the same value from recursing.
void Win32Platform::move_size_window(WCtl& w, int32_t left, int32_t top, int32_t width, int32_t height) {
    const bool moved = left != w.left || top != w.top;
    const bool sized = width != w.width || height != w.height;
    if (!moved && !sized) return;
    w.left = left;
    w.top = top;
    w.width = width;
    w.height = height;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!moved) flags |= SWP_NOMOVE;
    if (!sized) flags |= SWP_NOSIZE;
    if (IsIconic(w.hwnd)) {
        // A minimised window keeps the rectangle for when it comes back.
        WINDOWPLACEMENT place{};
        place.length = sizeof place;
        // Read first so that only the normal rectangle changes and the minimised state stays. It
        // is given by its edges: left 100 and width 800 make a right edge of 900.
        GetWindowPlacement(w.hwnd, &place);
        place.rcNormalPosition = RECT{left, top, left + width, top + height};
        SetWindowPlacement(w.hwnd, &place);
    } else {
        SetWindowPos(w.hwnd, nullptr, left, top, std::max(0, width), std::max(0, height), flags);
    }
    ControlRef ref = w.ref;
    if (moved) raise(w, EventKind::PositionChanged);
    // Looked up again because the PositionChanged handler may have destroyed the window.
    if (WCtl* again = find(ref); again && sized) raise(*again, EventKind::SizeChanged);
}

// --- controls -----------------------------------------------------------------------

ControlRef Win32Platform::clone_control(ControlRef templ) {
    WCtl* t = find(templ);
    if (!t || t->is_window) {
        report_runtime_error("clone_control: no such control");
        return {};
    }
    auto rec = std::make_unique<WCtl>();
    WCtl& c = *rec;
    c.ref = {templ.window, next_clone_++};
    c.form = t->form;
    // The copy shares the template's handler, and the sender's ref tells the two apart. Values
    // come from the template's record, so text typed into an edit box since the last write is not
    // copied, nor is the tag.
    c.handler = t->handler;
    c.kind = t->kind;
    c.name = t->name;
    c.ui = this;
    c.left = t->left;
    c.top = t->top;
    c.width = t->width;
    c.height = t->height;
    // A copy starts hidden whatever its template shows, so the caller can place it before making
    // it visible.
    c.visible = false;
    c.enabled = t->enabled;
    c.caption = t->caption;
    c.text = t->text;
    c.text_colour = t->text_colour;
    c.back_colour = t->back_colour;
    c.pen_colour = t->pen_colour;
    c.font = t->font;
    c.picture = t->picture;
    c.border = t->border;
    c.items = t->items;
    c.tabs = t->tabs;
    c.selected_tab = t->selected_tab;
    c.header_side = t->header_side;
    c.drawn_side = t->drawn_side;
    HWND parent = t->parent_hwnd;
    HWND template_hwnd = t->hwnd;
    const int32_t period = t->timer_period;
    WCtl& added = add_record(std::move(rec));
    added.visible = false;
    build_control(added, parent);
    if (added.hwnd && template_hwnd) {
        // Right above its template.
        HWND above = GetWindow(template_hwnd, GW_HWNDPREV);
        // SetWindowPos puts a window directly below the one it is given, so the template's upper
        // neighbour is passed. A template that is already on top has none, and the copy goes to
        // the top.
        SetWindowPos(added.hwnd, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // A copied timer starts at once if its template has a positive period.
    if (added.kind == Kind::Timer) set_timer(added, period);
    return added.ref;
}

void Win32Platform::place_control(WCtl& c) {
    if (c.kind == Kind::Canvas) canvas_resize(c);
    if (!c.hwnd) return;
    // Only the window gets the extra room: a box 24 high gets a window of 184, while the Height
    // property still reads 24.
    int32_t height = c.height;
    // A combo box's window reaches down over its list.
    if (c.kind == Kind::ComboBox) height += 160;
    SetWindowPos(c.hwnd, nullptr, c.left, c.top, std::max(0, c.width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (c.web) c.web->resized();
}

void Win32Platform::set_timer(WCtl& c, int32_t period) {
    c.timer_period = period;
    HWND utility = static_cast<HWND>(utility_hwnd_);
    // The old timer is always removed first, so writing the same period again restarts the wait,
    // and zero or a negative period leaves the timer stopped.
    if (c.timer_id) {
        KillTimer(utility, c.timer_id);
        timers_.erase(c.timer_id);
        c.timer_id = 0;
    }
    if (period > 0 && utility) {
        const UINT_PTR id = next_timer_++;
        // Periods below the system's minimum run at the minimum (about 10 ms).
        if (SetTimer(utility, id, UINT(period), nullptr)) {
            c.timer_id = id;
            timers_[id] = c.ref;
        }
    }
}

PropValue Win32Platform::get_property(ControlRef ref, Prop prop) {
    WCtl* c = find(ref);
    // A missing control gives an empty value of the property's own type rather than an error, so a
    // late read from a handler still works.
    if (!c) return empty_value(prop);
    if (c->is_window) {
        switch (prop) {
            case Prop::Left: return c->left;
            case Prop::Top: return c->top;
            case Prop::Width: return c->width;
            case Prop::Height: return c->height;
            case Prop::Visible: return c->visible ? 1 : 0;
            case Prop::Enabled: return c->enabled ? 1 : 0;
            case Prop::Tag: return c->tag;
            case Prop::Caption: return c->caption;
            // Asked from the system, as the user can minimise the window too. 2 means minimised;
            // anything else, maximised included, reads as 0.
            case Prop::WindowState: return IsIconic(c->hwnd) ? 2 : 0;
            case Prop::WindowClassName: {
                wchar_t name[257] = {};
                int n = GetClassNameW(c->hwnd, name, 256);
                return n > 0 ? narrow(std::wstring_view(name, size_t(n))) : c->class_name;
            }
            default: return empty_value(prop);
        }
    }
    switch (prop) {
        case Prop::Left: return c->left;
        case Prop::Top: return c->top;
        case Prop::Width: return c->width;
        case Prop::Height: return c->height;
        case Prop::Visible: return c->visible ? 1 : 0;
        case Prop::Enabled: return c->enabled ? 1 : 0;
        case Prop::Tag: return c->tag;
        case Prop::Caption: return c->caption;
        case Prop::Text:
            // The user types into the native control, so it holds the current text; the record has
            // only what the program last wrote.
            if (c->kind == Kind::EditBox && c->hwnd) {
                const int n = GetWindowTextLengthW(c->hwnd);
                // One more character for the terminator. The reported length can be larger than
                // the real one, so the text is cut to what was actually copied.
                std::wstring text(size_t(std::max(0, n)) + 1, L'\0');
                const int got = GetWindowTextW(c->hwnd, text.data(), n + 1);
                text.resize(size_t(std::max(0, got)));
                return narrow(text);
            }
            return c->text;
        case Prop::TextColour: return c->text_colour;
        case Prop::PenColour: return c->pen_colour;
        case Prop::TimerPeriod: return c->timer_period;
        case Prop::SelectedItem:
            if (c->kind == Kind::ComboBox && c->hwnd) return int32_t(SendMessageW(c->hwnd, CB_GETCURSEL, 0, 0));
            return -1;
        case Prop::HeaderSide: return c->header_side;
        case Prop::SelectedTab: return c->selected_tab;
        case Prop::HeaderScroll: return c->kind == Kind::TabStrip ? strip_first_header(*c) : 0;
        case Prop::HeaderReserve: return c->header_reserve;
        case Prop::HeaderHeight: return c->kind == Kind::TabStrip ? strip_header_height(*c) : 0;
        case Prop::PageWidth: return c->kind == Kind::TabStrip ? strip_page_rect(*c).width : 0;
        case Prop::PageHeight: return c->kind == Kind::TabStrip ? strip_page_rect(*c).height : 0;
        case Prop::LocationAddress: return c->web ? c->web->location_address() : std::string();
        case Prop::LocationTitle: return c->web ? c->web->location_title() : std::string();
        default: return empty_value(prop);
    }
}

void Win32Platform::set_property(ControlRef ref, Prop prop, const PropValue& value) {
    WCtl* c = find(ref);
    if (!c) return;
    if (c->is_window) set_window_property(*c, prop, value);
    else set_control_property(*c, prop, value);
}

void Win32Platform::set_window_property(WCtl& w, Prop prop, const PropValue& value) {
    switch (prop) {
        // Each of these changes one value and takes the other three from the record. Writing Left
        // and then Width therefore makes two separate changes, each with its own event.
        case Prop::Left: move_size_window(w, as_int(value), w.top, w.width, w.height); break;
        case Prop::Top: move_size_window(w, w.left, as_int(value), w.width, w.height); break;
        case Prop::Width: move_size_window(w, w.left, w.top, as_int(value), w.height); break;
        case Prop::Height: move_size_window(w, w.left, w.top, w.width, as_int(value)); break;
        case Prop::Visible:
            w.visible = as_int(value) != 0;
            // An owned window is shown without taking the activation from its owner, as in
            // load_window.
            ShowWindow(w.hwnd, w.visible ? (w.parent.window ? SW_SHOWNOACTIVATE : SW_SHOW) : SW_HIDE);
            break;
        case Prop::Enabled:
            w.enabled = as_int(value) != 0;
            EnableWindow(w.hwnd, w.enabled);
            break;
        case Prop::Tag: w.tag = as_text(value); break;
        case Prop::Caption: {
            w.caption = as_text(value);
            const std::wstring title = widen(w.caption);
            SetWindowTextW(w.hwnd, title.c_str());
            break;
        }
        case Prop::WindowState: {
            const int32_t state = as_int(value);
            // 2 minimises, and 0 restores only a window that is minimised, so it does not disturb
            // a visible one. Other values are ignored.
            if (state == 2) ShowWindow(w.hwnd, SW_MINIMIZE);
            else if (state == 0 && IsIconic(w.hwnd)) ShowWindow(w.hwnd, SW_RESTORE);
            break;
        }
        case Prop::WindowClassName:
            // The class was chosen when the window was made; the name asked
            // for is the one it was registered under, and it reads back as such.
            break;
        default:
            break;
    }
}

void Win32Platform::set_control_property(WCtl& c, Prop prop, const PropValue& value) {
    switch (prop) {
        case Prop::Left: c.left = as_int(value); place_control(c); break;
        case Prop::Top: c.top = as_int(value); place_control(c); break;
        case Prop::Width: c.width = as_int(value); place_control(c); break;
        case Prop::Height: c.height = as_int(value); place_control(c); break;
        case Prop::Visible:
            c.visible = as_int(value) != 0;
            // Reset so that the control does not come back still marked as hovered or held down.
            if (!c.visible) c.hover = c.pressed = false;
            if (c.hwnd) ShowWindow(c.hwnd, c.visible ? SW_SHOWNA : SW_HIDE);
            break;
        case Prop::Enabled:
            c.enabled = as_int(value) != 0;
            if (!c.enabled) c.pressed = false;
            if (c.hwnd) {
                EnableWindow(c.hwnd, c.enabled);
                InvalidateRect(c.hwnd, nullptr, TRUE);
            }
            break;
        case Prop::Tag: c.tag = as_text(value); break;
        case Prop::Caption: {
            c.caption = as_text(value);
            // A button holds its caption as window text. For the other kinds the record is enough
            // and the window is only repainted.
            if (c.hwnd && c.kind == Kind::Button) {
                const std::wstring text = widen(c.caption);
                SetWindowTextW(c.hwnd, text.c_str());
            } else if (c.hwnd) {
                InvalidateRect(c.hwnd, nullptr, TRUE);
            }
            break;
        }
        case Prop::Text:
            c.text = as_text(value);
            if (c.kind == Kind::EditBox && c.hwnd) {
                const std::wstring text = widen(c.text);
                SetWindowTextW(c.hwnd, text.c_str());
            }
            break;
        case Prop::TextColour:
            c.text_colour = as_int(value);
            if (c.hwnd) InvalidateRect(c.hwnd, nullptr, TRUE);
            break;
        case Prop::PenColour: c.pen_colour = as_int(value); break;
        case Prop::TimerPeriod: set_timer(c, as_int(value)); break;
        case Prop::SelectedItem:
            if (c.kind == Kind::ComboBox && c.hwnd) {
                int32_t index = as_int(value);
                // An index outside the list clears the selection: with three items, 0 to 2 are
                // valid and 3 becomes -1.
                if (index < -1 || index >= int32_t(c.items.size())) index = -1;
                // Only a choice of the user raises ListItemSelected; this one sends nothing.
                SendMessageW(c.hwnd, CB_SETCURSEL, WPARAM(index), 0);
            }
            break;
        case Prop::HeaderSide:
            // The value is stored and read back whatever it is, but only 0 and 1 change the side
            // that is drawn. After writing 2 the strip stays on the side it had.
            c.header_side = as_int(value);
            if (c.header_side == 0 || c.header_side == 1) {
                c.drawn_side = c.header_side;
                if (c.kind == Kind::TabStrip) strip_set_side(c);
            }
            break;
        case Prop::SelectedTab:
            // Without a forced event, writing the tab that is already selected raises nothing.
            if (c.kind == Kind::TabStrip) select_strip_tab(c, as_int(value), false);
            break;
        case Prop::HeaderScroll:
            if (c.kind == Kind::TabStrip) strip_scroll_to(c, as_int(value));
            break;
        case Prop::HeaderReserve:
            c.header_reserve = std::max(0, as_int(value));
            break;
        default:
            break;
    }
}

NativeHandle Win32Platform::native_handle(ControlRef ref) {
    WCtl* c = find(ref);
    if (!c || !c->hwnd) return 0;
    return static_cast<NativeHandle>(reinterpret_cast<intptr_t>(c->hwnd));
}

void Win32Platform::redraw(ControlRef control) {
    if (WCtl* c = find(control); c && c->hwnd) InvalidateRect(c->hwnd, nullptr, TRUE);
}

void Win32Platform::refresh_display(ControlRef window) {
    // Paints the window and its children before returning, while redraw only marks one control to
    // be painted when the queue gets to it.
    if (WCtl* w = find(window.window_ref()); w && w->hwnd)
        RedrawWindow(w->hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

int32_t Win32Platform::client_width(ControlRef window) {
    WCtl* w = find(window.window_ref());
    if (!w) return 0;
    RECT r{};
    // A minimised window has no useful client area. Without a border the client area is the whole
    // window, so the recorded width is the answer; with one it is not known here and 0 is
    // returned. client_height does the same.
    if (IsIconic(w->hwnd) || !GetClientRect(w->hwnd, &r)) return w->border ? 0 : w->width;
    return r.right - r.left;
}

int32_t Win32Platform::client_height(ControlRef window) {
    WCtl* w = find(window.window_ref());
    if (!w) return 0;
    RECT r{};
    if (IsIconic(w->hwnd) || !GetClientRect(w->hwnd, &r)) return w->border ? 0 : w->height;
    return r.bottom - r.top;
}

void Win32Platform::set_window_opacity(NativeHandle window, int32_t alpha) {
    HWND hwnd = hwnd_of(window);
    if (!IsWindow(hwnd)) return;
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    // The opacity call works only on a layered window, so the style is added on first use and
    // stays. Alpha is limited to 0 (invisible) to 255 (opaque), so 300 counts as 255.
    if (!(ex & WS_EX_LAYERED)) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    SetLayeredWindowAttributes(hwnd, 0, BYTE(std::clamp(alpha, 0, 255)), LWA_ALPHA);
}

void Win32Platform::set_tooltip(NativeHandle control, const std::string& text, bool balloon, bool centred) {
    HWND target = hwnd_of(control);
    WCtl* c = by_hwnd(target);
    if (!c) return;
    WCtl* w = c->is_window ? c : window_of(*c);
    if (!w || !w->hwnd) return;
    // One tooltip window serves the window and its controls and is made on first use. The
    // `balloon` of that first call thus decides the style for the later ones.
    if (!w->tooltip) {
        DWORD style = WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX;
        if (balloon) style |= TTS_BALLOON;
        w->tooltip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, w->hwnd, nullptr, GetModuleHandleW(nullptr),
                                     nullptr);
        if (!w->tooltip) return;
        // A width limit lets the hints that hold line breaks show them.
        SendMessageW(w->tooltip, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    std::wstring wide = widen(windows_newlines(text));
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // The tool is named by its window handle, and the tooltip watches that window's mouse messages
    // itself, so nothing has to be forwarded to it.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS | (centred ? TTF_CENTERTIP : 0);
    info.hwnd = GetParent(target) ? GetParent(target) : target;
    info.uId = reinterpret_cast<UINT_PTR>(target);
    info.lpszText = wide.data();
    TTTOOLINFOW existing = info;
    // This copy only asks whether the tool is already there. With a null pointer the tooltip does
    // not write its old text over the new one in `wide`.
    existing.lpszText = nullptr;
    if (SendMessageW(w->tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&existing)))
        SendMessageW(w->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    else
        SendMessageW(w->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32Platform::draw_line(ControlRef canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    WCtl* c = find(canvas);
    if (c && c->kind == Kind::Canvas) canvas_draw_line(*c, x1, y1, x2, y2);
}

int32_t Win32Platform::canvas_pixel(ControlRef canvas, int32_t x, int32_t y) {
    WCtl* c = find(canvas);
    // -1 is free to mean "no pixel", as a colour uses only the lower 24 bits and is never
    // negative.
    if (!c || c->kind != Kind::Canvas || !c->canvas_dc) return -1;
    if (x < 0 || y < 0 || x >= c->width || y >= c->height) return -1;
    COLORREF px = GetPixel(c->canvas_dc, x, y);
    return px == CLR_INVALID ? -1 : int32_t(px);
}

bool Win32Platform::web_view_created(ControlRef view) {
    WCtl* c = find(view);
    return c && c->web && c->web->created();
}

// --- tab strip ----------------------------------------------------------------------

void Win32Platform::select_strip_tab(WCtl& strip, int32_t position, bool force_event) {
    // A position outside the strip is ignored, so this cannot clear the selection. The control
    // sends no notification for a selection made by message, which is why the event is raised
    // here. force_event is for a different tab arriving at the same position.
    if (position < 0 || position >= int32_t(strip.tabs.size())) return;
    const int32_t old = strip.selected_tab;
    strip.selected_tab = position;
    if (strip.hwnd) SendMessageW(strip.hwnd, TCM_SETCURSEL, WPARAM(position), 0);
    if (old != position || force_event) raise(strip, EventKind::TabSelected, position);
}

void Win32Platform::add_tab(ControlRef strip, const std::string& caption) {
    WCtl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return;
    c->tabs.push_back({caption, {}});
    if (c->hwnd) {
        std::wstring text = widen(caption);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        // The record already holds the new tab, so its size minus one is the position at the end.
        SendMessageW(c->hwnd, TCM_INSERTITEMW, WPARAM(c->tabs.size() - 1), reinterpret_cast<LPARAM>(&item));
        // The control never selects by itself: the record decides.
        SendMessageW(c->hwnd, TCM_SETCURSEL, WPARAM(c->selected_tab), 0);
    }
    // The first tab of an empty strip becomes the selected one, with its event.
    if (c->tabs.size() == 1) select_strip_tab(*c, 0, true);
}

void Win32Platform::remove_tab(ControlRef strip, int32_t position) {
    WCtl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return;
    if (position < 0 || position >= int32_t(c->tabs.size())) return;
    // With tabs A B C D and C selected (2), removing A makes the selection 1, still C, and raises
    // nothing. Removing C moves D to position 2 and raises TabSelected with 2. Removing the last
    // tab leaves -1 without an event.
    const int32_t selected = c->selected_tab;
    c->tabs.erase(c->tabs.begin() + position);
    if (c->hwnd) SendMessageW(c->hwnd, TCM_DELETEITEM, WPARAM(position), 0);
    const int32_t n = int32_t(c->tabs.size());
    if (n == 0) {
        c->selected_tab = -1;
    } else if (position < selected) {
        c->selected_tab = selected - 1;  // the same tab stays selected
        if (c->hwnd) SendMessageW(c->hwnd, TCM_SETCURSEL, WPARAM(c->selected_tab), 0);
    } else if (position == selected) {
        // The tab now at that place, or the new last one, becomes selected.
        c->selected_tab = -1;
        // If D was selected at 3 and is removed, three tabs remain and min(3, 2) selects 2. The
        // event is forced because another tab is now shown.
        select_strip_tab(*c, std::min(position, n - 1), true);
    } else if (c->hwnd) {
        SendMessageW(c->hwnd, TCM_SETCURSEL, WPARAM(c->selected_tab), 0);
    }
}

int32_t Win32Platform::tab_count(ControlRef strip) {
    WCtl* c = find(strip);
    return c ? int32_t(c->tabs.size()) : 0;
}

std::string Win32Platform::tab_caption(ControlRef strip, int32_t position) {
    WCtl* c = find(strip);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return {};
    return c->tabs[size_t(position)].caption;
}

void Win32Platform::set_tab_caption(ControlRef strip, int32_t position, const std::string& text) {
    WCtl* c = find(strip);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    // Unchanged text sends nothing to the control, so repeated title updates cost no repaint.
    if (c->tabs[size_t(position)].caption == text) return;
    c->tabs[size_t(position)].caption = text;
    if (c->hwnd) {
        std::wstring wide = widen(text);
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = wide.data();
        SendMessageW(c->hwnd, TCM_SETITEMW, WPARAM(position), reinterpret_cast<LPARAM>(&item));
    }
}

void Win32Platform::set_tab_hint(ControlRef strip, int32_t position, const std::string& text) {
    WCtl* c = find(strip);
    if (!c || position < 0 || position >= int32_t(c->tabs.size())) return;
    // Kept in the record only; the tab control is not told.
    c->tabs[size_t(position)].hint = text;
}

Rect Win32Platform::tab_rect(ControlRef strip, int32_t position) {
    WCtl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return {};
    return strip_tab_rect(*c, position);
}

Rect Win32Platform::tab_view_rect(ControlRef strip) {
    WCtl* c = find(strip);
    if (!c || c->kind != Kind::TabStrip) return {};
    return strip_view_rect(*c);
}

// --- web view -----------------------------------------------------------------------

Win32WebView* Win32Platform::web_of(ControlRef view) {
    WCtl* c = find(view);
    // Null for a missing control or one that is no web view, in which case the navigation calls
    // below do nothing.
    return c ? c->web.get() : nullptr;
}

void Win32Platform::navigate(ControlRef view, const std::string& address) {
    if (auto* w = web_of(view)) w->navigate(address);
}
void Win32Platform::go_back(ControlRef view) {
    if (auto* w = web_of(view)) w->go_back();
}
void Win32Platform::go_forward(ControlRef view) {
    if (auto* w = web_of(view)) w->go_forward();
}
void Win32Platform::go_home(ControlRef view) {
    if (auto* w = web_of(view)) w->go_home();
}
void Win32Platform::reload(ControlRef view) {
    if (auto* w = web_of(view)) w->reload();
}
void Win32Platform::stop(ControlRef view) {
    if (auto* w = web_of(view)) w->stop();
}
void Win32Platform::accept_new_window(ControlRef view, uint64_t request) {
    if (auto* w = web_of(view)) w->accept_new_window(request);
}

bool Win32Platform::translate_for_web(void* m) {
    MSG* msg = static_cast<MSG*>(m);
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
    // The web control has windows of its own inside the host, and those have no record. The walk
    // goes up to the first window that has one, and only if that is a web view does it get the
    // key. A result of true means the key is used up and must not be dispatched.
    for (HWND h = msg->hwnd; h; h = GetParent(h)) {
        WCtl* c = by_hwnd(h);
        if (!c) continue;
        return c->web && c->web->translate_accelerator(msg);
    }
    return false;
}

// --- loop and program ---------------------------------------------------------------

void Win32Platform::process_events() {
    if (process_depth_ >= kMaxProcessNesting) return;
    ++process_depth_;
    const auto deadline = Clock::now() + kProcessTimeBudget;
    MSG msg;
    // Both limits are checked between messages, so a message already being dispatched is finished
    // first.
    for (int i = 0; i < kProcessMessageBudget && Clock::now() < deadline && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
         ++i) {
        if (msg.message == WM_QUIT) {
            // Not ours to take: the loop that waits for it gets it again.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (translate_for_web(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    --process_depth_;
    if (deliver_depth_ == 0 && process_depth_ == 0) schedule_flush();
}

void Win32Platform::run_message_loop() {
    // Without a start window nothing could ever end the loop, so it is not entered.
    if (!start_window_.window) return;
    MSG msg;
    while (!start_window_gone_) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // 0 stands for WM_QUIT and -1 for an error; both end the loop.
        if (got == 0 || got == -1) break;
        if (translate_for_web(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The posted flush request is no longer read once the loop has ended, so the remaining windows
    // are destroyed here.
    flush_retired();
}

void Win32Platform::register_exit_routine(std::function<void()> routine) { exit_routine_ = std::move(routine); }

void Win32Platform::exit_program(int32_t code) {
    exit_code_ = code;
    if (exit_routine_) {
        // Moved out before the call, so the routine runs once even if it calls exit_program
        // itself. The code is only stored; the process is not ended here.
        auto routine = std::move(exit_routine_);
        exit_routine_ = nullptr;
        routine();
    }
}

void Win32Platform::set_runtime_error_hook(std::function<void(const std::string&)> hook) {
    error_hook_ = std::move(hook);
}

void Win32Platform::report_runtime_error(const std::string& what) {
    if (error_hook_) {
        // Called through a copy because the hook may replace itself. If there is none, or it
        // throws, the message goes to the error output, so no exception leaves this function from
        // the hook.
        auto hook = error_hook_;
        try {
            hook(what);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "tavrel: runtime error: %s\n", what.c_str());
}

// --- services -----------------------------------------------------------------------

int32_t Win32Platform::screen_width() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t Win32Platform::screen_height() { return GetSystemMetrics(SM_CYSCREEN); }

std::string Win32Platform::read_registry_text(RegistryRoot root, const std::string& key_path,
                                              const std::string& fallback) {
    const RegistryPath path = split_registry_path(key_path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_key(root), path.key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return fallback;
    // The fallback stays in place for a missing value or one that is not text. A REG_EXPAND_SZ is
    // returned with its variables not expanded.
    std::string out = fallback;
    DWORD type = 0, size = 0;
    const wchar_t* name = path.value.empty() ? nullptr : path.value.c_str();
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Room for a terminator the stored value may lack.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        // Sizes are in bytes here: "abcd" stored with its terminator takes 10, which gives 6
        // characters of room, or 12 bytes. Terminators that came along are removed below.
        DWORD got = DWORD(text.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
            ERROR_SUCCESS) {
            text.resize(got / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            out = narrow(text);
        }
    }
    RegCloseKey(key);
    return out;
}

void Win32Platform::write_registry_value(RegistryRoot root, const std::string& key_path, const std::string& text) {
    const RegistryPath path = split_registry_path(key_path);
    HKEY key = nullptr;
    // Missing keys on the path are created. If that fails nothing is written and the caller is not
    // told.
    if (RegCreateKeyExW(root_key(root), path.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const std::wstring value = widen(text);
    // The size counts bytes and includes the terminator, so "abc" is written as 8.
    RegSetValueExW(key, path.value.empty() ? nullptr : path.value.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

}  // namespace tavrel
