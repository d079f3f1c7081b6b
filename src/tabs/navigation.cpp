#include "tabs/navigation.h"

#include <string_view>

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/page_identity.h"
#include "base/program.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;

// The tab on show, or nullptr in the middle of a close, when current_tab
// can briefly lie beyond the table.
TabRecord* current_record(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return nullptr;
    return &p.tabs().at(p.current_tab);
}

// Each look is a pair of buttons on the same place; one of them shows.
void show_one_of(Program& p, uint32_t shown, uint32_t hidden) {
    p.ui.set_int(p.main(shown), Prop::Visible, 1);
    p.ui.set_int(p.main(hidden), Prop::Visible, 0);
}

// A button that had the keyboard focus and went away (Back used up, Stop
// once the load is over) hands it to the button that takes its place, or
// the next one along, so that a keyboard user is not left nowhere.
void keep_keyboard_focus(Program& p, ControlRef before) {
    struct Heir {
        uint32_t going, first, second;
    };
    constexpr Heir kHeirs[] = {
        {m::图形按钮_后退, m::图形按钮_前进, m::图形按钮_主页},
        {m::图形按钮_前进, m::图形按钮_主页, m::图形按钮_主页},
        {m::图形按钮_停止载入, m::图形按钮_刷新, m::图形按钮_主页},
        {m::图形按钮_刷新, m::图形按钮_停止载入, m::图形按钮_主页},
    };
    for (const auto& h : kHeirs) {
        // Only these buttons are asked about: the focus may lie on a page that is gone.
        if (before != p.main(h.going) || p.ui.get_int(before, Prop::Visible)) continue;
        for (uint32_t next : {h.first, h.second}) {
            const ControlRef b = p.main(next);
            if (p.ui.get_int(b, Prop::Visible) && p.ui.get_int(b, Prop::Enabled)) {
                p.ui.focus(b);
                return;
            }
        }
    }
}

}  // namespace

void navigate_tab(Program& p, const std::string& address, int32_t index) {
    if (!p.tab_table || !p.tabs().has(index)) return;
    // The user's own command: the box shows where it goes, typed text or not.
    p.address_edited = 0;
    p.ui.navigate(p.tabs().at(index).browser, address_to_load(p, address));
    // Also for a tab not yet on show: open_in_new_tab selects it right after.
    p.ui.set_text(p.main(m::地址编辑框), Prop::Text, address);
}

std::string address_to_load(Program& p, const std::string& address) {
    const std::string name = own_page_name(address);
    if (name.empty()) return address;
    // Written afresh on every visit: the new-tab page shows the history as
    // it is now. A backend without pages of its own shows a blank one.
    if (p.own_page_wanted && p.own_page_wanted(p, name)) return address;
    return kBlankPage;
}

bool is_placeholder_address(const std::string& address) {
    // Exact comparisons: written in capitals or with a space it is an
    // address like any other.
    return address.empty() || address == "about:blank" || address == "http:///";
}

namespace {
constexpr std::string_view kSourceScheme = "view-source:";
}  // namespace

bool is_page_source_address(const std::string& address) { return address.rfind(kSourceScheme, 0) == 0; }

std::string page_of_source_address(const std::string& address) {
    return is_page_source_address(address) ? address.substr(kSourceScheme.size()) : std::string();
}

bool should_show_address(Program& p, int32_t index, const std::string& address) {
    if (index != p.current_tab || address.empty()) return false;
    // What the user is typing stays; the page's address comes back when
    // the box loses the focus or the user presses Esc.
    if (p.address_edited == 1) return false;
    // A tab that has been on a real page shows where it is now, blank or
    // not: a page that blanks its popup and writes a login form into it must
    // not keep the popup's former address on show. Only a tab that has not
    // shown any page yet keeps the box as the user left it.
    if (p.tab_table && p.tabs().has(index) && p.tabs().at(index).had_address) return true;
    return !is_placeholder_address(address);
}

void show_page_address(Program& p, const std::string& address) {
    const ControlRef box = p.main(m::地址编辑框);
    const bool changes = p.ui.get_text(box, Prop::Text) != address;
    p.ui.set_text(box, Prop::Text, address);
    // The user has focused the box but not typed yet, so its text was all
    // selected: a new text drops that selection and leaves the caret at its
    // start, and the next keys would be glued in front of the page's
    // address. Selected again, the first key replaces it as the user meant.
    // The same text written again moves nothing, so a caret the user placed
    // stays where it is.
    if (changes && p.address_focused == 1) p.ui.focus(box);
}

void update_back_forward_look(Program& p) {
    const TabRecord* tab = current_record(p);
    if (!tab) return;
    const ControlRef focused = p.ui.focused_control();
    if (tab->can_go_forward == 1) show_one_of(p, m::图形按钮_前进, m::图形按钮_前进禁止);
    else show_one_of(p, m::图形按钮_前进禁止, m::图形按钮_前进);
    if (tab->can_go_back == 1) show_one_of(p, m::图形按钮_后退, m::图形按钮_后退禁止);
    else {
        p.ui.set_int(p.main(m::图形按钮_后退), Prop::Visible, 0);
        p.ui.set_int(p.main(m::图形按钮_后退禁止), Prop::Visible, 1);
    }
    keep_keyboard_focus(p, focused);
}

void update_load_state_look(Program& p) {
    const TabRecord* tab = current_record(p);
    if (!tab) return;
    const int32_t loading = tab->loading == 1 ? 1 : 0;
    const ControlRef focused = p.ui.focused_control();
    p.ui.set_int(p.main(m::图形按钮_停止载入), Prop::Visible, loading);
    p.ui.set_int(p.main(m::图形按钮_刷新), Prop::Visible, 1 - loading);
    p.ui.set_int(p.main(m::透明标签_载入进度), Prop::Visible, loading);
    keep_keyboard_focus(p, focused);
}

void on_back_clicked(Program& p) {
    if (TabRecord* tab = current_record(p)) p.ui.go_back(tab->browser);
    update_back_forward_look(p);
}

void on_forward_clicked(Program& p) {
    if (TabRecord* tab = current_record(p)) p.ui.go_forward(tab->browser);
    update_back_forward_look(p);
}

void on_home_clicked(Program& p) {
    // The same home page as start-up and a new tab: the configured one.
    if (current_record(p)) navigate_tab(p, home_page_address(p), p.current_tab);
}

void on_refresh_clicked(Program& p) { reload_current_tab(p, false); }

void reload_current_tab(Program& p, bool bypass_cache) {
    TabRecord* tab = current_record(p);
    if (!tab) return;
    if (bypass_cache) p.ui.reload_bypassing_cache(tab->browser);
    else p.ui.reload(tab->browser);
    // The reload may have run handlers that touched the table; look it up again.
    if ((tab = current_record(p))) tab->loading = 1;
    update_load_state_look(p);
    update_back_forward_look(p);
}

void on_stop_clicked(Program& p) {
    TabRecord* tab = current_record(p);
    if (!tab) return;
    p.ui.stop(tab->browser);
    if ((tab = current_record(p))) tab->loading = 0;
    update_load_state_look(p);
    update_back_forward_look(p);
}

bool stop_current_load(Program& p) {
    const TabRecord* tab = current_record(p);
    // loading is set only by Refresh and for tabs loading behind the one on
    // show; busy covers every load from its start to its end.
    if (!tab || (tab->loading != 1 && tab->busy != 1)) return false;
    on_stop_clicked(p);
    return true;
}

void update_security_look(Program& p) {
    const TabRecord* tab = current_record(p);
    if (!tab) return;
    p.ui.set_int(p.main(m::地址编辑框), Prop::SecureMark, tab->identity);
}

void refresh_page_identity(Program& p, int32_t n) {
    if (!p.tab_table || !p.tabs().has(n)) return;
    TabRecord& tab = p.tabs().at(n);
    tab.identity = page_identity(tab.page_address, tab.connection, tab.error_page != 0);
    if (n == p.current_tab) update_security_look(p);
}

}  // namespace tavrel
