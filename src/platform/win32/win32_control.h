// Inside the Win32 runtime: the record behind every window and control, and
// the helpers its source files share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/form.h"
#include "platform/platform.h"

namespace tavrel {

class Win32Platform;
class Win32WebView;

// The runtime's own window classes.
inline constexpr wchar_t kWindowClass[] = L"TavrelWindow";
inline constexpr wchar_t kControlClass[] = L"TavrelControl";
inline constexpr wchar_t kPageClass[] = L"TavrelPage";
inline constexpr wchar_t kUtilityClass[] = L"TavrelUtility";

// Messages the runtime posts to itself.
inline constexpr UINT kMsgFirstShown = WM_APP + 1;   // a window: raise FirstActivated once
inline constexpr UINT kMsgFlush = WM_APP + 2;        // the utility window: free retired records

struct StripTab {
    std::string caption, hint;
};

struct WCtl {
    ControlRef ref;
    FormId form = FormId::None;
    uint32_t handler = 0;  // the form id whose handlers serve it
    Kind kind = Kind::Label;
    bool is_window = false;
    bool dead = false;     // destroyed: kept only until no event runs
    std::string name;
    Win32Platform* ui = nullptr;
    HWND hwnd = nullptr;   // a window's, a control's (a web view: its host); timers have none
    HWND parent_hwnd = nullptr;

    int32_t left = 0, top = 0, width = 0, height = 0;
    bool visible = true, enabled = true;
    std::string tag, caption, text;
    int32_t text_colour = kNoColour, back_colour = kNoColour, pen_colour = 0;
    FontSpec font{};
    std::string picture;
    bool border = true;

    // picture button
    bool hover = false, pressed = false, tracking = false;
    // timer
    int32_t timer_period = 0;
    UINT_PTR timer_id = 0;
    // canvas: what was drawn, kept between repaints
    HDC canvas_dc = nullptr;
    HBITMAP canvas_bitmap = nullptr, canvas_old = nullptr;
    // combo box, tab control captions
    std::vector<std::string> items;
    // tab strip
    std::vector<StripTab> tabs;
    int32_t selected_tab = -1;
    int32_t header_side = 0;  // as written, read back unchanged
    int32_t drawn_side = 0;   // the last side that means something: 0 or 1
    // Room the program keeps clear behind the headers, and whether a scroll
    // under way was asked by the program (which hears of its own scrolls
    // only through what it wrote).
    int32_t header_reserve = 0;
    bool program_scroll = false;
    // tab control: one container per page
    std::vector<HWND> pages;
    // web view
    std::unique_ptr<Win32WebView> web;
    // edit box: the brush of its background
    HBRUSH back_brush = nullptr;

    // windows
    ControlRef parent;
    std::string class_name;
    bool activated = false;
    bool dying = false;
    HWND tooltip = nullptr;

    WCtl();
    ~WCtl();
};

// Window procedures.
LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK utility_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Building a control's window (win32_controls.cpp). Web views are made by
// the platform itself.
HWND create_control_window(WCtl& c, HWND parent);
// Window messages of a control of the runtime's own class.
LRESULT control_message(WCtl& c, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Notifications a container receives for its children.
bool child_notification(Win32Platform& ui, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);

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
int32_t strip_header_height(WCtl& c);
Rect strip_page_rect(WCtl& c);
Rect strip_tab_rect(WCtl& c, int32_t position);
// The headers that do not all fit scroll under the control's own arrows:
// the part of the row they show in, the first one shown, and a scroll to one.
Rect strip_view_rect(WCtl& c);
int32_t strip_first_header(WCtl& c);
void strip_scroll_to(WCtl& c, int32_t first);

COLORREF colour_ref(int32_t colour);

// The platform of this thread's windows.
Win32Platform* current_platform();

}  // namespace tavrel
