/*
 * Shows the browsing history a page of rows at a time and deletes from it. The search text and
 * page number live in the HistoryPage; a click changes them or the history itself, and
 * refresh_history_window then reads the list again and redraws every row. The same refresh fills
 * hp.rows, which the click handlers index by row number, so what a row shows and what a click on
 * it acts on stay in step.
 */
#include "page/history_window.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace h = history_form;

constexpr int32_t kEnter = 13;

HistoryPage& page(Program& p) {
    if (!p.history_page) p.history_page = std::make_unique<HistoryPage>();
    return *p.history_page;
}

ControlRef hc(Program& p, uint32_t control) { return {p.history_window.window, control}; }

// A kept handle may name a window that is gone, so its existence is asked for too.
bool window_open(Program& p) { return p.history_window.window != 0 && p.ui.window_exists(p.history_window); }

// The row a control of the rows belongs to, or -1.
int32_t row_of(uint32_t control) {
    // This relies on the form numbering its row controls without gaps, five to a row, row_time
    // first and row_delete_day last: an offset of 12 gives row 2.
    if (control < h::row_time(0) || control > h::row_delete_day(h::kRows - 1)) return -1;
    return int32_t((control - h::row_time(0)) / 5);
}

std::tm local(int64_t ms) {
    std::time_t secs = std::time_t(ms / 1000);
    // If the conversion fails the zeroed fields stand, and local_time_text then gives "01-00
    // 00:00".
    std::tm t{};
    if (const std::tm* got = std::localtime(&secs)) t = *got;
    return t;
}

}  // namespace

void local_day_bounds(int64_t ms, int64_t& from, int64_t& to) {
    std::tm t = local(ms);
    t.tm_hour = 0;
    t.tm_min = 0;
    t.tm_sec = 0;
    // -1 lets mktime find out whether summer time holds at that midnight, which may differ from
    // the moment passed in.
    t.tm_isdst = -1;
    std::tm next = t;
    // The next midnight comes from the calendar, not from adding 24 hours: a day on which the
    // clocks change has 23 or 25. mktime turns a 32 January into 1 February.
    next.tm_mday += 1;
    from = int64_t(std::mktime(&t)) * 1000;
    to = int64_t(std::mktime(&next)) * 1000;
}

std::string local_time_text(int64_t ms) {
    const std::tm t = local(ms);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
    return text;
}

void open_history_window(Program& p) {
    // A window already open comes back with its search and page as they were; only a new one
    // starts from an empty state.
    if (window_open(p)) {
        p.ui.set_int(p.history_window, Prop::WindowState, 0);
        p.ui.set_int(p.history_window, Prop::Visible, 1);
        refresh_history_window(p);
        return;
    }
    page(p) = HistoryPage{};
    p.history_window = p.ui.load_window(history_window_form(), p.main_window, false);
}

void on_history_window_created(Program& p) {
    refresh_history_window(p);
    p.ui.focus(hc(p, h::编辑框_搜索));
}

void refresh_history_window(Program& p) {
    if (!window_open(p)) return;
    HistoryPage& hp = page(p);
    const int32_t first = hp.page * h::kRows;
    // One row beyond the page is asked for, just to learn whether a next page exists. With 20 rows
    // a page, page 1 starts at 20 and asks for 41.
    auto rows = p.ui.history_list(hp.search, first + h::kRows + 1);
    // With 20 rows a page, page 2 left with 40 entries goes to (40 - 1) / 20 = 1. The repeated
    // call then finds rows or is on page 0, so it does not go round again.
    if (first > 0 && int32_t(rows.size()) <= first) {
        // The page emptied (its entries deleted): back to the last one with rows.
        hp.page = std::max(0, (int32_t(rows.size()) - 1) / h::kRows);
        refresh_history_window(p);
        return;
    }
    hp.more = int32_t(rows.size()) > first + h::kRows;
    // Both ends are held to the list's size, as the last page may be short and the first one
    // empty.
    hp.rows.assign(rows.begin() + std::min<size_t>(rows.size(), size_t(first)),
                   rows.begin() + std::min<size_t>(rows.size(), size_t(first + h::kRows)));

    for (int32_t row = 0; row < h::kRows; ++row) {
        const bool used = row < int32_t(hp.rows.size());
        if (used) {
            const HistoryEntry& e = hp.rows[size_t(row)];
            p.ui.set_text(hc(p, h::row_time(row)), Prop::Caption, local_time_text(e.last_visit_ms));
            p.ui.set_text(hc(p, h::row_title(row)), Prop::Caption,
                          page_text_for_display(e.title.empty() ? e.address : e.title));
            p.ui.set_text(hc(p, h::row_address(row)), Prop::Caption, page_text_for_display(e.address));
        }
        for (uint32_t c : {h::row_time(row), h::row_title(row), h::row_address(row), h::row_delete(row),
                           h::row_delete_day(row)})
            p.ui.set_int(hc(p, c), Prop::Visible, used ? 1 : 0);
    }
    p.ui.set_text(hc(p, h::标签_无记录), Prop::Caption, hp.search.empty() ? "没有历史记录。" : "没有找到相符的记录。");
    p.ui.set_int(hc(p, h::标签_无记录), Prop::Visible, hp.rows.empty() ? 1 : 0);
    // A list that fits one page shows no paging controls; otherwise both buttons show and the one
    // with nowhere to go is disabled.
    const bool paged = hp.page > 0 || hp.more;
    p.ui.set_int(hc(p, h::按钮_上一页), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(hc(p, h::按钮_下一页), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(hc(p, h::按钮_上一页), Prop::Enabled, hp.page > 0 ? 1 : 0);
    p.ui.set_int(hc(p, h::按钮_下一页), Prop::Enabled, hp.more ? 1 : 0);
    p.ui.set_int(hc(p, h::标签_页码), Prop::Visible, paged ? 1 : 0);
    p.ui.set_text(hc(p, h::标签_页码), Prop::Caption, "第 " + std::to_string(hp.page + 1) + " 页");
}

void on_history_window_clicked(Program& p, uint32_t control) {
    HistoryPage& hp = page(p);
    if (control == h::按钮_搜索) {
        hp.search = p.ui.get_text(hc(p, h::编辑框_搜索), Prop::Text);
        hp.page = 0;
    } else if (control == h::按钮_上一页) {
        hp.page = std::max(0, hp.page - 1);
    } else if (control == h::按钮_下一页) {
        if (hp.more) ++hp.page;
    } else {
        const int32_t row = row_of(control);
        // A row number is good only up to the rows in use; a control outside them ends here
        // without a refresh.
        if (row < 0 || row >= int32_t(hp.rows.size())) return;
        const HistoryEntry e = hp.rows[size_t(row)];
        if (control == h::row_delete(row)) {
            p.ui.history_remove(e.address);
        } else if (control == h::row_delete_day(row)) {
            // The whole local day of this entry goes, entries on other pages or not matching the
            // search included, since only the two bounds are passed on.
            int64_t from = 0, to = 0;
            local_day_bounds(e.last_visit_ms, from, to);
            p.ui.history_remove_range(from, to);
        } else {
            return;
        }
    }
    refresh_history_window(p);
}

void on_history_window_mouse_down(Program& p, uint32_t control) {
    HistoryPage& hp = page(p);
    const int32_t row = row_of(control);
    if (row < 0 || row >= int32_t(hp.rows.size())) return;
    if (control != h::row_title(row) && control != h::row_address(row)) return;
    // The address comes from hp.rows, not from the label, whose text was altered for display.
    open_in_new_tab(p, hp.rows[size_t(row)].address);
}

void on_history_search_char(Program& p, int32_t code) {
    // Enter takes the search button's path, so it too returns to the first page.
    if (code == kEnter) on_history_window_clicked(p, h::按钮_搜索);
}

}  // namespace tavrel
