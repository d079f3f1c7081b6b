/*
 * Runs the program's windows, controls, timers and message loop on Win32. The runtime calls in to
 * create, change and end records; apply carries a property already stored in a record to its
 * window, and read_live fetches what the user may have changed there. The other way, the window
 * procedures reach the toolkit through g_toolkit, find the record in hwnds_ and report to
 * runtime_, so attach has to come before the first window or control. A record ends in two steps:
 * detach takes it out of the maps and hides its window, then release destroys the window.
 */
#include "platform/win32/win32_toolkit.h"

#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>

#include "platform/common/usage.h"
#include "platform/win32/win32_control.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_web_view.h"

namespace tavrel {

namespace {

HWND hwnd_of(NativeHandle h) { return reinterpret_cast<HWND>(static_cast<intptr_t>(h)); }

// The cast is unchecked; it holds because make_record builds the toolkit's records as WCtl.
WCtl& rec(Control& c) { return static_cast<WCtl&>(c); }

// "\r\n" line ends for the controls that show several lines.
std::string windows_newlines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A break that already has its "\r" is kept as it is: "a\nb\r\nc" becomes "a\r\nb\r\nc".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// A registry path as the program writes it: "key\path\name", or
// "key\path\" for the key's default value.
struct RegistryPath {
    std::wstring key, value;
};

// The last backslash divides the two: "Software\X\Name" gives the key "Software\X" and the value
// "Name". Without a backslash the whole path is a value name directly under the root, with an
// empty key.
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

HKEY root_key(RegistryRoot root) { return root == RegistryRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER; }

// Runs once per process, however many toolkits are made. One structure serves all the classes, so
// a field set for one carries over to the next until it is changed; keep that in mind when moving
// a block.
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
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExW(&wc);

    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = kPageClass;
    // The field takes a system colour's index plus one in place of a real brush, so there is
    // nothing to delete later.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassExW(&wc);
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

// The system calls a window procedure without an object pointer, so this is how the procedures
// find their toolkit. While it is null they leave every message to the default handling.
Win32Toolkit* g_toolkit = nullptr;

}  // namespace

Win32Toolkit* current_toolkit() { return g_toolkit; }

// The engine goes before the drawing surface and the brush. After release it is already empty and
// the reset does nothing. The brush is a plain GDI handle that nobody else frees here.
WCtl::~WCtl() {
    engine.reset();
    canvas_release(*this);
    if (back_brush) DeleteObject(back_brush);
}

// The kind makes the cast valid, since create_web_view gives such a record its Win32WebView. The
// result is null before that and again after release.
Win32WebView* WCtl::web() const { return kind == Kind::WebView ? static_cast<Win32WebView*>(engine.get()) : nullptr; }

// --- window procedures --------------------------------------------------------------

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_toolkit) {
        // Messages sent while CreateWindowExW still runs find no record yet and take the other
        // branch, as those of page containers do.
        if (WCtl* w = g_toolkit->by_hwnd(hwnd)) {
            bool handled = false;
            LRESULT r = g_toolkit->window_message(*w, msg, wp, lp, handled);
            // A message not marked as handled still gets the default processing, even if
            // window_message acted on it, as it does for WM_ACTIVATE.
            if (handled) return r;
        } else {
            // A page container forwards its children's notifications.
            LRESULT r = 0;
            if (child_notification(*g_toolkit, msg, wp, lp, r)) return r;
            if (msg == WM_ERASEBKGND && erase_page(hwnd, reinterpret_cast<HDC>(wp))) return 1;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Receives the posted idle work and the timers. As both travel as messages, they also run while a
// loop of the system's own is dispatching, for example during the sizing of a window. Each
// kMsgIdle stands for one queued function.
LRESULT CALLBACK utility_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (g_toolkit && msg == kMsgIdle) {
        g_toolkit->run_idle();
        return 0;
    }
    if (g_toolkit && msg == WM_TIMER) {
        g_toolkit->timer_fired(wp);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- construction -------------------------------------------------------------------

Win32Toolkit::Win32Toolkit() {
    // Set before the first window is made, so that the procedures can already reach the toolkit.
    g_toolkit = this;
    // A thread where OLE was already started also counts as a success and needs its own
    // OleUninitialize; only a failed start must not be balanced.
    com_started_ = SUCCEEDED(OleInitialize(nullptr));
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    register_classes();
    // A child of HWND_MESSAGE is never visible and gets no broadcasts; it only takes messages
    // meant for it.
    utility_hwnd_ = CreateWindowExW(0, kUtilityClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);

    int argc = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        // Argument 0 is the program itself. The texts are copied before LocalFree drops the whole
        // block.
        for (int i = 1; i < argc; ++i) args_.push_back(narrow(argv[i]));
        LocalFree(argv);
        args_ = program_arguments(std::move(args_));
    }

    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) {
            path.clear();
            break;
        }
        // A whole path returns less than the buffer's size, because the terminator needs room too.
        // With 260 characters of room a result of 260 therefore means a cut path, and the next try
        // has 520.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);  // cut short: try with more room
    }
    // "C:\Apps\tavrel.exe" gives the folder "C:\Apps" and the name "tavrel.exe". If the path could
    // not be read it is empty here, and the folder becomes "." with the fallback name below.
    const size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) {
        run_dir_.assign(1, '.');
        exe_name_ = narrow(path);
    } else {
        // "C:" for a program in a drive's root: the caller adds the backslash.
        run_dir_ = narrow(path.substr(0, slash));
        exe_name_ = narrow(path.substr(slash + 1));
    }
    if (exe_name_.empty()) exe_name_ = "tavrel.exe";

    // Needs the final name, so it follows the fallback; as part of the construction it also comes
    // before any web control of this toolkit.
    set_latest_document_mode(exe_name_);
}

// Idle functions still waiting are dropped without being run.
Win32Toolkit::~Win32Toolkit() {
    // The runtime released every record before its toolkit goes.
    idle_.clear();
    if (utility_hwnd_) DestroyWindow(static_cast<HWND>(utility_hwnd_));
    if (com_started_) OleUninitialize();
    // Cleared only if it still points here, so a toolkit made later keeps its place.
    if (g_toolkit == this) g_toolkit = nullptr;
}

void Win32Toolkit::attach(Runtime& runtime) { runtime_ = &runtime; }

// The new record has no window yet; create_window or create_control gives it one, and the methods
// in between have to cope with a null hwnd.
std::unique_ptr<Control> Win32Toolkit::make_record() {
    auto c = std::make_unique<WCtl>();
    c->kit = this;
    return c;
}

// Finds exact handles only. A window nested inside a control, such as the page in a web control,
// is unknown here, so callers that start from such a handle climb with GetParent. A detached
// record is no longer found.
WCtl* Win32Toolkit::by_hwnd(void* hwnd) {
    auto it = hwnds_.find(hwnd);
    return it == hwnds_.end() ? nullptr : it->second;
}

WCtl* Win32Toolkit::window_of(const WCtl& c) { return static_cast<WCtl*>(runtime_->window_of(c)); }

// Zero for a record without a window. hwnd_of makes the way back.
NativeHandle Win32Toolkit::native_handle(Control& record) {
    return static_cast<NativeHandle>(reinterpret_cast<intptr_t>(rec(record).hwnd));
}

Control* Win32Toolkit::control_for_handle(NativeHandle handle) { return by_hwnd(hwnd_of(handle)); }

// --- windows ------------------------------------------------------------------------

void Win32Toolkit::create_window(Control& window, Control* owner_record, bool modal) {
    WCtl& w = rec(window);
    WCtl* owner = owner_record ? &rec(*owner_record) : nullptr;
    DWORD style = WS_CLIPCHILDREN;
    DWORD ex_style = 0;
    if (w.border) {
        style |= WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    } else {
        // Borderless, yet sizable by the system's sizing loop (the client
        // area covers the whole window) and minimisable from the taskbar.
        style |= WS_POPUP;
        if (!owner) style |= WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX;
        // A strip that follows its owner: no taskbar entry, never takes the focus.
        if (owner) ex_style |= WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
    }
    // The class is fixed from here on, and its name is what read_live reports for WindowClassName.
    const wchar_t* class_name = w.form == FormId::Main ? kMainWindowClass : kWindowClass;
    const std::wstring title = widen(w.caption);
    w.class_name = narrow(class_name);
    // Made without WS_VISIBLE, so nothing appears until show_window. An owner's handle keeps the
    // new window above that owner.
    HWND hwnd = CreateWindowExW(ex_style, class_name, title.c_str(), style, w.left, w.top, w.width, w.height,
                                owner ? owner->hwnd : nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        // The record stays, with a null hwnd, and no other window has been held yet.
        runtime_->report_runtime_error("cannot create the window " + w.name);
        return;
    }
    w.hwnd = hwnd;
    if (w.border) {
        // The form's rectangle is the outer one; make sure a frame of another
        // size did not change it.
        SetWindowPos(hwnd, nullptr, w.left, w.top, w.width, w.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // From here on messages reach the record. The placement above is therefore not reported back
    // to the runtime, while the frame change below does get to window_message and its
    // WM_NCCALCSIZE case.
    hwnds_[hwnd] = &w;
    // The first size calculation ran before the record was known: once more,
    // now that a borderless window can give all of itself to its client area.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (modal) hold_other_windows(w);
}

// A modal window: the program's other windows take no input until it goes,
// as a system dialog keeps its owner disabled.
void Win32Toolkit::hold_other_windows(WCtl& modal) {
    for (Control* other : runtime_->records()) {
        WCtl& o = rec(*other);
        if (!o.is_window || &o == &modal || !o.hwnd) continue;
        // A count, not a flag, because modal windows can stack. With two of them over the main
        // window it stands at 2; when one goes it drops to 1 and the window stays disabled until
        // it reaches 0.
        ++o.held_by;
        EnableWindow(o.hwnd, FALSE);
        // Kept as a reference, since a held window may go before the modal one does.
        modal.held_windows.push_back(o.ref);
    }
}

void Win32Toolkit::release_held_windows(WCtl& modal) {
    for (ControlRef ref : modal.held_windows) {
        auto* o = static_cast<WCtl*>(runtime_->find(ref));
        // A window that has gone in the meantime needs nothing.
        if (!o || !o->hwnd) continue;
        --o->held_by;
        // Both conditions count: a window that the program itself disabled stays disabled after
        // the last hold ends.
        EnableWindow(o->hwnd, o->enabled && o->held_by == 0);
    }
    // An empty list makes a second call harmless; otherwise the counts would drop twice.
    modal.held_windows.clear();
}

void Win32Toolkit::place_controls(Control&, const std::vector<Control*>& in_form_order) {
    // Each control in turn goes to the bottom of its siblings, so the first
    // control of the form lies on top.
    for (Control* control : in_form_order) {
        WCtl& c = rec(*control);
        if (!c.hwnd) continue;
        SetWindowPos(c.hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        // Shown only once its place among its siblings is set, and without activating anything.
        if (c.shown()) ShowWindow(c.hwnd, SW_SHOWNA);
    }
}

void Win32Toolkit::show_window(Control& window) {
    WCtl& w = rec(window);
    if (!w.hwnd) return;
    // A window that belongs to another one must not take the activation from it.
    ShowWindow(w.hwnd, w.parent.window ? SW_SHOWNOACTIVATE : SW_SHOW);
    // No control takes the focus by itself: an edit box would lose its hint.
    if (!w.parent.window) SetFocus(w.hwnd);
    // Posted, so it is handled after the messages already waiting. It covers windows that are
    // shown without activation and so get no WM_ACTIVATE. For the others both routes can call
    // report_first_activation.
    PostMessageW(w.hwnd, kMsgFirstShown, 0, 0);
}

void Win32Toolkit::move_resize_window(Control& window, bool moved, bool sized) {
    WCtl& w = rec(window);
    if (!w.hwnd || (!moved && !sized)) return;
    // The half that was not asked for is left as the system has it, whatever the record says.
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (!moved) flags |= SWP_NOMOVE;
    if (!sized) flags |= SWP_NOSIZE;
    if (IsIconic(w.hwnd)) {
        // A minimised window keeps the rectangle for when it comes back.
        WINDOWPLACEMENT place{};
        place.length = sizeof place;
        // Read first, so that writing the placement back changes the rectangle only and keeps the
        // window minimised.
        GetWindowPlacement(w.hwnd, &place);
        place.rcNormalPosition = RECT{w.left, w.top, w.left + w.width, w.top + w.height};
        SetWindowPlacement(w.hwnd, &place);
    } else {
        SetWindowPos(w.hwnd, nullptr, w.left, w.top, std::max(0, w.width), std::max(0, w.height), flags);
    }
}

// A minimised window is parked at a position off the screen, which must not replace the form's
// real rectangle in the runtime; a detached record reports nothing more.
void Win32Toolkit::report_geometry(WCtl& w) {
    if (w.detached || IsIconic(w.hwnd)) return;
    RECT r;
    if (!GetWindowRect(w.hwnd, &r)) return;
    runtime_->report_window_geometry(w, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

int32_t Win32Toolkit::client_width(Control& window) {
    WCtl& w = rec(window);
    RECT r{};
    // A minimised window has no useful client area. A borderless one then answers with its full
    // width, because its client area normally covers the whole window; one with a border answers
    // 0.
    if (IsIconic(w.hwnd) || !GetClientRect(w.hwnd, &r)) return w.border ? 0 : w.width;
    return r.right - r.left;
}

int32_t Win32Toolkit::client_height(Control& window) {
    WCtl& w = rec(window);
    RECT r{};
    if (IsIconic(w.hwnd) || !GetClientRect(w.hwnd, &r)) return w.border ? 0 : w.height;
    return r.bottom - r.top;
}

void Win32Toolkit::set_window_opacity(Control& window, int32_t alpha) {
    HWND hwnd = rec(window).hwnd;
    if (!IsWindow(hwnd)) return;
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    // The attributes can be set only on a window that has this style. It stays on afterwards, even
    // when alpha returns to 255.
    if (!(ex & WS_EX_LAYERED)) SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // Values out of range go to the nearest end: 300 becomes 255 and -5 becomes 0.
    SetLayeredWindowAttributes(hwnd, 0, BYTE(std::clamp(alpha, 0, 255)), LWA_ALPHA);
}

void Win32Toolkit::refresh_display(Control& window) {
    // RDW_UPDATENOW paints before the call returns, children included, instead of waiting for the
    // message loop.
    if (HWND hwnd = rec(window).hwnd)
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The result counts only if handled is set; otherwise window_proc goes on to the default
// processing.
intptr_t Win32Toolkit::window_message(WCtl& w, unsigned msg, uintptr_t wp, intptr_t lp, bool& handled) {
    LRESULT result = 0;
    // Notifications from the controls come first; what is not one of theirs falls through to the
    // window's own cases.
    if (child_notification(*this, msg, wp, lp, result)) {
        handled = true;
        return result;
    }
    switch (msg) {
        case WM_NCCALCSIZE:
            // A borderless window's client area is all of it.
            if (!w.border && wp) {
                // Returning 0 with the proposed rectangle untouched makes all of it client area.
                handled = true;
                return 0;
            }
            break;
        case WM_NCACTIVATE:
            if (!w.border) {
                // Nothing of a frame to draw, and no redraw of one either.
                handled = true;
                // TRUE lets the change of activation go ahead; FALSE could refuse it.
                return TRUE;
            }
            break;
        case WM_ERASEBKGND: {
            RECT r;
            GetClientRect(w.hwnd, &r);
            HBRUSH brush = CreateSolidBrush(colour_ref(w.back_colour == kNoColour ? GetSysColor(COLOR_BTNFACE) : w.back_colour));
            FillRect(reinterpret_cast<HDC>(wp), &r, brush);
            // The brush was made for this one fill. Without the delete each erase would leak a GDI
            // object.
            DeleteObject(brush);
            handled = true;
            return 1;
        }
        case WM_WINDOWPOSCHANGED:
            // Arrives after a move or a resize by the user as well as by the program, so the
            // runtime's rectangle follows the real one.
            report_geometry(w);
            break;
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE) runtime_->report_first_activation(w);
            break;
        case kMsgFirstShown:
            // A window hidden again before the posted message came reports nothing here.
            if (IsWindowVisible(w.hwnd)) runtime_->report_first_activation(w);
            handled = true;
            return 0;
        case WM_CLOSE:
            // The default processing would destroy the window at once; marking the message as
            // handled leaves that decision to the runtime.
            runtime_->report_close_command(w);
            handled = true;
            return 0;
        default:
            break;
    }
    return 0;
}

// --- controls -----------------------------------------------------------------------

void Win32Toolkit::create_control(Control& control) {
    WCtl& c = rec(control);
    WCtl* w = window_of(c);
    c.parent_hwnd = w ? w->hwnd : nullptr;
    if (c.holder) {
        // A tab control's controls lie on its first page.
        auto* holder = static_cast<WCtl*>(runtime_->find({c.ref.window, c.holder}));
        if (holder && !holder->pages.empty()) c.parent_hwnd = holder->pages.front();
    }
    // Any other value leaves the drawn side as it was.
    if (c.header_side == 0 || c.header_side == 1) c.drawn_side = c.header_side;
    // Timers run on the utility window, and inert controls have nothing to show; both exist as
    // records only.
    if (c.kind == Kind::Timer || c.kind == Kind::Inert || !c.parent_hwnd) return;
    if (c.kind == Kind::WebView) create_web_view(c);
    else c.hwnd = create_control_window(c, c.parent_hwnd);
    if (c.hwnd) hwnds_[c.hwnd] = &c;
}

void Win32Toolkit::create_web_view(WCtl& c) {
    c.hwnd = CreateWindowExW(0, kControlClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, c.left, c.top,
                             std::max(0, c.width), std::max(0, c.height), c.parent_hwnd, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!c.hwnd) return;
    Runtime* runtime = runtime_;
    // The callback holds a reference instead of the record's address, so an event that comes late
    // names a record for the runtime to look up and does not use a dangling pointer.
    const ControlRef ref = c.ref;
    c.engine = std::make_unique<Win32WebView>(c.hwnd, [runtime, ref](const Event& e) { runtime->raise_from_view(ref, e); });
}

// A strip takes over the side its template is drawn with now, which may differ from the one it was
// created with.
void Win32Toolkit::place_clone(Control& clone, Control& templ) {
    WCtl& c = rec(clone);
    WCtl& t = rec(templ);
    if (c.kind == Kind::TabStrip && c.drawn_side != t.drawn_side) {
        c.drawn_side = t.drawn_side;
        strip_set_side(c);
    }
    if (!c.hwnd || !t.hwnd) return;
    // Right above its template.
    HWND above = GetWindow(t.hwnd, GW_HWNDPREV);
    // SetWindowPos puts a window below the one it is given. With A above the template, naming A
    // gives the order A, clone, template; with nothing above, the clone goes to the top.
    SetWindowPos(c.hwnd, above ? above : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (c.shown()) ShowWindow(c.hwnd, SW_SHOWNA);
}

void Win32Toolkit::place_control(WCtl& c) {
    // Done before the window changes size, and even without a window, so messages that the change
    // brings on find the surface already adjusted.
    if (c.kind == Kind::Canvas) canvas_resize(c);
    if (!c.hwnd) return;
    int32_t height = c.height;
    // A combo box's window reaches down over its list.
    if (c.kind == Kind::ComboBox) height += 160;
    // A combo box 24 high gets a window 184 high; the record keeps the 24. Negative sizes become
    // 0.
    SetWindowPos(c.hwnd, nullptr, c.left, c.top, std::max(0, c.width), std::max(0, height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // After the host window, whose new size is what the web control has to fill.
    if (Win32WebView* web = c.web()) web->resized();
}

// The value is read from the record, so the caller must store it there first. Windows and controls
// are handled apart, since the same property can mean different calls for each.
void Win32Toolkit::apply(Control& control, Prop prop) {
    WCtl& c = rec(control);
    if (c.is_window) {
        if (!c.hwnd) return;
        switch (prop) {
            case Prop::Visible:
                ShowWindow(c.hwnd, c.visible ? (c.parent.window ? SW_SHOWNOACTIVATE : SW_SHOW) : SW_HIDE);
                break;
            // Enabling a window that a modal one holds has no effect yet; the record remembers it
            // and release_held_windows applies it.
            case Prop::Enabled: EnableWindow(c.hwnd, c.enabled && c.held_by == 0); break;
            case Prop::Caption: SetWindowTextW(c.hwnd, widen(c.caption).c_str()); break;
            case Prop::WindowState:
                // State 2 minimises. State 0 restores only a minimised window, and other values do
                // nothing.
                if (c.window_state == 2) ShowWindow(c.hwnd, SW_MINIMIZE);
                else if (c.window_state == 0 && IsIconic(c.hwnd)) ShowWindow(c.hwnd, SW_RESTORE);
                break;
            default:
                // The class was chosen when the window was made: the name
                // asked for is the one it was registered under.
                break;
        }
        return;
    }
    switch (prop) {
        case Prop::Left: case Prop::Top: case Prop::Width: case Prop::Height:
            // One call sets the whole rectangle, so any of the four properties leads here.
            place_control(c);
            break;
        case Prop::Visible:
            // Hidden under the mouse, a control could miss the message that ends these states and
            // would come back drawn as hovered or pressed.
            if (!c.visible) c.hover = c.pressed = false;
            if (c.hwnd) ShowWindow(c.hwnd, c.shown() ? SW_SHOWNA : SW_HIDE);
            break;
        case Prop::Enabled:
            // A disabled window gets no mouse messages, so the release of the button would never
            // clear this.
            if (!c.enabled) c.pressed = false;
            if (c.hwnd) {
                EnableWindow(c.hwnd, c.enabled);
                InvalidateRect(c.hwnd, nullptr, TRUE);
            }
            break;
        case Prop::Caption:
            // Only a Button takes the caption as its window text; the other kinds are repainted.
            if (c.hwnd && c.kind == Kind::Button) SetWindowTextW(c.hwnd, widen(c.caption).c_str());
            else if (c.hwnd) InvalidateRect(c.hwnd, nullptr, TRUE);
            break;
        case Prop::Text:
            if (c.kind == Kind::EditBox && c.hwnd) SetWindowTextW(c.hwnd, widen(c.text).c_str());
            break;
        case Prop::TextColour:
            if (c.hwnd) InvalidateRect(c.hwnd, nullptr, TRUE);
            break;
        case Prop::SelectedItem:
            if (c.kind == Kind::ComboBox && c.hwnd) {
                int32_t index = c.selected_item;
                // With 3 items the valid choices are 0 to 2; 3 or -2 becomes -1, which clears the
                // selection.
                if (index < -1 || index >= int32_t(c.items.size())) index = -1;
                // Only a choice of the user raises ListItemSelected; this one sends nothing.
                SendMessageW(c.hwnd, CB_SETCURSEL, WPARAM(index), 0);
            }
            break;
        case Prop::HeaderSide:
            // An unknown side keeps the current one and redraws nothing.
            if (c.header_side == 0 || c.header_side == 1) {
                c.drawn_side = c.header_side;
                if (c.kind == Kind::TabStrip) strip_set_side(c);
            }
            break;
        case Prop::SelectedTab:
            if (c.kind == Kind::TabStrip) strip_sync(c);
            break;
        case Prop::HeaderScroll:
            if (c.kind == Kind::TabStrip) strip_scroll_to(c, c.first_header);
            break;
        case Prop::Picture:
            if (c.hwnd) InvalidateRect(c.hwnd, nullptr, TRUE);
            break;
        case Prop::AccessibleName:
            // Screen readers take the window text as a control's name by default.
            if (c.kind == Kind::PictureButton && c.hwnd) SetWindowTextW(c.hwnd, widen(c.accessible_name).c_str());
            break;
        default:
            break;
    }
}

// Returns true only for properties whose current value is in the window itself; on false, out was
// not set.
bool Win32Toolkit::read_live(Control& control, Prop prop, PropValue& out) {
    WCtl& c = rec(control);
    if (!c.hwnd) return false;
    if (c.is_window) {
        if (prop == Prop::WindowState) {
            // Only the two states that apply acts on are told apart, so a window that is not
            // minimised reads as 0.
            out = IsIconic(c.hwnd) ? 2 : 0;
            return true;
        }
        if (prop == Prop::WindowClassName) {
            wchar_t name[257] = {};
            const int n = GetClassNameW(c.hwnd, name, 256);
            if (n <= 0) return false;
            out = narrow(std::wstring_view(name, size_t(n)));
            return true;
        }
        return false;
    }
    if (c.kind == Kind::EditBox && prop == Prop::Text) {
        const int n = GetWindowTextLengthW(c.hwnd);
        // The extra place is for the terminator: "abc" has n = 3, needs room for 4 and returns 3.
        // The system's length may be larger than the real text, so the string is cut to what was
        // copied.
        std::wstring text(size_t(std::max(0, n)) + 1, L'\0');
        const int got = GetWindowTextW(c.hwnd, text.data(), n + 1);
        text.resize(size_t(std::max(0, got)));
        out = narrow(text);
        return true;
    }
    if (c.kind == Kind::ComboBox && prop == Prop::SelectedItem) {
        // With nothing selected this is -1, the same value that apply uses for no choice.
        out = int32_t(SendMessageW(c.hwnd, CB_GETCURSEL, 0, 0));
        return true;
    }
    if (c.kind != Kind::TabStrip) return false;
    switch (prop) {
        case Prop::HeaderScroll: out = strip_first_header(c); return true;
        case Prop::HeaderHeight: out = strip_header_height(c); return true;
        case Prop::PageWidth: out = strip_page_rect(c).width; return true;
        case Prop::PageHeight: out = strip_page_rect(c).height; return true;
        default: return false;
    }
}

// The area is only marked here and painted when the loop gets to it, unlike in refresh_display.
void Win32Toolkit::redraw(Control& control) {
    HWND hwnd = rec(control).hwnd;
    if (!hwnd) return;
    InvalidateRect(hwnd, nullptr, TRUE);
    runtime_->note_change();
}

void Win32Toolkit::draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    WCtl& c = rec(canvas);
    if (c.kind == Kind::Canvas) canvas_draw_line(c, x1, y1, x2, y2);
}

void Win32Toolkit::set_tooltip(Control& control, const std::string& text, bool balloon, bool centred) {
    WCtl& c = rec(control);
    HWND target = c.hwnd;
    WCtl* w = c.is_window ? &c : window_of(c);
    if (!target || !w || !w->hwnd) return;
    // One tooltip window serves a whole top-level window and its controls. It is made for the
    // first hint, so the balloon style of that call holds for the later ones too.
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
    // A named buffer, because info points into it until the messages below have been sent.
    std::wstring wide = widen(windows_newlines(text));
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    // TTF_SUBCLASS lets the tooltip watch the target's mouse messages itself, so the message loop
    // has nothing to pass on. TTF_IDISHWND says that uId is a window handle.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS | (centred ? TTF_CENTERTIP : 0);
    // The tooltip knows a tool by this handle together with uId, so both must be formed the same
    // way on every call for the lookup below to find an earlier hint.
    info.hwnd = GetParent(target) ? GetParent(target) : target;
    info.uId = reinterpret_cast<UINT_PTR>(target);
    info.lpszText = wide.data();
    TTTOOLINFOW existing = info;
    // The query only asks whether the tool exists; without a buffer no old text is copied over the
    // new one.
    existing.lpszText = nullptr;
    if (SendMessageW(w->tooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&existing)))
        SendMessageW(w->tooltip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    else
        SendMessageW(w->tooltip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void Win32Toolkit::detach(Control& record) {
    WCtl& c = rec(record);
    // From now on set_timer starts nothing and report_geometry stays silent for this record.
    c.detached = true;
    // Comes before the test of hwnd, because a timer control has no window and would otherwise
    // keep running.
    if (c.timer_id) {
        KillTimer(static_cast<HWND>(utility_hwnd_), c.timer_id);
        timers_.erase(c.timer_id);
        c.timer_id = 0;
    }
    if (!c.hwnd) return;
    // The owner takes input again before the modal window hides, so the
    // system gives the focus back to it.
    release_held_windows(c);
    // Out of the map before it hides, so the messages that hiding causes no longer reach the
    // record.
    hwnds_.erase(c.hwnd);
    ShowWindow(c.hwnd, SW_HIDE);
    // A loop waiting for messages looks again at whether its window is gone.
    if (c.is_window) PostMessageW(nullptr, WM_NULL, 0, 0);
}

void Win32Toolkit::release(Control& record) {
    WCtl& c = rec(record);
    // A web control lets go of its host first.
    c.engine.reset();
    // A control's window may already have gone with its parent, which destroys its children.
    if (c.hwnd && IsWindow(c.hwnd)) DestroyWindow(c.hwnd);
    // detach must have run before this: the entry in hwnds_ is not removed here.
    c.hwnd = nullptr;
}

// --- tab strip ----------------------------------------------------------------------

void Win32Toolkit::strip_changed(Control& strip) {
    WCtl& c = rec(strip);
    if (c.kind == Kind::TabStrip) strip_sync(c);
}

Rect Win32Toolkit::tab_rect(Control& strip, int32_t position) {
    WCtl& c = rec(strip);
    return c.kind == Kind::TabStrip ? strip_tab_rect(c, position) : Rect{};
}

Rect Win32Toolkit::tab_view_rect(Control& strip) {
    WCtl& c = rec(strip);
    return c.kind == Kind::TabStrip ? strip_view_rect(c) : Rect{};
}

// A tooltip's handle says nothing about its strip, so each strip is asked for its own. The result
// is null if the tooltip belongs to something else.
WCtl* Win32Toolkit::strip_of_tooltip(void* tooltip) {
    for (auto& [hwnd, c] : hwnds_)
        if (c->kind == Kind::TabStrip &&
            reinterpret_cast<void*>(SendMessageW(c->hwnd, TCM_GETTOOLTIPS, 0, 0)) == tooltip)
            return c;
    return nullptr;
}

// --- web view -----------------------------------------------------------------------

bool Win32Toolkit::translate_for_web(void* m) {
    MSG* msg = static_cast<MSG*>(m);
    if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST) return false;
    // Keys go to windows deep inside the web control that have no record. The climb stops at the
    // first window that has one, and that record alone decides.
    for (HWND h = msg->hwnd; h; h = GetParent(h)) {
        WCtl* c = by_hwnd(h);
        if (!c) continue;
        Win32WebView* web = c->web();
        return web && web->translate_accelerator(msg);
    }
    return false;
}

void Win32Toolkit::focus_control(Control& control) {
    WCtl& c = rec(control);
    if (!c.hwnd) return;
    SetFocus(c.hwnd);
    // Selects the whole text, so that typing replaces it.
    if (c.kind == Kind::EditBox) SendMessageW(c.hwnd, EM_SETSEL, 0, -1);
}

Control* Win32Toolkit::focused_control() {
    // The focus may lie inside a control's window (the page inside the web control).
    for (HWND h = GetFocus(); h; h = GetParent(h)) {
        WCtl* c = by_hwnd(h);
        if (c && !c->is_window) return c;
        // The climb met no control before the window, so the window itself has the focus.
        if (c) return nullptr;
    }
    return nullptr;
}

// True means that the message is used up and loop_step must not dispatch it. A key press in the
// main window is offered first to the shortcuts, then to the web control, and last to the
// shortcuts again at the Unused stage.
bool Win32Toolkit::take_main_window_key(void* m) {
    MSG* msg = static_cast<MSG*>(m);
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool x_button = msg->message == WM_XBUTTONDOWN;
    // Ctrl with the wheel: the browser's zoom (codes 14 up, 15 down), which
    // keeps each site's level, rather than the control's own.
    const bool zoom_wheel = msg->message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(msg->wParam) & MK_CONTROL);
    // GA_ROOT climbs through parents but not owners, so a key pressed in a window that the main
    // one owns does not count as the main window's.
    WCtl* main = msg->hwnd ? by_hwnd(GetAncestor(msg->hwnd, GA_ROOT)) : nullptr;
    if (!main || !main->is_window || main->form != FormId::Main || (!key && !x_button && !zoom_wheel))
        return translate_for_web(msg);
    // The bits add up: Ctrl with Shift is 3, Ctrl with Alt is 5.
    int32_t bits = 0;
    // A negative state means the key is down. GetKeyState answers for the moment of the message
    // being handled, not for the present one, so a quick release does not lose the modifier.
    if (GetKeyState(VK_CONTROL) < 0) bits |= 1;
    if (GetKeyState(VK_SHIFT) < 0) bits |= 2;
    if (GetKeyState(VK_MENU) < 0) bits |= 4;
    Runtime& rt = *runtime_;
    if (x_button) return rt.take_shortcut(*main, HIWORD(msg->wParam) == XBUTTON1 ? VK_XBUTTON1 : VK_XBUTTON2, bits);
    if (zoom_wheel) {
        const int32_t turn = GET_WHEEL_DELTA_WPARAM(msg->wParam);
        // A turn of 120 gives code 14 and one of -120 gives 15; a turn of 0 is left to the normal
        // dispatch.
        return turn != 0 && rt.take_shortcut(*main, turn > 0 ? 14 : 15, bits);
    }
    const int32_t code = int32_t(msg->wParam);
    if (rt.take_shortcut(*main, code, bits)) return true;
    if (translate_for_web(msg)) return true;
    // Esc belongs to the address box while it has the focus (it puts the
    // page's address back); the box handles it itself.
    WCtl* focused = by_hwnd(GetFocus());
    if (code == VK_ESCAPE && focused && focused->kind == Kind::EditBox) return false;
    // The runtime's record may be gone after the first call's handlers ran.
    main = by_hwnd(GetAncestor(msg->hwnd, GA_ROOT));
    // detach took a closed window out of hwnds_, so the fresh lookup gives null and the key is not
    // offered again.
    return main && rt.take_shortcut(*main, code, bits, Runtime::KeyStage::Unused);
}

int32_t Win32Toolkit::canvas_pixel(ControlRef canvas, int32_t x, int32_t y) {
    auto* c = static_cast<WCtl*>(runtime_->find(canvas));
    if (!c || c->kind != Kind::Canvas || !c->canvas_dc) return -1;
    if (x < 0 || y < 0 || x >= c->width || y >= c->height) return -1;
    COLORREF px = GetPixel(c->canvas_dc, x, y);
    // A colour value uses only the low 24 bits, so -1 cannot be mistaken for a pixel.
    return px == CLR_INVALID ? -1 : int32_t(px);
}

bool Win32Toolkit::web_view_created(ControlRef view) {
    auto* c = static_cast<WCtl*>(runtime_->find(view));
    Win32WebView* web = c ? c->web() : nullptr;
    return web && web->created();
}

// --- time and the loop --------------------------------------------------------------

void Win32Toolkit::set_timer(Control& timer, int32_t period) {
    WCtl& c = rec(timer);
    HWND utility = static_cast<HWND>(utility_hwnd_);
    // The old timer always ends first, so a period of 0 or less simply stops it. A restart gets a
    // new id: a WM_TIMER of the old one that is still queued then finds nothing in timers_ and is
    // ignored.
    if (c.timer_id) {
        KillTimer(utility, c.timer_id);
        timers_.erase(c.timer_id);
        c.timer_id = 0;
    }
    if (period > 0 && utility && !c.detached) {
        const UINT_PTR id = next_timer_++;
        // Periods below the system's minimum run at the minimum (about 10 ms).
        if (SetTimer(utility, id, UINT(period), nullptr)) {
            c.timer_id = id;
            timers_[id] = c.ref;
        }
    }
}

void Win32Toolkit::timer_fired(uintptr_t id) {
    // Timer ids name the timer controls.
    auto it = timers_.find(UINT_PTR(id));
    if (it == timers_.end()) return;
    // The reference may outlive its record, so the lookup can come back empty.
    if (Control* t = runtime_->find(it->second)) runtime_->timer_fired(*t);
}

void Win32Toolkit::post_idle(std::function<void()> fn) {
    idle_.push_back(std::move(fn));
    // Queue and messages must stay in step, one message for each function. If posting fails, the
    // function just added is taken out again and never runs.
    if (!utility_hwnd_ || !PostMessageW(static_cast<HWND>(utility_hwnd_), kMsgIdle, 0, 0)) idle_.pop_back();
}

void Win32Toolkit::run_idle() {
    if (idle_.empty()) return;
    // Moved out and removed before the call, because the function may post more work or run a loop
    // that comes back here.
    std::function<void()> fn = std::move(idle_.front());
    idle_.pop_front();
    fn();
}

// False means that the loop has to end: a quit message, or an error while waiting. Without block,
// an empty queue is no reason to stop and returns true.
bool Win32Toolkit::loop_step(bool block) {
    MSG msg;
    if (block) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) return false;
    } else {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return true;
        if (msg.message == WM_QUIT) {
            // Not ours to take: the loop that waits for it gets it again.
            PostQuitMessage(int(msg.wParam));
            return false;
        }
    }
    // A click or key press on a page: what the page does at once is the user's doing.
    if (msg.message == WM_LBUTTONDOWN || msg.message == WM_MBUTTONDOWN || msg.message == WM_KEYDOWN)
        for (HWND h = msg.hwnd; h; h = GetParent(h))
            if (WCtl* c = by_hwnd(h)) {
                if (Win32WebView* web = c->web()) web->note_input();
                break;
            }
    // Before the translation, so a key used as a shortcut produces no character message.
    if (take_main_window_key(&msg)) return true;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
}

bool Win32Toolkit::events_pending() {
    // A quit message waits for the loop that runs until it comes.
    MSG msg;
    // The message stays in the queue for loop_step to take.
    return PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT;
}

std::vector<std::string> Win32Toolkit::command_line_arguments() { return args_; }
std::string Win32Toolkit::run_directory() { return run_dir_; }
std::string Win32Toolkit::executable_name() { return exe_name_; }
NativeOps& Win32Toolkit::native() { return native_; }

double Win32Toolkit::now_seconds() {
    // The steady clock does not jump when the system time is changed, but it has no fixed starting
    // date: only differences between two results mean something.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// --- services -----------------------------------------------------------------------

Platform::MemoryState Win32Toolkit::memory_state() {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m)) return {};
    // In units of 1024 bytes, first the free and then the whole physical memory: 8 GiB reads as
    // 8388608.
    return {static_cast<int64_t>(m.ullAvailPhys / 1024), static_cast<int64_t>(m.ullTotalPhys / 1024)};
}

// The size of the primary screen only, even if there are several.
int32_t Win32Toolkit::screen_width() { return GetSystemMetrics(SM_CXSCREEN); }
int32_t Win32Toolkit::screen_height() { return GetSystemMetrics(SM_CYSCREEN); }

// The fallback comes back when the key or the value is missing, is not text, or cannot be read. A
// value that exists but is empty gives an empty text instead.
std::string Win32Toolkit::read_registry_text(RegistryRoot root, const std::string& key_path,
                                              const std::string& fallback) {
    const RegistryPath path = split_registry_path(key_path);
    HKEY key = nullptr;
    if (RegOpenKeyExW(root_key(root), path.key.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return fallback;
    std::string out = fallback;
    DWORD type = 0, size = 0;
    // A null name asks for the key's default value.
    const wchar_t* name = path.value.empty() ? nullptr : path.value.c_str();
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        // Room for a terminator the stored value may lack.
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        // The registry counts in bytes, the string in units of 2: a stored "abc" with its
        // terminator is 8 bytes, so text has 5 units and got starts at 10. If the value grows past
        // that between the two queries, the second one fails and the fallback stands.
        DWORD got = DWORD(text.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) ==
            ERROR_SUCCESS) {
            text.resize(got / sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            // Variables inside a REG_EXPAND_SZ text stay as written, such as %PATH%.
            out = narrow(text);
        }
    }
    RegCloseKey(key);
    return out;
}

// Missing keys along the path are created. A failure is not reported to the caller.
void Win32Toolkit::write_registry_value(RegistryRoot root, const std::string& key_path, const std::string& text) {
    const RegistryPath path = split_registry_path(key_path);
    HKEY key = nullptr;
    if (RegCreateKeyExW(root_key(root), path.key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const std::wstring value = widen(text);
    // The size is in bytes and includes the terminator: "abc" is written as 8 bytes.
    RegSetValueExW(key, path.value.empty() ? nullptr : path.value.c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(value.c_str()), DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

}  // namespace tavrel
