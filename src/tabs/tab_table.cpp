#include "tabs/tab_table.h"

#include <exception>
#include <string>
#include <string_view>

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "platform/common/address_fixup.h"
#include "tabs/navigation.h"
#include "tabs/session.h"
#include "tabs/tab_close.h"
#include "tabs/tab_overflow.h"
#include "tabs/tab_strip.h"

namespace tavrel {

namespace {

namespace m = main_form;

// A real public start page; used when the store holds no usable host.
constexpr const char* kDefaultHomeHost = "cn.bing.com";
constexpr const char* kHomeHostKey = "kst\\homehost\\";
constexpr const char* kHomePath = "/?pj";
constexpr const char* kNewTabCaption = "载入..";
constexpr const char* kProgramName = "Tavrel浏览器";
constexpr int32_t kFullCaptionLength = 16;

ControlRef tab_strip(Program& p) { return p.main(m::高级选择夹_网页); }

bool is_host_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The stored host is put in front of a path and handed on as an address, so
// it may only name a host: letters, digits, dots, hyphens, underscores and an
// optional numeric port. Anything else (a space, a slash or backslash, "?",
// "#", "@", a scheme's colon, a control character) could turn the address
// into another one.
bool is_plain_host(std::string_view host) {
    size_t colon = host.find(':');
    std::string_view name = host.substr(0, colon);
    if (name.empty()) return false;
    for (char c : name)
        if (!is_host_char(c)) return false;
    if (colon == std::string_view::npos) return true;
    std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return true;
}

void reset_caption_length(Program& p) {
    p.caption_length = kFullCaptionLength;
    fit_captions(p);
}

// Tab-strip selection events raised while a new tab is being opened must not
// sync the window to a half-made tab; the flag is cleared on every way out.
struct SuppressTabSync {
    explicit SuppressTabSync(Program& p) : p_(p) { p_.suppress_tab_sync = 1; }
    ~SuppressTabSync() { p_.suppress_tab_sync = 0; }
    SuppressTabSync(const SuppressTabSync&) = delete;
    SuppressTabSync& operator=(const SuppressTabSync&) = delete;

private:
    Program& p_;
};

}  // namespace

TabOperation::TabOperation(Program& p) : p_(p) {
    if (p_.tab_table) ++p_.tab_table->operations_running;
}

TabOperation::~TabOperation() {
    if (!p_.tab_table) return;
    if (--p_.tab_table->operations_running > 0) return;
    // While an exception unwinds, the operation did not finish: nothing to
    // check, and the observers hear of its changes with the next one's.
    if (std::uncaught_exceptions() > 0) return;
#ifdef TAVREL_CHECK_INVARIANTS
    std::string broken = check_tab_invariants(p_);
    if (!broken.empty()) p_.ui.report_runtime_error("tab invariants: " + broken);
#endif
    try {
        p_.tab_table->deliver();
    } catch (const std::exception& e) {
        p_.ui.report_runtime_error(e.what());
    }
}

std::string home_page_address(Program& p) {
    // The user's choice first; the host key is where the default lived before.
    const std::string chosen = p.ui.read_registry_text(RegistryRoot::CurrentUser, kHomePageKey, "");
    if (chosen == kBlankPage || own_page_name(chosen) == "newtab" || valid_home_address(chosen)) return chosen;
    std::string host = p.ui.read_registry_text(RegistryRoot::CurrentUser, kHomeHostKey, kDefaultHomeHost);
    if (!is_plain_host(host)) host = kDefaultHomeHost;
    return host + kHomePath;
}

void open_first_tab(Program& p, const std::string& address, bool load) {
    TabOperation op(p);
    TabRecord record;

    const ControlRef title = p.main(m::标题标签);
    p.ui.set_text(title, Prop::Caption, window_caption(p, kProgramName));
    p.ui.set_text(p.main_window, Prop::Caption, p.ui.get_text(title, Prop::Caption));
    // The window goes by the program's name until the first page names it.
    record.untitled_name = kProgramName;

    record.browser = p.ui.clone_control(p.main(m::互联网浏览器1));
    record.close_button = p.ui.clone_control(p.main(m::关闭标签按钮));
    p.ui.set_int(record.close_button, Prop::Visible, 1);
    p.ui.set_int(record.browser, Prop::Visible, 1);

    p.current_tab = 1;

    TabTable& table = p.tabs();
    if (table.has(p.current_tab)) table.put(p.current_tab, record);
    else table.append(record);
    table.select(table.at(p.current_tab).id);

    // The layout fits only the current tab, and at start-up it ran before
    // this tab existed: fit it here, with the stored header side in force.
    fit_tab_page(p, p.current_tab);

    update_back_forward_look(p);
    if (load) navigate_tab(p, address.empty() ? home_page_address(p) : address, p.current_tab);
}

int32_t open_tab(Program& p) {
    TabOperation op(p);
    TabRecord record;
    record.browser = p.ui.clone_control(p.main(m::互联网浏览器1));
    record.close_button = p.ui.clone_control(p.main(m::关闭标签按钮));
    // The browser stays as cloned: the caller's select_tab shows it.
    p.ui.set_int(record.close_button, Prop::Visible, 1);
    record.opener = p.tabs().selected();
    record.untitled_name = kNewTabCaption;

    p.tabs().append(record);
    p.ui.add_tab(tab_strip(p), kNewTabCaption);
    fit_captions(p);
    return p.tabs().count();
}

void discard_tab(Program& p, int32_t position) {
    TabOperation op(p);
    TabTable& table = p.tabs();
    if (table.count() == 1) {
        reset_caption_length(p);
        return;
    }

    const int32_t i = position + 1;
    // The strip reports positions of its own; one with no entry behind it
    // closes nothing rather than reaching outside the table.
    if (!table.has(i)) return;

    remember_closed_tab(p, i);
    const TabRecord closed = table.at(i);
    // The header selected after a close, also one at the same place, is
    // brought into view.
    follow_selected_header(p);
    dispose_tab_browser(p, closed);
    p.ui.destroy(closed.close_button);
    table.remove(i);

    // Closing the rightmost tab moves the selection to its left neighbour,
    // while the closed header is still there to move away from.
    const ControlRef strip = tab_strip(p);
    const int32_t headers = p.ui.tab_count(strip);
    if (headers == position + 1 && headers != 1) p.ui.set_int(strip, Prop::SelectedTab, headers - 2);
    p.ui.remove_tab(strip, position);

    // A close that leaves one tab gives it back full-length captions, as the
    // close of the first tab does; the sync below rebuilds its caption.
    if (table.count() == 1) reset_caption_length(p);

    sync_to_selected_tab(p);
    place_tab_buttons(p);
}

void close_tab(Program& p, int32_t position) {
    TabOperation op(p);
    if (position != 0) {
        discard_tab(p, position);
        return;
    }

    const ControlRef strip = tab_strip(p);
    if (p.ui.tab_count(strip) == 1) {
        // The last tab is never closed: it goes back to the home page.
        navigate_tab(p, home_page_address(p), 1);
        reset_caption_length(p);
        refresh_selected_tab(p);
        return;
    }

    TabTable& table = p.tabs();
    if (table.count() < 2) return;

    // The first strip position stays; the second tab's page and caption move
    // into it and the second header goes.
    remember_closed_tab(p, 1);
    const TabRecord closed = table.at(1);
    follow_selected_header(p);
    dispose_tab_browser(p, closed);
    p.ui.destroy(closed.close_button);
    table.remove(1);

    const std::string caption = p.ui.tab_caption(strip, 1);
    p.ui.remove_tab(strip, 1);
    p.ui.set_tab_caption(strip, 0, caption);
    // The header's hint goes with the page too, or it would keep naming the
    // page just closed.
    p.ui.set_tab_hint(strip, 0,
                      page_text_for_display(p.ui.get_text(table.at(1).browser, Prop::LocationTitle)));
    // So do its pinned look and its speaker, which the header kept.
    table.changed(table.at(1).id, kTabPinned | kTabSound);

    if (p.ui.tab_count(strip) == 1) reset_caption_length(p);
    refresh_selected_tab(p);
}

int32_t event_tab_index(Program& p) {
    return p.tab_table ? p.tabs().index_of_control(p.ui.event_sender()) : 0;
}

TabId event_tab(Program& p) {
    const int32_t i = event_tab_index(p);
    return i ? p.tabs().at(i).id : TabId{};
}

void dispose_tab_browser(Program& p, const TabRecord& record) {
    p.ui.stop(record.browser);
    p.ui.set_int(record.browser, Prop::Visible, 0);
    p.ui.destroy(record.browser);
}

void open_in_new_tab(Program& p, const std::string& address) {
    SuppressTabSync guard(p);
    int32_t n = open_tab(p);
    navigate_tab(p, address, n);
    select_tab(p, n);
    fit_tab_page(p, n);
}

void open_link_in_new_tab(Program& p, const std::string& address, bool show) {
    if (address.empty()) return;
    if (show) {
        open_in_new_tab(p, address);
        return;
    }
    SuppressTabSync guard(p);
    const int32_t n = open_tab(p);
    // Behind the tab on show: the address box keeps that tab's address.
    p.ui.navigate(p.tabs().at(n).browser, address_to_load(p, address));
}

void on_page_closed(Program& p) {
    const int32_t n = event_tab_index(p);
    if (!p.tab_table || !p.tabs().has(n)) return;
    // A page may close only the tab a page opened; the user's own tabs are
    // the user's to close. The page has had its unload by now: no question.
    if (p.tabs().at(n).opened_by_page != 1) return;
    close_tab(p, n - 1);
    if (p.ui.window_exists(p.main_window)) p.ui.refresh_display(p.main_window);
}

void on_new_tab_clicked(Program& p) { open_in_new_tab(p, home_page_address(p)); }

void on_close_current_tab_clicked(Program& p) {
    request_tab_close(p, p.ui.get_int(tab_strip(p), Prop::SelectedTab), CloseWay::Discard);
}

void on_tab_close_button_clicked(Program& p) {
    const int32_t i = event_tab_index(p);
    if (i == 0) return;
    request_tab_close(p, i - 1, CloseWay::Tab);
    if (p.ui.window_exists(p.main_window)) p.ui.refresh_display(p.main_window);
}

void on_tab_strip_tab_close(Program& p, int32_t position) {
    request_tab_close(p, position, CloseWay::Tab);
}

std::string check_tab_invariants(Program& p) {
    if (!p.tab_table) return "there is no tab table";
    TabTable& table = p.tabs();
    const int32_t n = table.count();
    if (n < 1) return "the table is empty";
    try {
        const ControlRef strip = tab_strip(p);
        const int32_t headers = p.ui.tab_count(strip);
        if (headers != n)
            return "the strip has " + number_to_text(headers) + " headers for " + number_to_text(n) + " tabs";
        for (int32_t i = 1; i <= n; ++i) {
            const TabRecord& r = table.at(i);
            // Each tab's identity and controls are its own: an event from
            // them finds this tab and no other.
            if (!r.id || table.index_of(r.id) != i)
                return "tab " + number_to_text(i) + " shares its identity with another tab";
            if (table.index_of_control(r.browser) != i || table.index_of_control(r.close_button) != i)
                return "tab " + number_to_text(i) + " shares a control with another tab";
            if (r.pinned && i > 1 && !table.at(i - 1).pinned)
                return "the pinned tab " + number_to_text(i) + " follows a tab that is not pinned";
        }
        if (!table.has(p.current_tab)) return "current_tab " + number_to_text(p.current_tab) + " names no tab";
        if (table.selected() != table.at(p.current_tab).id)
            return "the model selects another tab than current_tab " + number_to_text(p.current_tab);
        const int32_t selected = p.ui.get_int(strip, Prop::SelectedTab);
        if (selected != p.current_tab - 1)
            return "the strip selects position " + number_to_text(selected) + " while tab " +
                   number_to_text(p.current_tab) + " is current";
        for (int32_t i = 1; i <= n; ++i) {
            const bool shown = p.ui.get_int(table.at(i).browser, Prop::Visible) != 0;
            if (shown != (i == p.current_tab))
                return "the browser of tab " + number_to_text(i) + (shown ? " is shown" : " is hidden") +
                       " while tab " + number_to_text(p.current_tab) + " is current";
        }
    } catch (const std::exception& e) {
        // A control of the table that the runtime no longer knows.
        return std::string("a tab's control is gone: ") + e.what();
    }
    return {};
}

}  // namespace tavrel
