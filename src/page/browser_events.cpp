#include "page/favourites.h"
#include "page/browser_events.h"
#include "page/zoom.h"

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/page_identity.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/blocked_requests.h"
#include "page/reader_view.h"
#include "page/site_permissions.h"
#include "page/suggestions.h"
#include "tabs/navigation.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

ControlRef refresh_button(Program& p) { return p.main(main_form::图形按钮_刷新); }
ControlRef stop_button(Program& p) { return p.main(main_form::图形按钮_停止载入); }

void show_refresh_not_stop(Program& p) {
    p.ui.set_int(refresh_button(p), Prop::Visible, 1);
    p.ui.set_int(stop_button(p), Prop::Visible, 0);
}

// The table pointer is tested first because tabs() is only usable once the table exists.
bool names_a_tab(Program& p, int32_t n) { return p.tab_table && p.tabs().has(n); }

}  // namespace

// The navigation always goes ahead.
void on_before_navigate(Program& p) {}

void on_new_window_requested(Program& p, uint64_t request) {
    int32_t n = open_tab(p);
    p.tabs().at(n).opened_by_page = 1;
    select_tab(p, n);
    fit_tab_page(p, n);
    p.ui.accept_new_window(p.tabs().at(n).browser, request);
    p.ui.process_events();
}

void on_navigate_complete(Program& p, const std::string& address, bool error_page) {
    int32_t n = event_tab_index(p);
    if (names_a_tab(p, n)) {
        if (!is_placeholder_address(address)) p.tabs().at(n).had_address = 1;
        p.tabs().at(n).error_page = error_page ? 1 : 0;
        p.tabs().at(n).page_address = address;
        reader_page_committed(p);
        refresh_page_identity(p, n);
    }
    if (names_a_tab(p, n) && should_show_address(p, n, address)) {
        show_page_address(p, address);
        // Before its page's title the tab keeps the name it opened with:
        // the window is not left unnamed meanwhile.
        p.ui.set_text(p.main_window, Prop::Caption,
                      window_caption(p, page_text_for_display(title_bar_text(p, n))));
    }
    on_page_committed_zoom(p, address);
    on_permission_page_committed(p);
    on_blocked_requests_page_committed(p);
    if (n == p.current_tab) show_favourite_state(p);
    if (!error_page) note_history_visit(p, address);
    // One Refresh/Stop pair serves every tab: any finished navigation resets it.
    show_refresh_not_stop(p);
    update_back_forward_look(p);
}

void on_download_begin(Program& p) {
    int32_t n = event_tab_index(p);
    if (!names_a_tab(p, n)) return;
    reader_load_started(p);
    if (n == p.current_tab) {
        p.ui.set_int(refresh_button(p), Prop::Visible, 0);
        p.ui.set_int(stop_button(p), Prop::Visible, 1);
    } else {
        // Remembered so that selecting the tab later shows it loading.
        p.tabs().at(n).loading = 1;
    }
    update_back_forward_look(p);
}

void on_download_complete(Program& p) {
    // A tab whose load has ended is no longer loading. Without this, a tab
    // reloaded with Refresh keeps showing Stop whenever a later event (its
    // title, a tab switch) re-applies its look, although nothing loads.
    int32_t n = event_tab_index(p);
    if (p.tabs().has(n)) p.tabs().at(n).loading = 0;
    // A load that ends short of 100 % (stopped, by Esc, the page or the
    // engine) leaves its last figure behind: the end of the load on show
    // takes it away, as 100 % would.
    if (n == p.current_tab) p.ui.set_int(p.main(main_form::透明标签_载入进度), Prop::Visible, 0);
    reader_load_ended(p);
    show_refresh_not_stop(p);
    update_back_forward_look(p);
}

void on_title_change(Program& p, const std::string& title) {
    note_history_title(p, title);
    // The tab's observers write its caption and, on show, the title bar.
    tab_title_changed(p, event_tab(p), title);
}

void on_audio_state_change(Program& p, bool playing) { tab_audio_changed(p, event_tab(p), playing); }

void on_command_state_change(Program& p, int32_t command, int32_t enabled) {
    int32_t n = event_tab_index(p);
    if (!names_a_tab(p, n)) return;
    TabRecord& tab = p.tabs().at(n);
    if (command == 1) tab.can_go_forward = enabled != 0 ? 1 : 0;
    else if (command == 2) tab.can_go_back = enabled != 0 ? 1 : 0;
}

void on_security_change(Program& p, int32_t connection) {
    int32_t n = event_tab_index(p);
    if (!names_a_tab(p, n)) return;
    p.tabs().at(n).connection = connection >= Connection::Plain && connection <= Connection::Mixed ? connection
                                                                                                   : Connection::Plain;
    refresh_page_identity(p, n);
}

}  // namespace tavrel
