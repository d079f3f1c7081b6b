// Self-test of the Windows program, run under Wine by CTest (or on Windows
// itself): the core over the Win32 backend, checked from inside.
//
//   win32_smoke                 the whole test; starts the modes below itself
//   win32_smoke --second ADDR   a later instance started with an address
//   win32_smoke --crash FLAG    faults on purpose; the report routine writes FLAG
//
// Prints one line per check and returns the number of failed checks.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <shellapi.h>
#include <winver.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/single_instance.h"
#include "app/startup.h"
#include "base/forms.h"
#include "base/program.h"
#include "frame/fullscreen.h"
#include "frame/work_area.h"
#include "platform/common/favourites_format.h"
#include "platform/common/favourites_store.h"
#include "platform/common/session_format.h"
#include "platform/common/session_store.h"
#include "platform/win32/win32_crash.h"
#include "platform/win32/win32_pictures.h"
#include "platform/runtime/runtime.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_toolkit.h"
#include "settings/default_browser.h"
#include "settings/settings_store.h"
#include "tabs/tab_table.h"

using namespace tavrel;

namespace {

// The runtime over the Win32 toolkit, as the program runs it, with the
// toolkit's helpers for this test in reach and an observer that sees every
// event just before the program does.
class Win32Runtime : public Runtime {
public:
    // Delegates to the private constructor below, so that the toolkit exists before the base takes
    // it over and its concrete type stays reachable.
    Win32Runtime() : Win32Runtime(std::make_unique<Win32Toolkit>()) {}
    // The observers in this test capture locals declared after the runtime, which are already
    // destroyed when the runtime goes. Dropping the observer first keeps it from being called on
    // them during the rest of the teardown.
    ~Win32Runtime() override { observer_ = nullptr; }

    // Wraps the program's sink instead of replacing it. The sink is captured by copy, while the
    // observer is looked up at each event, so an observer may be set before or after the sink and
    // swapped at any time; the next event already uses the new one.
    void set_event_sink(EventSink sink) override {
        Runtime::set_event_sink([this, sink](const Event& e) {
            if (observer_) {
                // Called through a copy: a handler may set another observer while it runs, which
                // would otherwise destroy the function being executed.
                EventSink observer = observer_;
                observer(e);
            }
            if (sink) sink(e);
        });
    }
    void set_event_observer(EventSink observer) { observer_ = std::move(observer); }
    void set_command_line_arguments(std::vector<std::string> args) { kit_.set_command_line_arguments(std::move(args)); }
    int32_t canvas_pixel(ControlRef canvas, int32_t x, int32_t y) { return kit_.canvas_pixel(canvas, x, y); }
    bool web_view_created(ControlRef view) { return kit_.web_view_created(view); }
    bool translate_for_web(MSG* msg) { return kit_.translate_for_web(msg); }

private:
    // The pointer has been moved into the base by the time kit_ is set, so the toolkit is fetched
    // back from there. The cast holds because the one public constructor passes a Win32Toolkit.
    // The base owns it; kit_ only refers to it.
    explicit Win32Runtime(std::unique_ptr<Win32Toolkit> kit)
        : Runtime(std::move(kit)), kit_(static_cast<Win32Toolkit&>(toolkit())) {}

    Win32Toolkit& kit_;
    EventSink observer_;
};

// Becomes the exit code of the process. A later instance hands its own count to the first one this
// way, where anything but 0 fails a check.
int g_failures = 0;
const char* g_role = "first";

void check(bool ok, const std::string& what) {
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", g_role, what.c_str());
    // Flushed line by line, so that the output of parent and child stays in order and the lines
    // already printed survive a process that is terminated.
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

HWND hwnd_of(NativeHandle h) { return reinterpret_cast<HWND>(static_cast<intptr_t>(h)); }

// Runs the platform's messages until done() holds or the time is up;
// optionally also until a handle is signalled.
bool pump(Win32Runtime& ui, int ms, const std::function<bool()>& done = {}, HANDLE wait_for = nullptr) {
    // Each round empties the queue, then tests the condition, then the handle, and the clock last.
    // The condition is therefore tested at least once, and one that comes true in the final round
    // still counts. With neither condition nor handle the call is a plain wait that keeps messages
    // moving, and returns false.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // A message the toolkit reports as taken for the web control must not be dispatched a
            // second time.
            if (ui.translate_for_web(&msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done && done()) return true;
        if (wait_for && WaitForSingleObject(wait_for, 0) == WAIT_OBJECT_0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        // Sleeps until a message arrives or the handle is signalled, but for 20 ms at most,
        // because done() may come true without any message to wake this thread.
        MsgWaitForMultipleObjects(wait_for ? 1 : 0, wait_for ? &wait_for : nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// A null value name reads the key's default value. An absent key, a value that is not REG_SZ and a
// text too long for the buffer all give "<missing>", whereas a stored empty text gives an empty
// string. The size passed and returned is in bytes, not characters.
std::wstring registry_text(HKEY root, const std::wstring& key, const wchar_t* value = nullptr) {
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS) return L"<missing>";
    return buf;
}

std::wstring module_path() {
    wchar_t buf[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    return std::wstring(buf, n);
}

// The text is copied out of the event, so a record stays usable after the event is over.
struct Seen {
    EventKind kind;
    ControlRef sender;
    std::string text;
};

bool saw(const std::vector<Seen>& seen, EventKind kind, ControlRef sender) {
    for (const auto& s : seen)
        if (s.kind == kind && s.sender == sender) return true;
    return false;
}

std::string text_of(const std::vector<Seen>& seen, EventKind kind, ControlRef sender, size_t skip = 0) {
    for (const auto& s : seen)
        if (s.kind == kind && s.sender == sender && skip-- == 0) return s.text;
    return "<none>";
}

// Starts this executable again with the arguments; returns its process.
HANDLE start_self(const std::wstring& arguments) {
    // The path is quoted because it may contain spaces. The line is a local string and not a
    // literal because CreateProcessW may write into the buffer it is given.
    std::wstring line = L"\"" + module_path() + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    // Only the process handle is passed on. The caller owns it and has to close it; a failed start
    // gives null instead.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// Takes over the process handle and closes it. Waiting goes through pump, because a later instance
// acts on this one's window and that window must go on answering meanwhile. A null handle yields
// 0xffffffff, so a child that never started cannot pass for one that ended with 0.
DWORD finish_child(Win32Runtime& ui, HANDLE process, int ms) {
    DWORD code = 0xffffffff;
    if (!process) return code;
    if (!pump(ui, ms, {}, process)) TerminateProcess(process, 0xdead);
    // TerminateProcess returns before the process has really ended, and an exit code read too
    // early would be STILL_ACTIVE. After an ordinary end this wait returns at once.
    WaitForSingleObject(process, 5000);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

// --- the finished executable: icon, version, --version -------------------------------

std::wstring program_beside() {
    std::wstring path = module_path();
    // Cuts after the last separator of either kind: C:\b\win32_smoke.exe becomes C:\b\tavrel.exe.
    // Without a separator npos + 1 wraps to 0 and the bare file name remains.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"tavrel.exe";
}

// The last parameter carries the address of the caller's int. Returning TRUE keeps the enumeration
// going, so that a surplus group is counted too.
BOOL CALLBACK count_icon_group(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Reads tavrel.exe as data, as Explorer does: an icon group whose largest
// picture is 256 pixels, and a version resource with the build's numbers.
void check_program_resources() {
    const std::wstring exe = program_beside();
    // Opened as data, so that none of the program's code runs and its imports are not resolved.
    HMODULE data = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    check(data != nullptr, "tavrel.exe opens as a resource file");
    if (!data) return;
    int groups = 0;
    EnumResourceNamesW(data, MAKEINTRESOURCEW(14), count_icon_group, reinterpret_cast<LONG_PTR>(&groups));  // RT_GROUP_ICON
    check(groups == 1, "tavrel.exe carries one icon group");
    // Both sizes come from the icon group with id 1. Loaded without LR_SHARED, the icons belong to
    // this function, which destroys them below.
    HICON big = static_cast<HICON>(LoadImageW(data, MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0));
    HICON small = static_cast<HICON>(LoadImageW(data, MAKEINTRESOURCEW(1), IMAGE_ICON, 16, 16, 0));
    check(big && small, "its icon loads at 256 and at 16 pixels");
    if (big) DestroyIcon(big);
    if (small) DestroyIcon(small);
    FreeLibrary(data);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
    std::vector<char> block(size);
    // A file without a version resource reports size 0, and the second call is then skipped. The
    // pointers that VerQueryValueW gives out further down point into block, so block has to
    // outlive their use.
    const bool have = size > 0 && GetFileVersionInfoW(exe.c_str(), 0, size, block.data());
    check(have, "tavrel.exe carries a version resource");
    if (!have) return;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    const bool fixed_ok = VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len) &&
                          fixed && fixed->dwSignature == 0xFEEF04BD;
    // MAKELONG takes the low word first, and the resource keeps the major number in the high word.
    // Version 1.2 is thus 1 * 65536 + 2 = 0x00010002.
    check(fixed_ok && fixed->dwFileVersionMS == MAKELONG(TAVREL_VERSION_MINOR, TAVREL_VERSION_MAJOR),
          "its file version is the project's");
    wchar_t* text = nullptr;
    // The table's name is language and code page in hexadecimal: 0804 is Simplified Chinese, 04b0
    // is 1200, Unicode. A resource compiled under another language would not be found here, even
    // with the right name in it.
    const bool named = VerQueryValueW(block.data(), L"\\StringFileInfo\\080404b0\\ProductName",
                                      reinterpret_cast<void**>(&text), &len) && text;
    check(named && std::wstring(text) == L"Tavrel\u6d4f\u89c8\u5668", "its product name is Tavrel浏览器");
}

// Runs tavrel.exe beside the test with the arguments, its output and error
// output gathered; its exit code, or 0xffffffff when it did not start.
DWORD run_program_beside(const std::wstring& arguments, std::string& out) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0)) return 0xffffffff;
    // CreatePipe made both ends inheritable through sa. Only the write end is meant for the child,
    // so the read end is taken out of the inheritance again.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = write;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line = L"\"" + program_beside() + L"\" " + arguments;
    PROCESS_INFORMATION pi{};
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The child has its own copy of the write end. This one must be closed before the reading
    // starts: ReadFile reports the end of the pipe only when the last write handle is gone, and
    // the loop below would otherwise never finish.
    CloseHandle(write);
    if (started) {
        // The pipe is emptied before the process is waited for. The other way round, a child that
        // writes more than the pipe holds would block on its output while this side waits for its
        // end.
        char buf[256];
        DWORD n = 0;
        while (ReadFile(read, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
        // The output can end a little before the process does. If it is still running after the 30
        // seconds, its exit code reads as STILL_ACTIVE, 259, which is neither of the codes the
        // callers expect.
        WaitForSingleObject(pi.hProcess, 30000);
    }
    CloseHandle(read);
    DWORD code = 0xffffffff;
    if (started) {
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    return code;
}

// `tavrel.exe --version` writes its version into a redirected output and
// ends with 0 before any window opens; an option that is none of ours is
// named with the usage and ends with 2, never opened as an address.
void check_version_argument() {
    std::string out;
    DWORD code = run_program_beside(L"--version", out);
    // The output is compared whole, so an extra line on either stream fails the check, and so does
    // a line end written as CR LF.
    check(code == 0 && out == std::string("tavrel ") + TAVREL_VERSION_TEXT + "\n",
          "tavrel.exe --version prints its version and ends with 0 (printed: " + out + ")");
    out.clear();
    code = run_program_beside(L"--bogus-flag", out);
    check(code == 2 && out.find("--bogus-flag") != std::string::npos && out.find("--version") != std::string::npos,
          "tavrel.exe --bogus-flag prints the usage and ends with 2 (printed: " + out + ")");
}

// --- the first instance ---------------------------------------------------------

void check_window(Win32Runtime& ui, Program& p) {
    // Has to run before the checks that minimise the window or switch it to full screen, since it
    // expects the place and size that startup gave it.
    HWND main = hwnd_of(ui.native_handle(p.main_window));
    RECT r{};
    GetWindowRect(main, &r);
    check(r.left == 50 && r.top == 50 && r.right - r.left == 847 && r.bottom - r.top == 560,
          "main window at 50, 50 with 847 x 560 (" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
              std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top) + ")");
    RECT c{};
    GetClientRect(main, &c);
    check(c.right == 847 && c.bottom == 560, "borderless: the client area is the whole window");
    check(ui.client_width(p.main_window) == 847 && ui.client_height(p.main_window) == 560, "client size as reported");
    check(IsWindowVisible(main) != 0, "main window shown");

    // GetWindowRgn copies into a region that must exist already, so an empty one is made first; it
    // stays ours to delete. For a window without a region it returns ERROR, which is neither of
    // the kinds tested for.
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(main, rgn);
    check(kind == COMPLEXREGION || kind == SIMPLEREGION, "main window has a region");
    // Region coordinates count from the window's top left corner. With 847 x 560 the last column
    // is 846 and the last row 559, so these points are three of the four outermost corner pixels.
    check(!PtInRegion(rgn, 0, 0) && !PtInRegion(rgn, 846, 0) && !PtInRegion(rgn, 0, 559),
          "region: corners cut off");
    // 423, 280 is the middle, 847 / 2 and 560 / 2 rounded down. The other two lie on the top and
    // left edges three pixels from the corner, so the cut has to be smaller than that.
    check(PtInRegion(rgn, 423, 280) && PtInRegion(rgn, 3, 0) && PtInRegion(rgn, 0, 3), "region: body and edges in");
    DeleteObject(rgn);

    wchar_t cls[64] = {};
    GetClassNameW(main, cls, 64);
    check(std::wstring(cls) == L"kstllq101qllstk", "main window class registered under the guard's name");
    check(ui.get_text(p.main_window, Prop::WindowClassName) == instance_guard_name, "class name reads back");
    // The mark is a window property whose handle value is simply the number 1. run_second looks
    // for the same property among the top-level windows.
    check(reinterpret_cast<intptr_t>(GetPropW(main, L"kstllq101qllstk")) == 1,
          "started with an address: the window carries the mark");

    // Picture buttons paint no text; their window texts are the names accessibility tools read.
    const std::pair<uint32_t, const wchar_t*> names[] = {
        {main_form::图形按钮_后退, L"\u540e\u9000"}, {main_form::图形按钮_主页, L"\u4e3b\u9875"},
        {main_form::图形按钮_退出程序, L"\u9000\u51fa\u7a0b\u5e8f"}, {main_form::图形按钮_新建标签, L"\u65b0\u5efa\u6807\u7b7e\u9875"},
    };
    for (const auto& [button, name] : names) {
        wchar_t text[32] = {};
        GetWindowTextW(hwnd_of(ui.native_handle(p.main(button))), text, 32);
        check(std::wstring(text) == name, "a picture button's window text is its name");
    }
    // The keyboard's way round the window starts from where the focus is.
    ui.focus(p.main(main_form::图形按钮_主页));
    check(ui.focused_control() == p.main(main_form::图形按钮_主页), "the focused picture button reads back");

    // The frame's three rings on the canvas, as drawn; the last column is not.
    const ControlRef canvas = p.main(main_form::画板_边框);
    // The samples go down the diagonal, one pixel per ring from the outside in, so each must show
    // a different blue.
    check(ui.canvas_pixel(canvas, 0, 0) == rgb(46, 79, 140) && ui.canvas_pixel(canvas, 1, 1) == rgb(59, 101, 181) &&
              ui.canvas_pixel(canvas, 2, 2) == rgb(66, 113, 201),
          "frame rings top-left");
    // The outer ring runs at column 845 and row 558, each one short of the window's last, 846 and
    // 559. The next check pins down that column 846 still has the grey ground.
    check(ui.canvas_pixel(canvas, 845, 300) == rgb(46, 79, 140) && ui.canvas_pixel(canvas, 300, 558) == rgb(46, 79, 140),
          "frame rings right and bottom");
    check(ui.canvas_pixel(canvas, 846, 300) == rgb(236, 236, 236), "last column left undrawn");

    // The status strip: the bare child style, see-through at the strength it was given.
    HWND status = hwnd_of(ui.native_handle(p.status_window));
    // Kept only for the message of the check below. The cast fits the format in 32-bit and 64-bit
    // builds alike, where LONG_PTR differs in width.
    char style[32];
    std::snprintf(style, sizeof style, "0x%08llx", static_cast<unsigned long long>(GetWindowLongPtrW(status, GWL_STYLE)));
    // The system keeps a window that has no parent clipped by its siblings.
    check((GetWindowLongPtrW(status, GWL_STYLE) & ~LONG_PTR(WS_VISIBLE | WS_CLIPSIBLINGS)) == LONG_PTR(WS_CHILD),
          std::string("status window has the child style alone (") + style + ")");
    // Starts at 0 and is filled only when the window is layered, since the conditions below are
    // evaluated in order.
    BYTE alpha = 0;
    DWORD flags = 0;
    check((GetWindowLongPtrW(status, GWL_EXSTYLE) & WS_EX_LAYERED) &&
              GetLayeredWindowAttributes(status, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) &&
              alpha == p.status_opacity,
          "status window is layered at its opacity (" + std::to_string(alpha) + ")");

    const ControlRef strip = p.main(main_form::高级选择夹_网页);
    HWND strip_hwnd = hwnd_of(ui.native_handle(strip));
    wchar_t strip_cls[64] = {};
    GetClassNameW(strip_hwnd, strip_cls, 64);
    check(std::wstring(strip_cls) == WC_TABCONTROLW, "tab strip is a tab control");
    check(SendMessageW(strip_hwnd, TCM_GETITEMCOUNT, 0, 0) == 1, "one tab header");
    Rect header = ui.tab_rect(strip, 0);
    check(header.width > 0 && header.height > 0, "header rectangle measured");
}

// A modal window keeps the program's other windows from input until it goes.
void check_modal(Win32Runtime& ui, Program& p) {
    FormSpec form;
    form.name = "modal";
    form.left = 100;
    form.top = 100;
    form.width = 240;
    form.height = 120;
    form.border = true;
    const ControlRef dialog = ui.load_window(form, p.main_window, true);
    HWND main = hwnd_of(ui.native_handle(p.main_window));
    HWND status = hwnd_of(ui.native_handle(p.status_window));
    check(ui.window_exists(dialog) && !IsWindowEnabled(main) && !IsWindowEnabled(status),
          "a modal window keeps the others from input");
    // Asks for the main window to be enabled while the dialog is still open. The request must not
    // reach the native window yet, or the user could work behind the dialog.
    ui.set_int(p.main_window, Prop::Enabled, 1);
    check(!IsWindowEnabled(main), "even when the program enables one of them meanwhile");
    ui.destroy(dialog);
    check(IsWindowEnabled(main) && IsWindowEnabled(status), "they take input again once it goes");
}

// Works out which picture names the form needs. A picture button with picture "x" needs "x-rest",
// and "x-hover" and "x-pressed" only if it is enabled in the form; every other control needs plain
// "x". The missing names are gathered, so that one failed check lists them all.
void check_pictures() {
    int missing = 0;
    std::string names;
    for (const auto& c : main_window_form().controls) {
        if (!c.picture) continue;
        std::vector<std::string> want;
        if (c.kind == Kind::PictureButton) {
            want.push_back(std::string(c.picture) + "-rest");
            if (c.enabled) {
                want.push_back(std::string(c.picture) + "-hover");
                want.push_back(std::string(c.picture) + "-pressed");
            }
        } else {
            want.push_back(c.picture);
        }
        for (const auto& name : want) {
            const Picture* pic = picture_for(name);
            // Only the pictures of buttons have to match the control's size exactly; for other
            // kinds it is enough that the picture decodes.
            const bool sized = c.kind != Kind::PictureButton || (pic && pic->width == c.width && pic->height == c.height);
            if (!pic || !sized) {
                ++missing;
                names += " " + name;
            }
        }
    }
    check(missing == 0, "every picture of the main form decodes at its size" + names);
}

void check_registry(Win32Runtime& ui, Program& p) {
    // Holds only in a profile where kst\wz was never stored. The function stores it further down
    // and leaves "1" behind, so each run needs a fresh profile, such as a new Wine prefix.
    check(registry_text(HKEY_CURRENT_USER, L"kst\\wz") == L"<missing>" && p.app_settings->tab_bar_position == 1,
          "first run: no stored setting, headers below the page");
    const ControlRef strip = p.main(main_form::高级选择夹_网页);
    HWND strip_hwnd = hwnd_of(ui.native_handle(strip));
    check((GetWindowLongPtrW(strip_hwnd, GWL_STYLE) & TCS_BOTTOM) != 0, "tab control shows its headers below");

    // One call has to do three things, tested in turn: store the text, change the setting in
    // memory, and restyle the live tab control.
    save_setting(p, "wz", "0");
    check(registry_text(HKEY_CURRENT_USER, L"kst\\wz") == L"0", "HKCU\\kst\\wz default value stored as \"0\"");
    check(p.app_settings->tab_bar_position == 0 && (GetWindowLongPtrW(strip_hwnd, GWL_STYLE) & TCS_BOTTOM) == 0,
          "headers above after the setting changed");
    save_setting(p, "wz", "1");
    check(read_setting(p, "wz") == "1" && p.app_settings->tab_bar_position == 1, "setting read back as \"1\"");

    // The last part of the path is the value's name and the rest is the key, as the direct read
    // below shows: key kst\test, value 名称.
    ui.write_registry_value(RegistryRoot::CurrentUser, "kst\\test\\名称", "浏览器 ünïcode");
    check(registry_text(HKEY_CURRENT_USER, L"kst\\test", L"名称") == L"浏览器 ünïcode",
          "texts reach the registry as UTF-16");
    check(ui.read_registry_text(RegistryRoot::CurrentUser, "kst\\test\\名称", "") == "浏览器 ünïcode",
          "and come back as UTF-8");
    check(ui.read_registry_text(RegistryRoot::CurrentUser, "kst\\nothing\\", "fallback") == "fallback",
          "a missing value reads as the default");

    // Stays 0 if the value is missing, which fails the check. The feature key is looked up by the
    // executable's file name, so renaming the test program means changing the name below as well.
    DWORD mode = 0, size = sizeof mode;
    RegGetValueW(HKEY_CURRENT_USER,
                 L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION",
                 L"win32_smoke.exe", RRF_RT_REG_DWORD, nullptr, &mode, &size);
    check(mode == 11001, "the web control shows pages in its latest document mode for this executable");

    register_as_default_browser(p);
    // Both parts are quoted: the path because of spaces, and "%1", which the shell replaces by the
    // address, so that the address arrives as a single argument.
    const std::wstring command = L"\"" + module_path() + L"\" \"%1\"";
    check(widen(browser_command(p)) == command, "browser command names this executable");
    bool all = true;
    // In each class the default value of shell names the verb, "e", and shell\e\command holds the
    // command line. HKEY_CLASSES_ROOT is a merged view of the machine's and the user's classes, so
    // the reading does not depend on which of the two was written.
    for (const wchar_t* cls : {L"htmlfile", L"HTTP", L"https", L"InternetShortcut", L"mhtmlfile"}) {
        const std::wstring c = cls;
        all = all && registry_text(HKEY_CLASSES_ROOT, c + L"\\shell") == L"e" &&
              registry_text(HKEY_CLASSES_ROOT, c + L"\\shell\\e\\command") == command;
    }
    check(all, "the five classes under HKCR carry the verb \"e\" and the command");
    check(is_default_browser(p), "registered: the default browser");
    // Builds on the registration just made. Handing back resets the verb but not the command, so
    // the command alone does not make this program the default browser.
    hand_back_default_browser(p);
    check(!is_default_browser(p) && registry_text(HKEY_CLASSES_ROOT, L"htmlfile\\shell") == L"open" &&
              registry_text(HKEY_CLASSES_ROOT, L"HTTP\\shell\\e\\command") == command,
          "handed back: \"open\" again, the command left in place");
}

void check_web_events(Win32Runtime& ui, Program& p, std::vector<Seen>& seen) {
    // Tabs are numbered from 1. The list of seen events is deliberately not cleared here: the
    // first tab began loading at startup, and its events may have arrived while earlier checks
    // were pumping.
    const ControlRef browser = p.tabs().at(1).browser;
    check(ui.web_view_created(browser), "the first tab's web control exists");
    const EventKind wanted[] = {EventKind::BeforeNavigate, EventKind::DownloadBegin, EventKind::DownloadComplete,
                                EventKind::CommandStateChange, EventKind::StatusTextChange};
    // The result is not used. If the time runs out, the separate checks below say which of the
    // events was missing.
    pump(ui, 15000, [&] {
        for (EventKind k : wanted)
            if (!saw(seen, k, browser)) return false;
        return true;
    });
    check(saw(seen, EventKind::BeforeNavigate, browser), "before-navigate from the tab's control");
    check(text_of(seen, EventKind::BeforeNavigate, browser) == "about:blank",
          "it names the start address (" + text_of(seen, EventKind::BeforeNavigate, browser) + ")");
    check(saw(seen, EventKind::DownloadBegin, browser), "download begin");
    check(saw(seen, EventKind::DownloadComplete, browser), "download complete");
    check(saw(seen, EventKind::CommandStateChange, browser), "command state change");
    check(saw(seen, EventKind::StatusTextChange, browser), "status text change");

    // Script typed as an address loads an empty page instead of running.
    seen.clear();
    // The leading space and the capitals are part of the test: the scheme must be recognised even
    // when the address does not literally begin with "javascript:".
    ui.navigate(browser, " JavaScript:alert(1)");
    pump(ui, 10000, [&] { return saw(seen, EventKind::BeforeNavigate, browser); });
    check(text_of(seen, EventKind::BeforeNavigate, browser) == "about:blank",
          "script from the address box is not run (" + text_of(seen, EventKind::BeforeNavigate, browser) + ")");

    // A second tab: its own control, its events with itself as sender.
    seen.clear();
    // This tab stays open. check_sleeping_view needs a second tab to have one in the background,
    // and the session check at the end expects its address as well.
    const int32_t n = open_tab(p);
    const ControlRef second = p.tabs().at(n).browser;
    ui.navigate(second, "about:blank");
    pump(ui, 10000, [&] { return saw(seen, EventKind::DownloadComplete, second); });
    check(second != browser && saw(seen, EventKind::BeforeNavigate, second) && !saw(seen, EventKind::BeforeNavigate, browser),
          "a second tab's control raises its own events");
}

// An address for a program is stopped by the control and put to the browser,
// which hands nothing out that the user did not ask for.
void check_program_links(Win32Runtime& ui, Program& p, std::vector<Seen>& seen) {
    const ControlRef browser = p.tabs().at(1).browser;
    // Cleared because the check below relies on the absence of a BeforeNavigate, and this control
    // has raised some already.
    seen.clear();
    ui.navigate(browser, "tavrel-nowhere:hello");
    pump(ui, 10000, [&] { return saw(seen, EventKind::PermissionRequested, browser); });
    check(saw(seen, EventKind::PermissionRequested, browser), "a program's link is put to the browser");
    check(!saw(seen, EventKind::BeforeNavigate, browser) && p.permissions.questions.empty(),
          "without a click it is dropped: no navigation, no question");
    bool counted = false;
    // Pages are matched by their view, so a link blocked in another tab would not satisfy the
    // check.
    for (const auto& page : p.permissions.pages) counted = counted || (page.view == browser && page.links_blocked >= 1);
    check(counted, "it is counted for the status strip");
}

void check_second_instance(Win32Runtime& ui, Program& p) {
    HWND main = hwnd_of(ui.native_handle(p.main_window));
    ui.set_int(p.main_window, Prop::WindowState, 2);
    pump(ui, 3000, [&] { return IsIconic(main) != 0; });
    check(IsIconic(main) != 0 && ui.get_int(p.main_window, Prop::WindowState) == 2, "main window minimised");

    // Nothing has to answer at this address. The child only checks that its control starts to
    // navigate there, not that a page arrives.
    HANDLE child = start_self(L"--second http://127.0.0.1:9/second");
    check(child != nullptr, "second instance started");
    const DWORD code = finish_child(ui, child, 60000);
    check(code == 0, "second instance's own checks passed (exit code " + std::to_string(code) + ")");
    // The child asks for the restore, but this process carries it out while handling messages,
    // which may be after the child has ended. Hence the extra pumping.
    pump(ui, 3000, [&] { return IsIconic(main) == 0; });
    check(IsIconic(main) == 0 && IsWindowVisible(main), "the marked, minimised first instance was restored");
}

// --- the session's files ------------------------------------------------------------

std::string file_text(const std::wstring& path) {
    // Opened with every kind of sharing, so that it can read a file which a store still has open.
    // A file that cannot be opened gives "<missing>", which differs from the empty text of an
    // empty file.
    std::string out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(f);
    return out;
}

void put_file(const std::wstring& path, const std::string& text) {
    // CREATE_ALWAYS empties an existing file first, so a shorter text leaves no tail of the old
    // one. The bytes are written as they are, without conversion of line ends.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote = 0;
    WriteFile(f, text.data(), DWORD(text.size()), &wrote, nullptr);
    CloseHandle(f);
}

bool any_temporary(const std::wstring& file) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((file + L".tmp.*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

std::string session_with(const std::string& address) {
    SessionData d;
    d.tabs.push_back(SessionTab{address, "标题", "", 0, 0, 0});
    return format_session(d);
}

// The store's rules on this system: one holder per session, the lock gone
// with its holder, a damaged file set aside for the one before it, and a
// removal that takes every file of the session.
void check_session_store() {
    wchar_t temp[MAX_PATH * 2] = {};
    GetTempPathW(DWORD(std::size(temp)), temp);
    // The process id in the name keeps runs at the same time, and remains of earlier ones, out of
    // each other's way.
    const std::wstring folder = std::wstring(temp) + L"tavrel-smoke-sessions-" + std::to_wstring(GetCurrentProcessId());
    const std::string folder8 = narrow(folder);
    const std::string first_text = session_with("http://127.0.0.1/第一"), second_text = session_with("http://a/二");

    // Held by pointer so that it can be destroyed halfway through, which releases its session as
    // the end of a process would. The other store lives on to find the session free.
    auto owner = std::make_unique<SessionStore>(folder8);
    SessionStore other(folder8);
    // An empty id asks for a new session; held() then tells which id was chosen.
    check(owner->hold(""), "a new session is held");
    const std::string id = owner->held();
    check(is_session_id(id), "its id is one the store makes: " + id);
    check(!other.hold(id), "a second store cannot hold a session already held");
    check(other.free_sessions().empty(), "a held session is not offered to another store");

    // Each text is flushed before the next is written, so that the first is a file of its own
    // which the second can push aside to .prev.
    owner->write(first_text);
    owner->flush();
    owner->write(second_text);
    owner->flush();
    const std::wstring file = folder + L"\\" + widen(id);
    check(file_text(file) == second_text, "the newest text is on the disk after a flush");
    check(file_text(file + L".prev") == first_text, "the one before it is kept beside it");
    check(!any_temporary(file), "no temporary is left behind");

    owner.reset();
    const std::vector<std::string> free = other.free_sessions();
    check(free.size() == 1 && free[0] == id, "its holder gone, the session is free");
    // Half of the newest text stands for a write that broke off. The store has to notice this from
    // the content alone and fall back on .prev, which still holds the first text.
    put_file(file, second_text.substr(0, second_text.size() / 2));
    check(other.read(id) == first_text, "a cut file reads as the one before it");
    check(file_text(file + L".damaged") == second_text.substr(0, second_text.size() / 2),
          "and is set aside, not thrown away");
    other.remove(id);
    check(file_text(file + L".prev") == "<missing>" && file_text(file + L".lock") == "<missing>" &&
              other.free_sessions().empty(),
          "a removed session leaves no file of its own");
    // remove() does not take the .damaged file, so it is deleted by hand. RemoveDirectoryW
    // succeeds only on an empty folder.
    DeleteFileW((file + L".damaged").c_str());
    RemoveDirectoryW(folder.c_str());
}

// --- the favourites file -------------------------------------------------------------

// The store's rules on this system, in a folder whose name is not ASCII: what
// one store wrote a new one reads (as after a restart), the file replaced
// whole, a damaged file set aside with its bytes, never over one set aside
// before, and a file that cannot be read never written over. Then the
// program's own file, beside its sessions.
void check_favourites(Win32Runtime& ui) {
    wchar_t temp[MAX_PATH * 2] = {};
    GetTempPathW(DWORD(std::size(temp)), temp);
    const std::wstring folder =
        std::wstring(temp) + L"tavrel-smoke-\u6536\u85cf-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\favourites";
    const std::string older = favourites_to_text({{{}, "旧的", "http://old.test/", 0}});
    const std::string text = favourites_to_text(
        {{{"工作"}, "首页 & <b>", "http://127.0.0.1/路径?q=中文", 1700000000}, {{}, "b", "https://b.test/", 0}});

    FavouritesStore first(narrow(file));
    // Reading comes first, while no file exists yet, and has to succeed: a missing file counts as
    // having no favourites, not as an error.
    check(first.read().ok && first.write(older) && first.write(text), "favourites: a store writes over its own file");
    check(file_text(file) == text && !any_temporary(file), "favourites: the file is replaced whole, no temporary left");
    const FavouritesStore::Loaded again = FavouritesStore(narrow(file)).read();
    check(again.ok && again.text == text, "favourites: a new store reads them back");

    const std::string cut = text.substr(0, text.size() / 2);
    put_file(file, cut);
    FavouritesStore later(narrow(file));
    const FavouritesStore::Loaded damaged = later.read();
    // A damaged file still gives ok, with an empty text, so the program can carry on without
    // favourites. It has been moved away rather than copied, which is why nothing is left under
    // its own name.
    check(damaged.ok && damaged.text.empty() && damaged.set_aside == "favourites.damaged" &&
              file_text(file + L".damaged") == cut && file_text(file) == "<missing>",
          "favourites: a damaged file is set aside with its bytes intact");
    // The added "x" makes this damaged text differ from the first, so that the two files set aside
    // can be told apart by content.
    put_file(file, cut + "x");
    check(later.read().set_aside == "favourites.damaged.1" && file_text(file + L".damaged") == cut &&
              file_text(file + L".damaged.1") == cut + "x",
          "favourites: a second one goes beside the first, not over it");

    DeleteFileW(file.c_str());
    // A folder under the file's name makes opening it fail although the name exists, and does so
    // whatever rights the test runs with. Such a file must give ok false, unlike a missing one,
    // and must block writing.
    CreateDirectoryW(file.c_str(), nullptr);
    check(!later.read().ok && !later.write(text), "favourites: a file that cannot be read is not written over");
    RemoveDirectoryW(file.c_str());
    for (const wchar_t* end : {L".damaged", L".damaged.1", L".lock"}) DeleteFileW((file + end).c_str());
    RemoveDirectoryW(folder.c_str());

    wchar_t buf[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, DWORD(std::size(buf)));
    const std::wstring own = std::wstring(buf, n) + L"\\tavrel\\favourites";
    // Works on the profile the test runs under: the favourites there are replaced by the test's
    // text, and the file is deleted afterwards.
    check(ui.read_favourites().ok && ui.write_favourites(text) && file_text(own) == text,
          "favourites: the program keeps them in %LOCALAPPDATA%\\tavrel\\favourites");
    DeleteFileW(own.c_str());
}

// The program keeps its window's session by the tabs' addresses alone (the
// web control hands out no history), and marks it clean at a normal exit.
void check_program_session(const std::vector<std::string>& addresses) {
    // Called only after the exit, because the clean mark is set then. The addresses had to be
    // collected before it, while the tabs still existed.
    wchar_t buf[MAX_PATH * 2] = {};
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buf, DWORD(std::size(buf)));
    const std::wstring folder = std::wstring(buf, n) + L"\\tavrel\\sessions";
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    // The pattern also finds the entries for the folder itself and its parent and the companion
    // files such as .lock; only names with the form of a session id are kept.
    if (HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &found); h != INVALID_HANDLE_VALUE) {
        do {
            if (is_session_id(narrow(found.cFileName))) names.push_back(found.cFileName);
        } while (FindNextFileW(h, &found));
        FindClose(h);
    }
    // The later instance started above with an address kept a session of its own.
    bool found_it = false, all_whole = !names.empty();
    for (const std::wstring& name : names) {
        SessionData d;
        if (!parse_session(file_text(folder + L"\\" + name), d)) {
            all_whole = false;
            continue;
        }
        // The size is compared before the loop, so the index stays within d.tabs, and the loop
        // stops at the first tab that differs.
        bool same = d.clean == 1 && d.tabs.size() == addresses.size();
        for (size_t i = 0; same && i < addresses.size(); ++i)
            same = d.tabs[i].address == addresses[i] && d.tabs[i].history.empty();
        found_it = found_it || same;
    }
    check(all_whole, "the session files read back whole");
    check(found_it, "the window's session holds every tab's address, in order, without history, marked clean");
}

// A background tab's view lets its control go and gets a new one, in the
// host's place, loading the same address; never from inside its own event.
// (Without the engine's renderer Wine's control names no title and raises
// no NavigateComplete, so the loads are waited for by DownloadComplete.)
void check_sleeping_view(Win32Runtime& ui, Program& p, std::vector<Seen>& seen) {
    // Picks a tab that is not the current one; the second tab was opened by check_web_events,
    // which must have run before. The host window's handle is taken once and must stay valid
    // through sleeping and waking.
    const int32_t index = p.current_tab == 1 ? 2 : 1;
    const ControlRef view = p.tabs().at(index).browser;
    const HWND host = hwnd_of(ui.native_handle(view));
    wchar_t temp[MAX_PATH];
    GetTempPathW(DWORD(std::size(temp)), temp);
    const std::wstring page = std::wstring(temp) + L"tavrel-sleep.html";
    put_file(page, "<html><head><title>sleeper</title></head><body>z</body></html>");

    seen.clear();
    bool refused_inside = false, asked_inside = false;
    // Tries to put the view to sleep from within its first BeforeNavigate, when the control is
    // still on the call stack and must not be released. The flag limits this to one attempt. The
    // lambda refers to locals of this function, so the plain observer has to be put back before it
    // returns.
    ui.set_event_observer([&](const Event& e) {
        seen.push_back({e.kind, e.sender, e.text});
        if (e.sender != view || e.kind != EventKind::BeforeNavigate || asked_inside) return;
        asked_inside = true;
        refused_inside = !ui.sleep_view(view);
    });
    ui.navigate(view, "file:///" + narrow(page));
    pump(ui, 10000, [&] { return saw(seen, EventKind::DownloadComplete, view); });
    check(asked_inside && refused_inside && ui.web_view_created(view), "no sleep inside the control's own event");
    ui.set_event_observer([&](const Event& e) { seen.push_back({e.kind, e.sender, e.text}); });

    // A character typed into the page keeps it awake.
    HWND inner = host;
    while (HWND child = GetWindow(inner, GW_CHILD)) inner = child;
    // The loop above has gone down the chain of child windows to the innermost, where a key press
    // would arrive. Had the control no window, inner would still be the host, and the check below
    // rejects that.
    const bool awake_before = ui.page_keeps_awake(view);
    // The message is built by hand and given straight to the step that pump calls before
    // dispatching, so the test needs neither real input nor the focus.
    MSG typed{inner, WM_CHAR, 'a', 1, GetTickCount(), {}};
    ui.translate_for_web(&typed);
    check(inner != host && !awake_before && ui.page_keeps_awake(view), "typed into, the page keeps awake");

    // Address, title and place are noted while the control is alive; they are what the sleeping
    // and the woken view are measured against.
    const std::string before_address = ui.get_text(view, Prop::LocationAddress);
    const std::string before_title = ui.get_text(view, Prop::LocationTitle);
    const bool had_window = GetWindow(host, GW_CHILD) != nullptr;
    RECT place_before;
    GetWindowRect(host, &place_before);
    // Emptied right before the call, so that any event of this view during the half second of
    // pumping counts as one from a control that should be gone.
    seen.clear();
    const bool slept = ui.sleep_view(view);
    pump(ui, 500);
    bool heard = false;
    for (const Seen& e : seen) heard = heard || e.sender == view;
    check(slept && had_window && !ui.web_view_created(view) && GetWindow(host, GW_CHILD) == nullptr && !heard,
          "a sleeping view: control and its window gone, no event from it after");
    check(!before_address.empty() && ui.get_text(view, Prop::LocationAddress) == before_address &&
              ui.get_text(view, Prop::LocationTitle) == before_title && ui.history_state(view).empty(),
          "it reads the address and title it had (" + before_address + ", " + before_title + "), no history");
    // Asking a view that already sleeps counts as success, so a caller need not track the state
    // itself.
    check(ui.sleep_view(view), "asked again, it still sleeps");

    // The history of a sleeping view is empty, so the address passed along is all there is to
    // load. That is what wakes the view.
    ui.restore_history(view, ui.history_state(view), before_address);
    pump(ui, 10000, [&] { return saw(seen, EventKind::DownloadComplete, view); });
    // Only control_area starts zeroed, because it is not filled when no control exists. Client
    // rectangles begin at 0, 0, so equal right and bottom mean equal size.
    RECT place_after, host_area, control_area{};
    GetWindowRect(host, &place_after);
    GetClientRect(host, &host_area);
    const HWND control = GetWindow(host, GW_CHILD);
    if (control) GetClientRect(control, &control_area);
    check(ui.web_view_created(view) && control && EqualRect(&place_before, &place_after) &&
              control_area.right == host_area.right && control_area.bottom == host_area.bottom,
          "woken: a new control fills the same host");
    check(saw(seen, EventKind::BeforeNavigate, view) && ui.get_text(view, Prop::LocationAddress) == before_address &&
              !ui.page_keeps_awake(view),
          "it loads the address it slept on (" + ui.get_text(view, Prop::LocationAddress) + "), nothing typed");
    DeleteFileW(page.c_str());
}

void check_crash_report() {
    wchar_t local[MAX_PATH * 2] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", local, DWORD(std::size(local)));
    const std::wstring report = std::wstring(local) + L"\\tavrel\\last-crash.txt";
    wchar_t temp[MAX_PATH * 2] = {};
    GetTempPathW(DWORD(std::size(temp)), temp);
    const std::wstring flag = std::wstring(temp) + L"tavrel-smoke-report.txt";
    // Both files are removed first, so that a report left by an earlier run cannot pass for this
    // one's.
    DeleteFileW(report.c_str());
    DeleteFileW(flag.c_str());

    HANDLE child = start_self(L"--crash \"" + flag + L"\"");
    DWORD code = 0xffffffff;
    // A plain wait is enough here, without pumping: the faulting instance opens no browser window
    // and wants nothing from this one.
    if (child) {
        // No dialog may hold it: it ends on its own or the test fails.
        if (WaitForSingleObject(child, 30000) != WAIT_OBJECT_0) TerminateProcess(child, 0xdead);
        GetExitCodeProcess(child, &code);
        CloseHandle(child);
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lx", static_cast<unsigned long>(code));
    // A process ended by an unhandled fault reports the exception's code, 0xc0000005 here. A
    // termination after the timeout gives 0xdead, and surviving the fault gives 99, so neither is
    // mistaken for it.
    check(code == EXCEPTION_ACCESS_VIOLATION, std::string("faulting instance ended by itself with its fault's code (") + hex + ")");
    // Unlike file_text, this gives an empty text for a missing file, which the last check uses.
    auto read = [](const std::wstring& path) {
        std::string text;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (f == INVALID_HANDLE_VALUE) return text;
        char buf[4096];
        DWORD got = 0;
        while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) text.append(buf, got);
        CloseHandle(f);
        return text;
    };
    const std::string kept = read(report);
    check(kept.rfind("Tavrel crash report", 0) == 0 && kept.find("access violation") != std::string::npos &&
              kept.find("backtrace:") != std::string::npos,
          "report kept in %LOCALAPPDATA%\\tavrel\\last-crash.txt");
    // The test for empty is needed because two missing files would otherwise compare as equal.
    check(!kept.empty() && read(flag) == kept, "report handed to the program's routine");
}

// F11 on the Windows program: the notice shows at the top of the screen,
// centred, and goes by itself a few seconds later; the window comes back.
void check_fullscreen_notice(Win32Runtime& ui, Program& p) {
    HWND main = hwnd_of(ui.native_handle(p.main_window));
    RECT before{};
    GetWindowRect(main, &before);
    toggle_fullscreen(p);
    pump(ui, 200);
    check(ui.window_exists(p.fullscreen_notice_window), "fullscreen: the notice window is loaded");
    // The handle is fetched only now, since the notice window is loaded by the switch to full
    // screen.
    HWND notice = hwnd_of(ui.native_handle(p.fullscreen_notice_window));
    RECT r{};
    GetWindowRect(notice, &r);
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // Compares the middles of notice and screen, for example (412 + 612) / 2 = 512 against 1024 /
    // 2 = 512. Two pixels are allowed for rounding.
    check(IsWindowVisible(notice) && r.top < 20 && std::abs((r.left + r.right) / 2 - screen / 2) <= 2,
          "fullscreen: the notice shows centred at the top of the screen");
    check(ui.get_text({p.fullscreen_notice_window.window, fullscreen_notice_form::标签_提示}, Prop::Caption) ==
              "按 Esc 退出全屏",
          "fullscreen: the notice says how to leave");
    pump(ui, 6000, [&] { return !IsWindowVisible(notice); });
    check(!IsWindowVisible(notice), "fullscreen: the notice goes by itself");
    toggle_fullscreen(p);
    pump(ui, 200);
    RECT after{};
    GetWindowRect(main, &after);
    check(EqualRect(&before, &after) != 0, "fullscreen: F11 again puts the window back");
}

int run_first() {
    // The order of declaration matters: the program goes first, then the list of events, then the
    // runtime, so the runtime outlives the program that refers to it.
    Win32Runtime ui;
    // An address on the command line is what makes the main window carry the mark, which
    // check_window and the later instance look for. It is also the start address check_web_events
    // expects.
    ui.set_command_line_arguments({"about:blank"});
    std::vector<Seen> seen;
    // Set before the program starts, so that the first tab's earliest events are recorded too.
    ui.set_event_observer([&](const Event& e) { seen.push_back({e.kind, e.sender, e.text}); });
    Program p(ui);
    boot_program(p);
    check(ui.window_exists(p.main_window) && ui.window_exists(p.status_window), "main and status windows loaded");
    pump(ui, 1000, [&] { return p.main_window_activated == 1; });
    check(p.main_window_activated == 1, "main window's first activation");

    // The checks share one running program and depend on their order: the window is measured
    // before anything changes it, and the second tab is opened before one is put to sleep.
    check_window(ui, p);
    check_modal(ui, p);
    check_pictures();
    check_program_resources();
    check_version_argument();
    check_registry(ui, p);
    check_web_events(ui, p, seen);
    check_program_links(ui, p, seen);
    check_second_instance(ui, p);
    check_crash_report();
    check_session_store();
    check_favourites(ui);
    check_sleeping_view(ui, p, seen);
    check_fullscreen_notice(ui, p);

    // Read now, because the exit below releases the tab records.
    std::vector<std::string> addresses;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        addresses.push_back(ui.get_text(p.tabs().at(i).browser, Prop::LocationAddress));
    on_exit_clicked(p);
    ui.run_message_loop();
    ui.exit_program(0);
    check(!ui.window_exists(p.main_window) && ui.exit_code() == 0 && !p.tab_table,
          "exit button: loop ended, exit code 0, records released");
    check_program_session(addresses);
    return g_failures;
}

// --- a later instance -----------------------------------------------------------

int run_second(const std::string& address) {
    g_role = "second";
    Win32Runtime ui;
    // The second argument must have no effect; only the first is loaded.
    ui.set_command_line_arguments({address, "ignored"});
    std::vector<Seen> seen;
    ui.set_event_observer([&](const Event& e) { seen.push_back({e.kind, e.sender, e.text}); });
    Program p(ui);
    boot_program(p);
    HWND mine = hwnd_of(ui.native_handle(p.main_window));
    check(GetPropW(mine, L"kstllq101qllstk") == nullptr, "found the first instance's mutex: own window not marked");
    HWND marked = nullptr;
    // The children of the desktop window are the top-level windows of all processes, so this walk
    // reaches the first instance's window as well.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (reinterpret_cast<intptr_t>(GetPropW(w, L"kstllq101qllstk")) == 1) marked = w;
    check(marked != nullptr && marked != mine, "the first instance's window carries the mark");
    check(IsWindowVisible(mine) != 0, "opened its own window all the same");
    const ControlRef browser = p.tabs().at(1).browser;
    pump(ui, 10000, [&] { return saw(seen, EventKind::BeforeNavigate, browser); });
    // Only the beginning is compared, so an address that the control has extended at its end still
    // passes.
    check(text_of(seen, EventKind::BeforeNavigate, browser).rfind(address, 0) == 0,
          "its first tab loads the first argument (" + text_of(seen, EventKind::BeforeNavigate, browser) + ")");
    on_exit_clicked(p);
    ui.run_message_loop();
    ui.exit_program(0);
    return g_failures;
}

// --- a faulting instance --------------------------------------------------------

std::wstring g_flag_path;

// The report routine receives the report and nothing else, so the path reaches it through the
// global set at the start of run_crash.
void write_flag(const std::string& report) {
    HANDLE f = CreateFileW(g_flag_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, report.data(), DWORD(report.size()), &written, nullptr);
    CloseHandle(f);
}

int run_crash(const std::wstring& flag) {
    g_flag_path = flag;
    Win32Runtime ui;
    CrashKit kit;
    crash_kit_startup(kit);
    CrashKitOptions options;
    options.report_routine = write_flag;
    crash_kit_set_options(kit, ui, options);
    // Volatile keeps the compiler from dropping the store or assuming it never happens, so the
    // fault really occurs at run time.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    // Should the store not fault, this value tells the parent so, since it differs from the code
    // it expects.
    return 99;  // not reached
}

}  // namespace

// The kit's system functions are set before the mode is chosen, because run_crash starts the kit
// and relies on them.
int main() {
    // As the program's own main does: the kit's Windows half.
    crash_kit_use_system({win32_crash::install, win32_crash::make_report_dir, win32_crash::write_report,
                          win32_crash::read_report, win32_crash::end_process});
    int argc = 0;
    // Taken from the wide command line, so that addresses and paths outside the system's code page
    // arrive unchanged. The strings are copied before LocalFree releases the single block that
    // holds them all.
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv, argv + argc);
    LocalFree(argv);
    // Both modes need their argument. If it is missing, the call falls through to the whole test.
    if (args.size() >= 3 && args[1] == L"--second") return run_second(narrow(args[2]));
    if (args.size() >= 3 && args[1] == L"--crash") return run_crash(args[2]);
    const int failures = run_first();
    std::printf("%s: %d failed\n", failures ? "FAILED" : "PASSED", failures);
    return failures;
}
