// The controls of the forms as Win32 windows: how each kind is built,
// painted and turned into the program's events.
#include <windows.h>
// after windows.h
#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "platform/win32/win32_pictures.h"
#include "platform/win32/win32_control.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_toolkit.h"
#include "platform/win32/win32_web_view.h"

namespace tavrel {

// Builds native windows from WCtl records, paints the kinds the program draws itself, and turns
// window messages into events through the platform's raise. create_control_window picks the window
// class; windows of the program's own class reach control_message through control_proc, edit boxes
// and tab strips are tapped by subclass procedures, and notices sent to a parent go through
// child_notification. Painting runs from paint_buffered into paint, which may have siblings print
// themselves through WM_PRINTCLIENT. A handler run by raise may destroy the control, so code after
// a raise must look the control up again by its window or leave it alone.
COLORREF colour_ref(int32_t colour) { return COLORREF(colour) & 0x00ffffff; }

namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr int32_t kMinHeaderHeight = 20;
constexpr int32_t kComboListHeight = 160;

// For key messages, which carry no modifier state of their own. GetKeyState sets the high bit
// while a key is down, which makes the short negative; Ctrl with Shift gives 1 | 2 = 3.
int32_t modifier_bits_now() {
    int32_t bits = 0;
    if (GetKeyState(VK_CONTROL) < 0) bits |= 1;
    if (GetKeyState(VK_SHIFT) < 0) bits |= 2;
    if (GetKeyState(VK_MENU) < 0) bits |= 4;
    return bits;
}

// A mouse message carries Ctrl and Shift in its WPARAM but not Alt, so Alt is asked of the
// keyboard. The bits match modifier_bits_now, so handlers can read both alike.
int32_t modifier_bits(WPARAM mouse_keys) {
    int32_t bits = 0;
    if (mouse_keys & MK_CONTROL) bits |= 1;
    if (mouse_keys & MK_SHIFT) bits |= 2;
    if (GetKeyState(VK_MENU) < 0) bits |= 4;
    return bits;
}

void fill(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

COLORREF background_of(WCtl& c) {
    WCtl* w = c.kit->window_of(c);
    // Controls on a tab control's page lie on the page's face.
    if (c.parent_hwnd && w && c.parent_hwnd != w->hwnd) return GetSysColor(COLOR_BTNFACE);
    if (w && w->back_colour != kNoColour) return colour_ref(w->back_colour);
    return GetSysColor(COLOR_BTNFACE);
}

// The tab control paints the part of its face that lies under a window
// inside it into that window's picture.
void print_holder_face(HWND inside, HWND holder, HDC dc) {
    POINT origin{0, 0};
    MapWindowPoints(inside, holder, &origin, 1);
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, -origin.x, -origin.y, nullptr);
    SendMessageW(holder, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    RestoreDC(dc, saved);
}

// A control on a tab control's page lies on the tab control's own face.
void print_page_background(HWND child, HDC dc) {
    HWND page = GetParent(child);
    wchar_t cls[32] = {};
    if (!page || !GetClassNameW(page, cls, 32) || std::wstring(cls) != kPageClass) return;
    print_holder_face(child, GetParent(page), dc);
}

// What lies under a control that lets it show through: the window's face,
// then every visible sibling below it, bottom first, each painting itself
// into the same picture.
void paint_below(WCtl& c, HDC dc) {
    RECT client{0, 0, c.width, c.height};
    fill(dc, client, background_of(c));
    if (!c.hwnd) return;
    print_page_background(c.hwnd, dc);
    RECT mine;
    GetWindowRect(c.hwnd, &mine);
    std::vector<HWND> below;
    for (HWND h = GetWindow(c.hwnd, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT)) below.push_back(h);
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        HWND h = *it;
        if (!IsWindowVisible(h)) continue;
        RECT r, overlap;
        GetWindowRect(h, &r);
        if (!IntersectRect(&overlap, &mine, &r)) continue;
        // A page of the web control cannot be asked to print itself here.
        if (WCtl* s = c.kit->by_hwnd(h); s && s->kind == Kind::WebView) continue;
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, r.left - mine.left, r.top - mine.top, nullptr);
        IntersectClipRect(dc, 0, 0, r.right - r.left, r.bottom - r.top);
        SendMessageW(h, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
        RestoreDC(dc, saved);
    }
}

// Stands in for a picture that could not be found: a grey box with a darker frame, so the control
// can still be seen and hit.
void placeholder(HDC dc, int w, int h, int shade) {
    RECT r{0, 0, w, h};
    fill(dc, r, RGB(shade, shade, shade));
    HBRUSH frame = CreateSolidBrush(RGB(140, 140, 140));
    FrameRect(dc, &r, frame);
    DeleteObject(frame);
}

void draw_caption(WCtl& c, HDC dc) {
    if (c.caption.empty()) return;
    HGDIOBJ old = SelectObject(dc, font_for(c.font));
    // Transparent mode leaves what was painted beneath visible between the letters. DT_NOPREFIX
    // below keeps an ampersand in the caption as a character rather than an underline mark.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_ref(c.text_colour == kNoColour ? 0 : c.text_colour));
    std::wstring text = widen(c.caption);
    RECT r{0, 0, c.width, c.height};
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

// Draws the whole control into any DC, with (0, 0) as its corner. Both WM_PAINT, by way of a
// buffer, and WM_PRINTCLIENT come here, so a control looks the same on screen and beneath a
// see-through sibling. Kinds drawn by system classes fall to the default and draw nothing.
void paint(WCtl& c, HDC dc) {
    const RECT all{0, 0, c.width, c.height};
    switch (c.kind) {
        case Kind::PictureButton: {
            paint_below(c, dc);
            const char* state = "rest";
            // A disabled button keeps "rest" whatever the mouse does. Pressed counts only with
            // hover, so dragging off a held button shows it at rest and dragging back shows it
            // pressed again.
            if (c.enabled && c.hover) state = c.pressed ? "pressed" : "hover";
            const Picture* pic = picture_for(c.picture + "-" + state);
            // A picture set may lack hover or pressed forms; the rest picture serves for them
            // before the grey box is tried.
            if (!pic) pic = picture_for(c.picture + "-rest");
            if (pic) draw_picture(dc, *pic, 0, 0, pic->width, pic->height);
            else placeholder(dc, c.width, c.height, c.enabled && c.hover ? (c.pressed ? 200 : 240) : 225);
            break;
        }
        case Kind::Label:
            // Three cases: a back colour fills the box, no colour and no picture lets the siblings
            // show through, and a picture without a colour skips the background because it is
            // stretched over the whole label.
            if (c.back_colour != kNoColour) fill(dc, all, colour_ref(c.back_colour));
            else if (c.picture.empty()) paint_below(c, dc);
            if (!c.picture.empty()) {
                // Stretched over the label.
                if (const Picture* pic = picture_for(c.picture)) draw_picture(dc, *pic, 0, 0, c.width, c.height);
                else placeholder(dc, c.width, c.height, 190);
            }
            draw_caption(c, dc);
            break;
        case Kind::TransparentLabel:
            paint_below(c, dc);
            draw_caption(c, dc);
            break;
        case Kind::Canvas:
            if (c.canvas_dc) BitBlt(dc, 0, 0, c.width, c.height, c.canvas_dc, 0, 0, SRCCOPY);
            else fill(dc, all, background_of(c));
            break;
        case Kind::ShapeBox: {
            // The text colour wins, then the back colour, then black (0).
            const int32_t colour = c.text_colour != kNoColour ? c.text_colour : c.back_colour != kNoColour ? c.back_colour : 0;
            if (c.width <= 1 || c.height <= 1) {
                fill(dc, all, colour_ref(colour));  // a line one pixel thick: the whole box
            } else {
                paint_below(c, dc);
                HBRUSH frame = CreateSolidBrush(colour_ref(colour));
                FrameRect(dc, &all, frame);
                DeleteObject(frame);
            }
            break;
        }
        case Kind::WebView:
            fill(dc, all, RGB(255, 255, 255));
            break;
        default:
            break;
    }
}

// Answers WM_PAINT through an off-screen bitmap, so the layers that paint puts down one after
// another appear in a single copy without flicker. BeginPaint and EndPaint must both run: they
// validate the window, and Windows would otherwise keep sending WM_PAINT.
void paint_buffered(WCtl& c, HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // A control may be 0 wide or high; the bitmap is kept at least 1 by 1.
    const int w = std::max(1, c.width), h = std::max(1, c.height);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bitmap);
    paint(c, mem);
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

// Edit box: keys and characters reach the program before the box sees them.
LRESULT CALLBACK edit_subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* kit = reinterpret_cast<Win32Toolkit*>(data);
    WCtl* c = kit->by_hwnd(hwnd);
    if (c && c->kind == Kind::EditBox) {
        if (msg == WM_KEYDOWN) {
            kit->runtime().raise(*c, EventKind::KeyPressed, int32_t(wp), modifier_bits_now());
            if (!kit->by_hwnd(hwnd)) return 0;  // the handler took the box away
        } else if (msg == WM_CHAR) {
            const int32_t code = int32_t(wp);
            kit->runtime().raise(*c, EventKind::CharInput, code);
            if (!kit->by_hwnd(hwnd)) return 0;
            // Enter and Ctrl+Enter are commands here; a one-line box would only beep.
            if (code == 13 || code == 10) return 0;
        }
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// Tab strip: the middle button closes the header under it.
LRESULT CALLBACK strip_subclass(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* kit = reinterpret_cast<Win32Toolkit*>(data);
    if (msg == WM_HSCROLL) {
        // The control's arrows moved the headers: the program's buttons follow them.
        const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
        if (WCtl* c = kit->by_hwnd(hwnd); c && !c->program_scroll)
            kit->runtime().raise(*c, EventKind::TabsScrolled, strip_first_header(*c));
        return r;
    }
    if (msg == WM_MBUTTONDOWN) {
        if (WCtl* c = kit->by_hwnd(hwnd); c && c->enabled) {
            TCHITTESTINFO hit{};
            hit.pt.x = GET_X_LPARAM(lp);
            hit.pt.y = GET_Y_LPARAM(lp);
            const int pos = int(SendMessageW(hwnd, TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
            if (pos >= 0) {
                kit->runtime().raise(*c, EventKind::TabClose, pos);
                return 0;
            }
        }
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

bool erase_page(HWND page, HDC dc) {
    RECT r;
    GetClientRect(page, &r);
    fill(dc, r, GetSysColor(COLOR_BTNFACE));
    if (HWND holder = GetParent(page)) print_holder_face(page, holder, dc);
    return true;
}

// --- fonts --------------------------------------------------------------------------

HFONT font_for(const FontSpec& font) {
    // Fonts are made once for each mix of face, height, weight and pitch and shared from then on.
    // Callers must not delete what they get, since other controls may be using the same handle.
    static std::map<std::tuple<std::string, int, bool, bool>, HFONT> fonts;
    const std::string face = font.face ? font.face : "";
    auto key = std::make_tuple(face, font.height_px, font.bold, font.fixed_pitch);
    auto it = fonts.find(key);
    if (it != fonts.end()) return it->second;
    HFONT made = nullptr;
    // With no face and no height the stock interface font is returned, and the bold and fixed
    // pitch flags have no effect.
    if (face.empty() && font.height_px <= 0) {
        made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    } else {
        LOGFONTW lf{};
        // The forms give the character height: the cell less its internal leading.
        lf.lfHeight = font.height_px > 0 ? -font.height_px : 0;
        lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        // A face that is not installed gives way to one of the same pitch.
        lf.lfPitchAndFamily = font.fixed_pitch ? (FIXED_PITCH | FF_MODERN) : DEFAULT_PITCH;
        const std::wstring wide = widen(face);
        // Copies at most LF_FACESIZE - 1 characters; the structure was zeroed, so a longer name is
        // cut and still ends in a null.
        wcsncpy(lf.lfFaceName, wide.c_str(), LF_FACESIZE - 1);
        made = CreateFontIndirectW(&lf);
        // The stock font is stored under the key as well, so a failed request is not tried again.
        if (!made) made = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    fonts[key] = made;
    return made;
}

// --- canvas -------------------------------------------------------------------------

void canvas_release(WCtl& c) {
    if (c.canvas_dc) {
        // The DC's first bitmap is put back so that the canvas bitmap is free to be deleted.
        SelectObject(c.canvas_dc, c.canvas_old);
        DeleteDC(c.canvas_dc);
    }
    if (c.canvas_bitmap) DeleteObject(c.canvas_bitmap);
    c.canvas_dc = nullptr;
    c.canvas_bitmap = c.canvas_old = nullptr;
}

// Makes the picture match the control's size, at least 1 by 1. Calling it again at the same size
// returns early and keeps the drawing.
void canvas_resize(WCtl& c) {
    const int w = std::max(1, c.width), h = std::max(1, c.height);
    if (c.canvas_dc) {
        BITMAP info{};
        GetObjectW(c.canvas_bitmap, sizeof info, &info);
        if (info.bmWidth == w && info.bmHeight == h) return;
    }
    // A new size starts a clean picture: what was drawn for the old size
    // (a frame along its old edges) would only show as stray lines.
    canvas_release(c);
    HDC screen = GetDC(nullptr);
    c.canvas_dc = CreateCompatibleDC(screen);
    // The bitmap must be made from the screen DC: a fresh memory DC holds a one-bit bitmap, and
    // one made to match it would be black and white.
    c.canvas_bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    c.canvas_old = static_cast<HBITMAP>(SelectObject(c.canvas_dc, c.canvas_bitmap));
    RECT r{0, 0, w, h};
    fill(c.canvas_dc, r, background_of(c));
    if (c.hwnd) InvalidateRect(c.hwnd, nullptr, FALSE);
}

// Draws into the stored picture rather than the window, so lines survive repaints and may be drawn
// before the window exists. A line from (0, 0) to (10, 0) colours x 0 to 9.
void canvas_draw_line(WCtl& c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!c.canvas_dc) canvas_resize(c);
    // One pixel wide; the end point is left out, as the system draws lines.
    HPEN pen = CreatePen(PS_SOLID, 1, colour_ref(c.pen_colour));
    HGDIOBJ old = SelectObject(c.canvas_dc, pen);
    MoveToEx(c.canvas_dc, x1, y1, nullptr);
    LineTo(c.canvas_dc, x2, y2);
    SelectObject(c.canvas_dc, old);
    DeleteObject(pen);
    if (c.hwnd) InvalidateRect(c.hwnd, nullptr, FALSE);
}

// --- tab strip ----------------------------------------------------------------------

void strip_set_side(WCtl& c) {
    if (!c.hwnd) return;
    LONG_PTR style = GetWindowLongPtrW(c.hwnd, GWL_STYLE);
    const LONG_PTR want = c.drawn_side == 1 ? (style | TCS_BOTTOM) : (style & ~LONG_PTR(TCS_BOTTOM));
    if (want == style) return;
    SetWindowLongPtrW(c.hwnd, GWL_STYLE, want);
    // SWP_FRAMECHANGED makes the window take up the changed style; the other flags leave its
    // place, size and z-order alone.
    SetWindowPos(c.hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(c.hwnd, nullptr, TRUE);
}

// Measures the first header when there is one. Without a window it answers the minimum of 20.
int32_t strip_header_height(WCtl& c) {
    if (!c.hwnd) return kMinHeaderHeight;
    RECT item{};
    if (!c.tabs.empty() && SendMessageW(c.hwnd, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item)))
        return std::max<int32_t>(1, item.bottom - item.top);
    // No header to measure: what the control keeps away from the page.
    RECT r{0, 0, std::max(100, c.width), std::max(100, c.height)};
    SendMessageW(c.hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    const int32_t h = c.drawn_side == 1 ? std::max(100, c.height) - r.bottom : r.top;
    return std::max(kMinHeaderHeight, h);
}

Rect strip_page_rect(WCtl& c) {
    // An estimate for a strip that has no window yet: a header row of 20 above and a margin of 2
    // around. A strip of 300 by 200 gives left 2, top 22, width 296, height 176.
    if (!c.hwnd) return {2, kMinHeaderHeight + 2, std::max(0, c.width - 4), std::max(0, c.height - 24)};
    RECT r{0, 0, c.width, c.height};
    SendMessageW(c.hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return {int32_t(r.left), int32_t(r.top), std::max<int32_t>(0, r.right - r.left), std::max<int32_t>(0, r.bottom - r.top)};
}

// Gives the header's place in the strip's client area, or an empty rectangle for a bad position, a
// missing window or a failed query. A header scrolled off to the left has a negative left.
Rect strip_tab_rect(WCtl& c, int32_t position) {
    if (position < 0 || position >= int32_t(c.tabs.size()) || !c.hwnd) return {};
    RECT r{};
    if (!SendMessageW(c.hwnd, TCM_GETITEMRECT, WPARAM(position), reinterpret_cast<LPARAM>(&r))) return {};
    return {int32_t(r.left), int32_t(r.top), int32_t(r.right - r.left), int32_t(r.bottom - r.top)};
}

// The part of the header row where headers can be seen: up to the scroll arrows while they show,
// less the reserved pixels. With arrows at x 360 and a reserve of 50 the width is 310. Top and
// height come from the first header, so without tabs the height is 0.
Rect strip_view_rect(WCtl& c) {
    const Rect first = strip_tab_rect(c, 0);
    int32_t right = c.width;
    if (c.hwnd) {
        // The tab control makes its scroll arrows as an up-down child window, and they may be
        // absent or hidden when the headers fit.
        HWND arrows = FindWindowExW(c.hwnd, nullptr, UPDOWN_CLASSW, nullptr);
        if (arrows && IsWindowVisible(arrows)) {
            RECT r{};
            GetWindowRect(arrows, &r);
            // Two points are converted in one call, since a RECT is laid out as two POINTs.
            MapWindowPoints(nullptr, c.hwnd, reinterpret_cast<POINT*>(&r), 2);
            right = r.left;
        }
    }
    right -= c.header_reserve;
    return {0, first.top, std::max(0, right), first.height};
}

// Headers scrolled away lie left of 0, so the first one with left at 0 or more starts the view. An
// empty strip, or one without a window, gives 0.
int32_t strip_first_header(WCtl& c) {
    for (int32_t i = 0; i < int32_t(c.tabs.size()); ++i)
        if (strip_tab_rect(c, i).left >= 0) return i;
    return 0;
}

void strip_scroll_to(WCtl& c, int32_t first) {
    if (!c.hwnd) return;
    // The control moves one header per message, as its own arrows do.
    c.program_scroll = true;
    // Each pass moves one header towards the goal: from 2 to 5 the positions sent are 3, 4 and 5.
    // The count bounds the loop even if the control answers oddly.
    for (size_t guard = 0; guard <= c.tabs.size(); ++guard) {
        const int32_t now = strip_first_header(c);
        if (now == first) break;
        const int32_t next = now + (first > now ? 1 : -1);
        SendMessageW(c.hwnd, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, next), 0);
        if (strip_first_header(c) == now) break;  // it goes no further
    }
    c.program_scroll = false;
}

namespace {

void set_header_text(HWND strip, size_t position, const std::string& caption, bool insert) {
    std::wstring text = widen(caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(strip, insert ? TCM_INSERTITEMW : TCM_SETITEMW, WPARAM(position), reinterpret_cast<LPARAM>(&item));
}

}  // namespace

void strip_sync(WCtl& c) {
    if (!c.hwnd) return;
    std::vector<std::string> want;
    for (const StripTab& tab : c.tabs) want.push_back(tab.caption);
    std::vector<std::string>& shown = c.shown_headers;
    // The runtime changes one header at a time: where the two rows first
    // differ, a header came or went; the headers after it keep their place
    // in the row, and the control its scroll.
    size_t same = 0;
    while (same < shown.size() && same < want.size() && shown[same] == want[same]) ++same;
    while (shown.size() > want.size()) {
        SendMessageW(c.hwnd, TCM_DELETEITEM, WPARAM(same), 0);
        shown.erase(shown.begin() + std::ptrdiff_t(same));
    }
    for (size_t at = same; shown.size() < want.size(); ++at) {
        set_header_text(c.hwnd, at, want[at], true);
        shown.insert(shown.begin() + std::ptrdiff_t(at), want[at]);
    }
    for (size_t i = same; i < want.size(); ++i) {
        if (shown[i] == want[i]) continue;
        set_header_text(c.hwnd, i, want[i], false);
        shown[i] = want[i];
    }
    // The control never selects by itself: the record decides.
    if (SendMessageW(c.hwnd, TCM_GETCURSEL, 0, 0) != c.selected_tab)
        SendMessageW(c.hwnd, TCM_SETCURSEL, WPARAM(c.selected_tab), 0);
}

// --- building -----------------------------------------------------------------------

HWND create_control_window(WCtl& c, HWND parent) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    const DWORD base = WS_CHILD | WS_CLIPSIBLINGS;
    const int w = std::max(0, c.width), h = std::max(0, c.height);
    auto make = [&](DWORD ex, const wchar_t* cls, const std::wstring& text, DWORD style, int height) {
        return CreateWindowExW(ex, cls, text.c_str(), base | style, c.left, c.top, w, height, parent, nullptr,
                               instance, nullptr);
    };
    HWND hwnd = nullptr;
    auto* kit = c.kit;
    switch (c.kind) {
        case Kind::PictureButton:
            // The window's text is what accessibility tools read as its name;
            // the button paints only its pictures.
            hwnd = make(0, kControlClass, widen(c.accessible_name), 0, h);
            break;
        case Kind::Label:
        case Kind::TransparentLabel:
        case Kind::ShapeBox:
            hwnd = make(0, kControlClass, L"", 0, h);
            break;
        case Kind::Canvas:
            canvas_resize(c);
            hwnd = make(0, kControlClass, L"", 0, h);
            break;
        case Kind::EditBox: {
            hwnd = make(0, WC_EDITW, widen(c.text), ES_AUTOHSCROLL | ES_LEFT | (c.border ? WS_BORDER : 0), h);
            if (!hwnd) break;
            c.back_brush = CreateSolidBrush(colour_ref(c.back_colour == kNoColour ? RGB(255, 255, 255) : c.back_colour));
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(c.font)), FALSE);
            SetWindowSubclass(hwnd, edit_subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(kit));
            break;
        }
        case Kind::TabStrip: {
            hwnd = make(0, WC_TABCONTROLW, L"", TCS_TOOLTIPS | TCS_FOCUSNEVER | WS_CLIPCHILDREN, h);
            if (!hwnd) break;
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(c.font)), FALSE);
            SetWindowSubclass(hwnd, strip_subclass, kSubclassId, reinterpret_cast<DWORD_PTR>(kit));
            c.hwnd = hwnd;
            strip_sync(c);
            strip_set_side(c);
            break;
        }
        case Kind::TabControl: {
            hwnd = make(WS_EX_CONTROLPARENT, WC_TABCONTROLW, L"", WS_CLIPCHILDREN, h);
            if (!hwnd) break;
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(c.font)), FALSE);
            for (size_t i = 0; i < c.items.size(); ++i) {
                std::wstring text = widen(c.items[i]);
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = text.data();
                SendMessageW(hwnd, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            }
            RECT page{0, 0, w, h};
            SendMessageW(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
            for (size_t i = 0; i < c.items.size(); ++i) {
                HWND p = CreateWindowExW(WS_EX_CONTROLPARENT, kPageClass, L"",
                                         WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | (i == 0 ? WS_VISIBLE : 0),
                                         page.left, page.top, page.right - page.left, page.bottom - page.top, hwnd,
                                         nullptr, instance, nullptr);
                if (p) c.pages.push_back(p);
            }
            break;
        }
        case Kind::ComboBox: {
            hwnd = make(0, WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, h + kComboListHeight);
            if (!hwnd) break;
            SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(c.font)), FALSE);
            for (const auto& item : c.items) {
                std::wstring text = widen(item);
                SendMessageW(hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
            }
            // The form's box is one line high: the selection field fills it.
            SendMessageW(hwnd, CB_SETITEMHEIGHT, WPARAM(-1), std::max(8, h - 6));
            break;
        }
        case Kind::Button:
            hwnd = make(0, WC_BUTTONW, widen(c.caption), BS_PUSHBUTTON | WS_TABSTOP, h);
            if (hwnd) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_for(c.font)), FALSE);
            break;
        case Kind::Timer:
        case Kind::WebView:
        case Kind::Inert:
            return nullptr;
    }
    if (hwnd && !c.enabled) EnableWindow(hwnd, FALSE);
    return hwnd;
}

// --- messages -----------------------------------------------------------------------

LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Win32Toolkit* kit = current_toolkit();
    if (WCtl* c = kit ? kit->by_hwnd(hwnd) : nullptr) return control_message(*c, hwnd, msg, wp, lp);
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT control_message(WCtl& c, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Runtime& runtime = c.kit->runtime();
    const int32_t x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;  // painted whole, from a buffer
        case WM_PAINT:
            paint_buffered(c, hwnd);
            return 0;
        case WM_PRINTCLIENT:
            paint(c, reinterpret_cast<HDC>(wp));
            return 0;
        case WM_SIZE:
            if (Win32WebView* web = c.web()) web->resized();
            break;
        case WM_NCHITTEST:
            // Text over whatever lies below: clicks go through to it.
            if (c.kind == Kind::TransparentLabel) return HTTRANSPARENT;
            break;
        case WM_SETCURSOR:
            // The frame canvas shows the cursor the program chose for it.
            if (c.kind == Kind::Canvas && LOWORD(lp) == HTCLIENT) return TRUE;
            if (LOWORD(lp) == HTCLIENT) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
                return TRUE;
            }
            break;
        case WM_MOUSEMOVE:
            if (c.kind == Kind::PictureButton) {
                if (!c.tracking) {
                    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
                    c.tracking = TrackMouseEvent(&track) != 0;
                }
                RECT r{0, 0, c.width, c.height};
                POINT pt{x, y};
                const bool inside = PtInRect(&r, pt) != 0;
                if (inside != c.hover) {
                    c.hover = inside;
                    InvalidateRect(hwnd, nullptr, FALSE);
                }
            } else if (c.kind == Kind::Canvas && c.enabled) {
                runtime.raise(c, EventKind::MouseMove, x, y, modifier_bits(wp));
            }
            return 0;
        case WM_MOUSELEAVE:
            c.tracking = false;
            if (c.kind == Kind::PictureButton && c.hover && !c.pressed) {
                c.hover = false;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (!c.enabled) return 0;
            if (c.kind == Kind::PictureButton) {
                c.pressed = true;
                c.hover = true;
                SetCapture(hwnd);
                InvalidateRect(hwnd, nullptr, FALSE);
            } else if (c.kind == Kind::Label || c.kind == Kind::TransparentLabel) {
                runtime.raise(c, msg == WM_LBUTTONDBLCLK ? EventKind::DoubleClicked : EventKind::MouseDown, x, y,
                          modifier_bits(wp));
            } else if (c.kind == Kind::Canvas) {
                runtime.raise(c, EventKind::MouseDown, x, y, modifier_bits(wp));
            }
            return 0;
        case WM_LBUTTONUP:
            if (c.kind == Kind::PictureButton && c.pressed) {
                c.pressed = false;
                RECT r{0, 0, c.width, c.height};
                POINT pt{x, y};
                c.hover = PtInRect(&r, pt) != 0;
                const bool click = c.hover && c.enabled;
                ReleaseCapture();
                InvalidateRect(hwnd, nullptr, FALSE);
                if (click) runtime.raise(c, EventKind::Clicked);  // may take the button away: nothing after
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (c.kind == Kind::PictureButton && c.pressed) {
                c.pressed = false;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

bool child_notification(Win32Toolkit& kit, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    Runtime& runtime = kit.runtime();
    switch (msg) {
        case WM_COMMAND: {
            HWND from = reinterpret_cast<HWND>(lp);
            WCtl* c = from ? kit.by_hwnd(from) : nullptr;
            if (!c) return false;
            const UINT code = HIWORD(wp);
            if (c->kind == Kind::EditBox && code == EN_SETFOCUS) runtime.raise(*c, EventKind::GotFocus);
            else if (c->kind == Kind::EditBox && code == EN_KILLFOCUS) runtime.raise(*c, EventKind::LostFocus);
            else if (c->kind == Kind::Button && code == BN_CLICKED && c->enabled) runtime.raise(*c, EventKind::Clicked);
            else if (c->kind == Kind::ComboBox && code == CBN_SELCHANGE)
                runtime.report_item_chosen(*c, int32_t(SendMessageW(from, CB_GETCURSEL, 0, 0)));
            else return false;
            result = 0;
            return true;
        }
        case WM_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(lp);
            if (!hdr) return false;
            if (hdr->code == TCN_SELCHANGE) {
                WCtl* c = kit.by_hwnd(hdr->hwndFrom);
                if (!c) return false;
                const int32_t pos = int32_t(SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
                if (c->kind == Kind::TabStrip) {
                    runtime.report_tab_clicked(*c, pos);
                } else if (c->kind == Kind::TabControl) {
                    for (size_t i = 0; i < c->pages.size(); ++i)
                        ShowWindow(c->pages[i], int32_t(i) == pos ? SW_SHOW : SW_HIDE);
                }
                result = 0;
                return true;
            }
            if (hdr->code == TTN_GETDISPINFOW) {
                // A header's hint: the tooltip of the strip that owns it asks.
                WCtl* strip = kit.strip_of_tooltip(hdr->hwndFrom);
                if (!strip) return false;
                auto* info = reinterpret_cast<NMTTDISPINFOW*>(lp);
                static std::wstring text;
                const size_t pos = size_t(hdr->idFrom);
                text = pos < strip->tabs.size() ? widen(strip->tabs[pos].hint) : std::wstring();
                info->lpszText = text.data();
                info->szText[0] = L'\0';
                info->hinst = nullptr;
                result = 0;
                return true;
            }
            return false;
        }
        case WM_CTLCOLOREDIT: {
            WCtl* c = kit.by_hwnd(reinterpret_cast<HWND>(lp));
            if (!c || c->kind != Kind::EditBox) return false;
            HDC dc = reinterpret_cast<HDC>(wp);
            SetTextColor(dc, colour_ref(c->text_colour == kNoColour ? 0 : c->text_colour));
            SetBkColor(dc, colour_ref(c->back_colour == kNoColour ? RGB(255, 255, 255) : c->back_colour));
            result = reinterpret_cast<LRESULT>(c->back_brush);
            return true;
        }
        default:
            return false;
    }
}

}  // namespace tavrel
