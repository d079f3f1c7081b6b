/*
 * Carries out the window operations of NativeOps as direct Win32 calls, turning integer handles
 * into system handles on the way in and back on the way out. The class keeps no state, so
 * ownership rests with the caller: a created region or mutex has to be handed on or released
 * through the matching method. Failures come back as zero, false or an empty rectangle.
 */
#include "platform/win32/win32_native.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace tavrel {

namespace {

HWND hwnd_of(NativeHandle h) { return reinterpret_cast<HWND>(static_cast<intptr_t>(h)); }
NativeHandle handle_of(HWND h) { return static_cast<NativeHandle>(reinterpret_cast<intptr_t>(h)); }

}  // namespace

EdgeRect Win32Native::taskbar_rect() {
    // An empty window name, not a null one: only a taskbar without a title matches.
    RECT r{0, 0, 0, 0};
    // Without a match the rectangle stays all zero.
    if (HWND tray = FindWindowW(L"Shell_TrayWnd", L"")) GetWindowRect(tray, &r);
    return {int32_t(r.left), int32_t(r.top), int32_t(r.right), int32_t(r.bottom)};
}

uint64_t Win32Native::create_round_rect_region(int32_t left, int32_t top, int32_t right,
                                               int32_t bottom, int32_t ew, int32_t eh) {
    return reinterpret_cast<uint64_t>(CreateRoundRectRgn(left, top, right, bottom, ew, eh));
}

// Once this succeeds the system owns the region, and the caller must not delete it or use it
// again; after false it is still the caller's to delete. A zero region is refused, because
// SetWindowRgn would take it as an order to remove the window's present shape.
bool Win32Native::set_window_region(NativeHandle window, uint64_t region, bool redraw) {
    if (!region) return false;
    return SetWindowRgn(hwnd_of(window), reinterpret_cast<HRGN>(region), redraw ? TRUE : FALSE) != 0;
}

void Win32Native::delete_region(uint64_t region) {
    if (region) DeleteObject(reinterpret_cast<HRGN>(region));
}

// A null instance asks for one of the system's shared cursors, which need no release.
uint64_t Win32Native::load_cursor(int32_t cursor_id) {
    return reinterpret_cast<uint64_t>(LoadCursorW(nullptr, MAKEINTRESOURCEW(cursor_id)));
}

void Win32Native::set_cursor(uint64_t cursor) { SetCursor(reinterpret_cast<HCURSOR>(cursor)); }

void Win32Native::send_nc_button_down(NativeHandle window, int32_t hit_code) {
    // The press landed on a control that holds the mouse; the system's
    // sizing loop starts only once it is free.
    ReleaseCapture();
    // The hit code tells the system which border or corner to drag. The call does not return until
    // the sizing loop has ended.
    SendMessageW(hwnd_of(window), WM_NCLBUTTONDOWN, WPARAM(hit_code), 0);
}

// The window is told that its title bar was pressed, which starts the system's move loop even for
// a window that has no title bar.
void Win32Native::begin_window_move_drag(NativeHandle window) {
    ReleaseCapture();
    SendMessageW(hwnd_of(window), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void Win32Native::set_child_style(NativeHandle window) {
    // Replaces the whole style word instead of adding one bit to it.
    SetWindowLongPtrW(hwnd_of(window), GWL_STYLE, LONG_PTR(WS_CHILD));
}

NativeOps::MutexResult Win32Native::create_named_mutex(const std::string& name) {
    MutexResult r;
    const std::wstring wide = widen(name);
    HANDLE h = CreateMutexW(nullptr, TRUE, wide.c_str());
    // Has to be read straight after CreateMutexW, before another call can change the last error.
    // An existing mutex still yields a valid handle that must be closed; a failed creation yields
    // handle 0.
    r.already_exists = GetLastError() == ERROR_ALREADY_EXISTS;
    r.handle = reinterpret_cast<uint64_t>(h);
    return r;
}

void Win32Native::close_handle(uint64_t handle) {
    if (handle) CloseHandle(reinterpret_cast<HANDLE>(handle));
}

bool Win32Native::set_window_mark(NativeHandle window, const std::string& name, int64_t value) {
    const std::wstring wide = widen(name);
    // A window property holds a pointer-sized value, so a 32-bit process keeps only the low 32
    // bits of the mark.
    return SetPropW(hwnd_of(window), wide.c_str(), reinterpret_cast<HANDLE>(static_cast<intptr_t>(value))) != 0;
}

// A mark that was never set reads as 0, the same as a mark set to 0.
int64_t Win32Native::get_window_mark(NativeHandle window, const std::string& name) {
    const std::wstring wide = widen(name);
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(GetPropW(hwnd_of(window), wide.c_str())));
}

NativeHandle Win32Native::desktop_window() { return handle_of(GetDesktopWindow()); }

// Gives the topmost child. Following next_window from there visits the siblings downwards until it
// returns 0; starting from desktop_window, these are the top-level windows.
NativeHandle Win32Native::first_child_window(NativeHandle parent) {
    return handle_of(GetWindow(hwnd_of(parent), GW_CHILD));
}

NativeHandle Win32Native::next_window(NativeHandle window) {
    return handle_of(GetWindow(hwnd_of(window), GW_HWNDNEXT));
}

bool Win32Native::is_minimised(NativeHandle window) { return IsIconic(hwnd_of(window)) != 0; }

void Win32Native::restore_window(NativeHandle window) {
    // Back to its former size and place, and left where it is in the
    // stacking order: the new instance keeps the focus.
    ShowWindow(hwnd_of(window), SW_SHOWNOACTIVATE);
}

}  // namespace tavrel
