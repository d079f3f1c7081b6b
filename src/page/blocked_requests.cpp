/*
 * Keeps a running count of stopped requests in each tab's record and decides when the status strip
 * may say it. Reports for the sending tab overwrite its count, and a committed page clears it. The
 * strip speaks only for the tab on show: at the end of its load, on a later report, or after a tab
 * switch. No flag records that the strip holds a count; that is read back from its text.
 */
#include "page/blocked_requests.h"

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "page/downloads.h"
#include "page/page_info.h"
#include "page/status_window.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

constexpr char kOpening[] = "已拦截 ";
constexpr char kClosing[] = " 个请求";

TabRecord* event_record(Program& p) {
    const int32_t n = event_tab_index(p);
    return p.tab_table && p.tabs().has(n) ? &p.tabs().at(n) : nullptr;
}

// Matches the caption against the fixed words at both ends, so these must stay the ones
// blocked_requests_text builds with. The strict size test demands something between them: "已拦截 3
// 个请求" passes, the two ends alone do not.
bool strip_shows_count(Program& p) {
    if (!p.ui.window_exists(p.status_window) || !p.ui.get_int(p.status_window, Prop::Visible)) return false;
    const std::string shown = p.ui.get_text(p.status(status_form::标签_状态文本), Prop::Caption);
    const std::string open = kOpening, close = kClosing;
    return shown.size() > open.size() + close.size() && shown.compare(0, open.size(), open) == 0 &&
           shown.compare(shown.size() - close.size(), close.size(), close) == 0;
}

void say_count(Program& p, TabRecord& tab) {
    tab.blocked_said = 1;
    page_text_takes_strip(p);
    show_status_notice(p, blocked_requests_text(tab.blocked_requests));
}

}  // namespace

std::string blocked_requests_text(int32_t count) { return kOpening + number_to_text(count) + kClosing; }

void on_requests_blocked(Program& p, int32_t count) {
    TabRecord* tab = event_record(p);
    if (!tab || count < 0) return;
    // The count is a total, not an increment: reports of 2 and then 5 leave 5.
    tab->blocked_requests = count;
    refresh_page_info_blocking(p);
    const int32_t n = event_tab_index(p);
    if (n != p.current_tab || tab->busy || count == 0 || !p.ui.window_exists(p.status_window)) return;
    // After the load's end: a count on the strip follows the page, and a
    // first count that came after the end is said once. Anything else on
    // the strip (a link, download news) keeps it.
    if (strip_shows_count(p)) {
        say_count(p, *tab);
        return;
    }
    if (!tab->blocked_said && !p.ui.get_int(p.status_window, Prop::Visible)) say_count(p, *tab);
}

void on_blocked_requests_page_committed(Program& p) {
    TabRecord* tab = event_record(p);
    if (!tab) return;
    tab->blocked_requests = 0;
    // Cleared with the count, so that a late first report for the new page can be said again.
    tab->blocked_said = 0;
    refresh_page_info_blocking(p);
}

// Also returns true when download news holds the strip; blocked_said then stays as it was, so a
// later report may still say the count.
bool say_blocked_requests_at_load_end(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return false;
    TabRecord& tab = p.tabs().at(p.current_tab);
    if (tab.blocked_requests <= 0) return false;
    // Download news outlasts the page's texts, this one too.
    if (download_news_takes_strip(p)) return true;
    say_count(p, tab);
    return true;
}

void blocked_count_follows_tab(Program& p) {
    if (!strip_shows_count(p)) return;
    TabRecord* tab = p.tab_table && p.tabs().has(p.current_tab) ? &p.tabs().at(p.current_tab) : nullptr;
    if (tab && tab->blocked_requests > 0 && !tab->busy) say_count(p, *tab);
    else start_fade_out(p);
}

int32_t blocked_requests_of_view(Program& p, ControlRef view) {
    if (!p.tab_table) return 0;
    // Tab numbers start at 1, so the count itself is the last valid index.
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == view) return p.tabs().at(i).blocked_requests;
    return 0;
}

}  // namespace tavrel
