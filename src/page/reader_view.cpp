/*
 * Keeps each tab's article and reader_view flags and updates the reader look when the tab on show
 * is concerned. Page events write the flags of the tab that sent them, which may be in the
 * background. The user's commands only ask the backend to switch; on_reader_view_changed records
 * the result.
 */
#include "page/reader_view.h"

#include "base/program.h"
#include "tabs/navigation.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

TabRecord* sender_tab(Program& p) {
    if (!p.tab_table) return nullptr;
    const int32_t n = event_tab_index(p);
    return p.tabs().has(n) ? &p.tabs().at(n) : nullptr;
}

TabRecord* tab_on_show(Program& p) {
    return p.tab_table && p.tabs().has(p.current_tab) ? &p.tabs().at(p.current_tab) : nullptr;
}

void show_look_if_on_show(Program& p, const TabRecord* tab) {
    if (tab && tab == tab_on_show(p)) update_reader_look(p);
}

}  // namespace

void on_article_checked(Program& p, bool article) {
    TabRecord* tab = sender_tab(p);
    if (!tab) return;
    tab->article = article ? 1 : 0;
    show_look_if_on_show(p, tab);
}

void on_reader_view_changed(Program& p, bool shown) {
    TabRecord* tab = sender_tab(p);
    if (!tab) return;
    tab->reader_view = shown ? 1 : 0;
    // The reader page is no article to be offered again; the page under it
    // is checked anew once it is back.
    tab->article = 0;
    show_look_if_on_show(p, tab);
}

void reader_page_committed(Program& p) {
    // Only the flag is cleared here; the look follows when reader_load_ended runs.
    if (TabRecord* tab = sender_tab(p)) tab->reader_view = 0;
}

void reader_load_started(Program& p) {
    TabRecord* tab = sender_tab(p);
    if (!tab) return;
    tab->article = 0;
    show_look_if_on_show(p, tab);
}

void reader_load_ended(Program& p) { show_look_if_on_show(p, sender_tab(p)); }

void toggle_reader_view(Program& p) {
    TabRecord* tab = tab_on_show(p);
    if (!tab) return;
    // Leaving is possible even while the tab is busy; entering needs a checked article and a
    // finished load.
    if (tab->reader_view) p.ui.leave_reader(tab->browser);
    else if (tab->article && !tab->busy) p.ui.show_reader(tab->browser);
}

// True means there was a reader view and it was asked to close; false means nothing was done.
bool leave_reader_on_escape(Program& p) {
    TabRecord* tab = tab_on_show(p);
    if (!tab || !tab->reader_view) return false;
    p.ui.leave_reader(tab->browser);
    return true;
}

}  // namespace tavrel
