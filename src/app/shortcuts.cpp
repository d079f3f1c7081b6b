#include "app/shortcuts.h"

#include <utility>
#include <vector>

#include "base/forms.h"
#include "base/program.h"
#include "frame/fullscreen.h"
#include "page/address_bar.h"
#include "page/dev_tools.h"
#include "page/downloads.h"
#include "page/find_in_page.h"
#include "page/focus_regions.h"
#include "page/zoom.h"
#include "page/favourites.h"
#include "page/history_window.h"
#include "page/own_pages.h"
#include "page/reader_view.h"
#include "tabs/navigation.h"
#include "tabs/session.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;

// Key codes as KeyPressed reports them.
constexpr int32_t kTab = 9, kEsc = 27, kPageUp = 33, kPageDown = 34, kHome = 36, kLeft = 37, kRight = 39;
constexpr int32_t kF3 = 114, kF4 = 115, kF5 = 116, kF6 = 117, kF11 = 122, kF12 = 123;
// The mouse's back and forward buttons, reported as keys.
constexpr int32_t kMouseBack = 5, kMouseForward = 6;

constexpr KeyStage kBrowser = KeyStage::BeforePage;
constexpr KeyStage kPage = KeyStage::AfterPage;

void show_tab(Program& p, int32_t index) {
    if (!p.tab_table || !p.tabs().has(index)) return;
    p.ui.set_int(p.main(main_form::高级选择夹_网页), Prop::SelectedTab, index - 1);
    // The write raised the strip's selection unless that header was selected already.
    if (p.current_tab != index) refresh_selected_tab(p);
}

// The next or previous tab, round from the last to the first and back.
void step_tab(Program& p, int32_t step) {
    if (!p.tab_table) return;
    const int32_t n = p.tabs().count();
    if (n < 2) return;
    show_tab(p, (p.current_tab - 1 + step + n) % n + 1);
}

template <int32_t N>
void nth_tab(Program& p) { show_tab(p, N); }

void last_tab(Program& p) {
    if (p.tab_table) show_tab(p, p.tabs().count());
}

void new_tab(Program& p) {
    on_new_tab_clicked(p);
    focus_address_box(p);
}

void stop_loading(Program& p) {
    // Esc first ends fullscreen, as the way out users know.
    if (leave_fullscreen_on_escape(p)) return;
    stop_current_load(p);
}

// Esc leaves fullscreen first, then closes the find strip, then leaves the
// reader page, and stops a load otherwise.
void escape(Program& p) {
    if (leave_fullscreen_on_escape(p)) return;
    if (close_find_if_shown(p) || leave_reader_on_escape(p)) return;
    stop_loading(p);
}

// The address box is out of sight in fullscreen: asking for it brings the
// browser back, whatever the page on show is doing.
void address_box_from_anywhere(Program& p) {
    leave_fullscreen(p);
    focus_address_box(p);
}

void print_shown_page(Program& p) {
    if (p.tab_table && p.tabs().has(p.current_tab)) p.ui.print_page(p.tabs().at(p.current_tab).browser);
}

// Keys of the main keyboard and the keypad that zoom.
constexpr int32_t kEquals = 187, kMinus = 189, kPadAdd = 107, kPadSubtract = 109, kPad0 = 96;
// Ctrl with the wheel turned over the page, reported as these codes.
constexpr int32_t kWheelUp = 14, kWheelDown = 15;

const KeyCommand kKeyCommands[] = {
    // the browser's own keys, taken before the page sees them
    {'J', kModCtrl, open_downloads_window, "the downloads window"},
    {'T', kModCtrl, new_tab, "a new tab, the address box ready for typing", kBrowser, m::图形按钮_新建标签},
    {'W', kModCtrl, on_close_current_tab_clicked, "close the tab on show", kBrowser, m::图形按钮_关闭标签},
    {kF4, kModCtrl, on_close_current_tab_clicked, "close the tab on show"},
    {kTab, kModCtrl, [](Program& p) { step_tab(p, 1); }, "the next tab"},
    {kPageDown, kModCtrl, [](Program& p) { step_tab(p, 1); }, "the next tab"},
    {kTab, kModCtrl | kModShift, [](Program& p) { step_tab(p, -1); }, "the previous tab"},
    {kPageUp, kModCtrl, [](Program& p) { step_tab(p, -1); }, "the previous tab"},
    {kPageUp, kModCtrl | kModShift, [](Program& p) { move_shown_tab(p, -1); }, "the tab on show one place left"},
    {kPageDown, kModCtrl | kModShift, [](Program& p) { move_shown_tab(p, 1); }, "the tab on show one place right"},
    {'1', kModCtrl, nth_tab<1>, "tab 1"}, {'2', kModCtrl, nth_tab<2>, "tab 2"},
    {'3', kModCtrl, nth_tab<3>, "tab 3"}, {'4', kModCtrl, nth_tab<4>, "tab 4"},
    {'5', kModCtrl, nth_tab<5>, "tab 5"}, {'6', kModCtrl, nth_tab<6>, "tab 6"},
    {'7', kModCtrl, nth_tab<7>, "tab 7"}, {'8', kModCtrl, nth_tab<8>, "tab 8"},
    {'9', kModCtrl, last_tab, "the last tab"},
    {'L', kModCtrl, address_box_from_anywhere, "the address box, all selected, out of fullscreen"},
    {kMouseBack, 0, on_back_clicked, "back (mouse button)"},
    {kMouseForward, 0, on_forward_clicked, "forward (mouse button)"},
    // The engine reports every arrow and Home key as used, by its scrolling,
    // whatever the modifiers: with Alt they are the browser's.
    {kLeft, kModAlt, on_back_clicked, "back", kBrowser, m::图形按钮_后退},
    {kRight, kModAlt, on_forward_clicked, "forward", kBrowser, m::图形按钮_前进},
    {kHome, kModAlt, on_home_clicked, "the home page", kBrowser, m::图形按钮_主页},
    // keys a page may use itself: they act only when it did not
    {kF5, 0, on_refresh_clicked, "refresh", kPage, m::图形按钮_刷新},
    {'R', kModCtrl, on_refresh_clicked, "refresh", kPage},
    {kF5, kModCtrl, [](Program& p) { reload_current_tab(p, true); }, "reload, not from the cache", kPage},
    {'R', kModCtrl | kModShift, [](Program& p) { reload_current_tab(p, true); }, "reload, not from the cache", kPage},
    {kEsc, 0, escape, "out of fullscreen; else close the find strip; else out of the reader view; else stop, while loading", kPage,
     m::图形按钮_停止载入},
    {'D', kModAlt, address_box_from_anywhere, "the address box, all selected, out of fullscreen", kPage},
    {kF6, 0, [](Program& p) { focus_next_region(p, 1); }, "the next part of the window: toolbar, address box, tabs, page",
     kPage},
    {kF6, kModShift, [](Program& p) { focus_next_region(p, -1); }, "the part of the window before", kPage},
    // Inside the toolbar and the tab strip, which use no keys themselves.
    {kTab, 0, [](Program& p) { focus_next_region(p, 1); }, "from a button or the tabs: the next part", kPage},
    {kTab, kModShift, [](Program& p) { focus_next_region(p, -1); }, "from a button or the tabs: the part before", kPage},
    {kLeft, 0, [](Program& p) { focus_step_in_region(p, -1); }, "the button or tab before", kPage},
    {kRight, 0, [](Program& p) { focus_step_in_region(p, 1); }, "the next button or tab", kPage},
    {'T', kModCtrl | kModShift, reopen_closed_tab, "the tab closed last, back at its place"},
    {'N', kModCtrl | kModShift, open_private_window, "a private window of its own"},
    // find, zoom and print: the page's first, as the keys above
    {'F', kModCtrl, open_find, "the find strip, its text selected", kPage},
    {kF3, 0, [](Program& p) { find_step(p, 1); }, "the next match", kPage},
    {kF3, kModShift, [](Program& p) { find_step(p, -1); }, "the previous match", kPage},
    {kEquals, kModCtrl, [](Program& p) { change_zoom(p, 1); }, "zoom in", kPage},
    {kEquals, kModCtrl | kModShift, [](Program& p) { change_zoom(p, 1); }, "zoom in (Ctrl and +)", kPage},
    {kPadAdd, kModCtrl, [](Program& p) { change_zoom(p, 1); }, "zoom in", kPage},
    {kMinus, kModCtrl, [](Program& p) { change_zoom(p, -1); }, "zoom out", kPage},
    {kPadSubtract, kModCtrl, [](Program& p) { change_zoom(p, -1); }, "zoom out", kPage},
    {'0', kModCtrl, [](Program& p) { change_zoom(p, 0); }, "zoom back to 100 %", kPage},
    {kPad0, kModCtrl, [](Program& p) { change_zoom(p, 0); }, "zoom back to 100 %", kPage},
    {kWheelUp, kModCtrl, [](Program& p) { change_zoom(p, 1); }, "zoom in (wheel)"},
    {kWheelDown, kModCtrl, [](Program& p) { change_zoom(p, -1); }, "zoom out (wheel)"},
    {'P', kModCtrl, print_shown_page, "the print dialog for the page on show", kPage},
    // fullscreen: the browser's own, so that no page can keep the user in it
    {kF11, 0, toggle_fullscreen, "fullscreen, in and out"},
    // A page may use Ctrl+D itself (an editor's "delete line"); unused, it keeps the page.
    {'D', kModCtrl, add_current_page_to_favourites, "the page on show among the favourites", kPage,
     m::图形按钮_收藏},
    // the history
    {'H', kModCtrl, open_history_window, "the history window"},
    // the page's tools: a page's own Ctrl+S (an editor's "save") comes first
    {kF12, 0, open_developer_tools, "the engine's inspector for the page on show"},
    {'I', kModCtrl | kModShift, open_developer_tools, "the engine's inspector for the page on show"},
    {'U', kModCtrl, view_page_source, "the page's source in a new tab"},
    {'S', kModCtrl, save_current_page, "the page on show kept as a file", kPage},
    // the reader view: the article alone, and back
    {'R', kModCtrl | kModAlt, toggle_reader_view, "the reader view of the article on show, in and out"},
};

}  // namespace

std::string key_text(int32_t key, int32_t modifiers) {
    std::string text;
    if (modifiers & kModCtrl) text += "Ctrl+";
    if (modifiers & kModShift) text += "Shift+";
    if (modifiers & kModAlt) text += "Alt+";
    switch (key) {
        case kTab: return text + "Tab";
        case kEsc: return text + "Esc";
        case kPageUp: return text + "PgUp";
        case kPageDown: return text + "PgDn";
        case kHome: return text + "Home";
        case kLeft: return text + "←";
        case kRight: return text + "→";
        default: break;
    }
    if (key >= 112 && key <= 135) return text + "F" + std::to_string(key - 111);
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) return text + char(key);
    return text + "#" + std::to_string(key);
}

void announce_shortcut_keys(Program& p) {
    std::vector<std::pair<int32_t, int32_t>> before, after;
    for (const auto& k : kKeyCommands) (k.stage == kBrowser ? before : after).emplace_back(k.key, k.modifiers);
    p.ui.set_shortcut_keys(before);
    p.ui.set_page_first_keys(after);
    // The tooltips keep their texts; a screen reader hears the key beside the name.
    for (const auto& k : kKeyCommands)
        if (k.button) p.ui.set_text(p.main(k.button), Prop::AccessibleHint, key_text(k.key, k.modifiers));
}

void on_shortcut_key(Program& p, int32_t key, int32_t modifiers) {
    for (const auto& k : kKeyCommands) {
        if (k.key == key && k.modifiers == modifiers) {
            k.run(p);
            return;
        }
    }
}

}  // namespace tavrel
