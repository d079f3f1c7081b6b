// Inside the Win32 toolkit: the record of a window or control with the
// widgets that show it, and the helpers the toolkit's source files share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

class Win32Toolkit;
class Win32WebView;

// The toolkit's own window classes.
inline constexpr wchar_t kWindowClass[] = L"TavrelWindow";
inline constexpr wchar_t kControlClass[] = L"TavrelControl";
inline constexpr wchar_t kPageClass[] = L"TavrelPage";
inline constexpr wchar_t kUtilityClass[] = L"TavrelUtility";
// The main window's class: the name of the program's single-instance
// guard, which a later instance looks for. The program writes the name as
// the window's class name; a class cannot change once the window exists,
// so it is the one the window is made with.
inline constexpr wchar_t kMainWindowClass[] = L"kstllq101qllstk";

// Messages the toolkit posts to itself.
inline constexpr UINT kMsgFirstShown = WM_APP + 1;  // a window: it was shown
inline constexpr UINT kMsgIdle = WM_APP + 2;        // the utility window: run the next idle work

// The runtime's record with what Windows needs to show it.
struct WCtl : Control {
    Win32Toolkit* kit = nullptr;
    HWND hwnd = nullptr;         // a window's, a control's (a web view: its host); timers have none
    HWND parent_hwnd = nullptr;  // the window or tab control page it lies in
    bool detached = false;       // off the screen, waiting for release

    // picture button
    bool hover = false, pressed = false, tracking = false;
    // timer
    UINT_PTR timer_id = 0;
    // canvas: what was drawn, kept between repaints
    HDC canvas_dc = nullptr;
    HBITMAP canvas_bitmap = nullptr, canvas_old = nullptr;
    // tab strip
    int32_t drawn_side = 0;  // the last side written that means something: 0 or 1
    // Whether a scroll under way was asked by the program (which hears of
    // its own scrolls only through what it wrote).
    bool program_scroll = false;
    // The header captions the tab control shows now.
    std::vector<std::string> shown_headers;
    // The header under the pointer as last reported (-1 none), whether the
    // control asked to hear when the pointer leaves, and a header pressed
    // with the left button that a drag may drop elsewhere.
    int32_t reported_hover = -1;
    bool tracking_leave = false;
    int32_t drag_from = -1;
    int32_t drag_x = 0;
    bool dragging = false;
    // tab control: one container per page
    std::vector<HWND> pages;
    // edit box: the brush of its background
    HBRUSH back_brush = nullptr;
    // window: the tooltip window of its controls' hints
    HWND tooltip = nullptr;
    // a modal window: the program's windows it keeps from input while open
    std::vector<ControlRef> held_windows;
    int held_by = 0;  // how many modal windows keep this one from input

    ~WCtl() override;
    Win32WebView* web() const;
};

// Window procedures.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK utility_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Building a control's window (win32_controls.cpp). Web views are made by
// the toolkit itself.
HWND create_control_window(WCtl& c, HWND parent);
// Window messages of a control of the toolkit's own class.
LRESULT control_message(WCtl& c, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Notifications a container receives for its children.
bool child_notification(Win32Toolkit& kit, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

// A tab control's page shows the tab control's face through it.
bool erase_page(HWND page, HDC dc);

// The GDI font of a form's font; shared and kept for the process's life.
HFONT font_for(const FontSpec& font);

// Canvas picture.
void canvas_resize(WCtl& c);
void canvas_draw_line(WCtl& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void canvas_release(WCtl& c);

// Tab strip.
void strip_set_side(WCtl& c);
// Makes the control's headers and selection agree with the record.
void strip_sync(WCtl& c);
int32_t strip_header_height(WCtl& c);
Rect strip_page_rect(WCtl& c);
Rect strip_tab_rect(WCtl& c, int32_t position);
// The headers that do not all fit scroll under the control's own arrows:
// the part of the row they show in, the first one shown, and a scroll to one.
Rect strip_view_rect(WCtl& c);
int32_t strip_first_header(WCtl& c);
void strip_scroll_to(WCtl& c, int32_t first);

COLORREF colour_ref(int32_t colour);

// The toolkit of this thread's windows.
Win32Toolkit* current_toolkit();

}  // namespace tavrel
