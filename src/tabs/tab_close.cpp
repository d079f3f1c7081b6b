#include "tabs/tab_close.h"

#include "base/program.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// 1-based index of the tab whose web view this is, 0 when it has gone.
// Asking a page can run other events, which can move or close tabs.
int32_t index_of_browser(Program& p, ControlRef browser) {
    if (!p.tab_table) return 0;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == browser) return i;
    return 0;
}

void perform(Program& p, CloseWay way, int32_t index) {
    if (way == CloseWay::Tab) close_tab(p, index - 1);
    else if (way == CloseWay::Discard) discard_tab(p, index - 1);
}

// The question shows inside its tab: a tab in the background is brought forward.
void show_asking_tab(Program& p, ControlRef browser) {
    const int32_t i = index_of_browser(p, browser);
    if (i == 0 || i == p.current_tab) return;
    select_tab(p, i);
    fit_tab_page(p, i);
}

// Asks the page of tab i. True when it agreed at once, with the mark
// cleared again; false while the user is being asked (the tab shows).
bool ask_page(Program& p, int32_t i, CloseWay way) {
    const ControlRef browser = p.tabs().at(i).browser;
    p.tabs().at(i).close_asked = static_cast<int32_t>(way);
    const bool now = p.ui.try_close(browser);
    const int32_t j = index_of_browser(p, browser);
    if (!now) {
        show_asking_tab(p, browser);
        return false;
    }
    if (j != 0) p.tabs().at(j).close_asked = 0;
    return true;
}

void continue_exit(Program& p, int32_t from) {
    for (int32_t i = from; p.exit_requested && p.tab_table && i <= p.tabs().count(); ++i) {
        TabRecord& r = p.tabs().at(i);
        if (r.close_asked != 0) {
            // Its question already shows for a tab close: the answer now serves the exit.
            r.close_asked = static_cast<int32_t>(CloseWay::Exit);
            show_asking_tab(p, r.browser);
            return;
        }
        const ControlRef browser = r.browser;
        if (!ask_page(p, i, CloseWay::Exit)) return;
        // Events run while asking may have moved the tabs.
        if (const int32_t j = index_of_browser(p, browser)) i = j;
    }
    if (p.exit_requested) p.ui.destroy(p.main_window);
}

}  // namespace

void request_tab_close(Program& p, int32_t position, CloseWay way) {
    if (!p.tab_table) return;
    const int32_t i = position + 1;
    // A position with no tab behind it, or any close of the only tab, closes
    // no page: the routine decides alone. (The only tab goes back to the
    // home page, and that load asks the page by itself.)
    if (!p.tabs().has(i) || p.tabs().count() == 1) {
        perform(p, way, i);
        return;
    }
    TabRecord& r = p.tabs().at(i);
    if (r.close_asked != 0) {
        // Closed again while its question shows: the page does not get to keep it.
        if (r.close_asked == static_cast<int32_t>(CloseWay::Exit)) p.exit_requested = 0;
        r.close_asked = 0;
        perform(p, way, i);
        return;
    }
    const ControlRef browser = r.browser;
    if (!ask_page(p, i, way)) return;
    if (const int32_t j = index_of_browser(p, browser)) perform(p, way, j);
}

void request_exit(Program& p) {
    if (p.exit_requested) {
        // The second click while a page asks: the user means it.
        p.ui.destroy(p.main_window);
        return;
    }
    p.exit_requested = 1;
    continue_exit(p, 1);
}

void on_close_answered(Program& p, bool leave) {
    const int32_t n = event_tab_index(p);
    if (!p.tab_table || !p.tabs().has(n)) return;
    TabRecord& r = p.tabs().at(n);
    const auto way = static_cast<CloseWay>(r.close_asked);
    r.close_asked = 0;
    if (way == CloseWay::None) return;
    if (way == CloseWay::Exit) {
        if (!p.exit_requested) return;
        if (leave) continue_exit(p, n + 1);
        else p.exit_requested = 0;
        return;
    }
    if (leave) perform(p, way, n);
}

}  // namespace tavrel
