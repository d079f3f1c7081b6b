/*
 * Turns the engine's download events into records, and shows those records as news on the status
 * strip and as rows in a window. An event is matched to its record by id, the record's state
 * changes, and changed() then redraws both displays from it. Clicks go the other way: a row's
 * state decides what its buttons mean, and the answer goes out as an engine call. The shared state
 * is the DownloadBook: the records, each page's standing with the user, the id the strip is
 * following, and whether the strip's text is download news. That last flag must be kept in step
 * with who owns the strip, because it decides what a click there does.
 */
#include "page/downloads.h"

#include <algorithm>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/hung_page.h"
#include "page/notices.h"
#include "page/status_window.h"

namespace tavrel {

namespace {

namespace d = downloads_form;

// How long the news of an ended download stays on the status strip.
constexpr int32_t kNewsLingerMs = 6000;

// A linear search by id. The pointer goes into the entries vector, so it must not be used after a
// push_back or erase on it.
DownloadEntry* entry(Program& p, uint64_t id) {
    for (auto& e : download_book(p).entries)
        if (e.id == id) return &e;
    return nullptr;
}

// Below 1024 the number is shown whole, so 1023 gives "1023 KB". From 1024 on it is divided as a
// floating-point value to keep the fraction: 1536 becomes 1.5.
std::string size_text(int32_t kib) {
    if (kib < 1024) return number_to_text(kib) + " KB";
    return format_number(kib / 1024.0, 1, true) + " MB";
}

// The stored handle may outlive the window, so a nonzero handle is not enough and the window's
// existence is asked for too.
bool downloads_window_open(Program& p) {
    return p.downloads_window.window != 0 && p.ui.window_exists(p.downloads_window);
}

// What the strip should say about downloads now: a question waiting for the
// user first, then the download last heard of; "" for nothing.
std::string current_news(Program& p) {
    // Entries are scanned in order of arrival, so of several held downloads the oldest one's
    // question is shown, whatever book.news points at.
    DownloadBook& book = download_book(p);
    for (const auto& e : book.entries)
        if (e.state == DownloadState::Held) return download_news_text(e);
    const DownloadEntry* e = entry(p, book.news);
    if (!e) return {};
    // A running download is news for as long as it runs. An ended one is news just while
    // news_lingers is set, which linger() starts and the timer ends.
    if (e->state == DownloadState::Running || book.news_lingers) return download_news_text(*e);
    return {};
}

// Click-through is the opposite of taking clicks, hence the negation.
void set_strip_takes_clicks(Program& p, bool takes) {
    p.ui.native().set_click_through(p.ui.native_handle(p.status_window), !takes);
}

// Shows the current news on the strip, or lets the strip go when there is
// none. A progress step (`urgent` false) leaves a page's own text standing;
// the news comes back when that text goes.
void show_news(Program& p, bool urgent) {
    if (!p.ui.window_exists(p.status_window)) return;
    DownloadBook& book = download_book(p);
    const std::string text = current_news(p);
    const ControlRef label = p.status(status_form::标签_状态文本);
    const bool visible = p.ui.get_int(p.status_window, Prop::Visible) != 0;
    if (text.empty()) {
        // The strip is faded out just when its text is download news. If the flag is off, the text
        // belongs to someone else and is left alone.
        if (book.strip_shows_news) {
            book.strip_shows_news = false;
            set_strip_takes_clicks(p, false);
            if (visible) start_fade_out(p);
        }
        return;
    }
    // Page text counts as showing only while the fade direction is 1. A strip already on its way
    // out is free for a progress step to take over.
    const bool page_text_showing = visible && !book.strip_shows_news && p.fade_direction == 1;
    if (page_text_showing && !urgent) return;
    // The strip's other user is told before the caption is replaced, so that a click on the new
    // text is not taken for a click on the crash notice.
    crash_notice_left_strip(p);
    book.strip_shows_news = true;
    p.ui.set_text(label, Prop::Caption, text);
    set_strip_takes_clicks(p, true);
    // A hidden or departing strip is faded in again. One that is already up needs no new fade, but
    // a fade-out waiting to start has to be dropped or it would carry the news away.
    if (!visible || p.fade_direction != 1) start_fade_in(p);
    else p.status_fade_out_pending = 0;
}

// Makes an ended download the news for kNewsLingerMs. Callers follow it with changed(), since
// nothing is drawn here.
void linger(Program& p, uint64_t id) {
    DownloadBook& book = download_book(p);
    book.news = id;
    book.news_lingers = true;
    if (p.ui.window_exists(p.status_window)) {
        ControlRef timer = p.status(status_form::时钟_下载提示);
        // Restarted: the newest ending gets its full time.
        p.ui.set_int(timer, Prop::TimerPeriod, 0);
        p.ui.set_int(timer, Prop::TimerPeriod, kNewsLingerMs);
    }
}

void changed(Program& p, bool urgent) {
    show_news(p, urgent);
    refresh_downloads_window(p);
}

// The state is set before the engine is called, because on_download_progress ignores entries that
// are not Running and would drop a report made during the call.
void take(Program& p, DownloadEntry& e) {
    e.state = DownloadState::Running;
    p.ui.take_download(e.id);
}

// The answer holds for the page and not just for this file: after allowed, its later unprompted
// downloads start without a question, and after denied they are cancelled on arrival.
void answer_page(Program& p, DownloadEntry& e, bool allow) {
    PageDownloads& page = download_book(p).pages[e.page];
    page.held = 0;
    if (allow) {
        page.allowed = true;
        take(p, e);
    } else {
        page.denied = true;
        // Set before the cancel, so that the failure event it causes finds Refused and does not
        // turn the row into a cancelled or failed one.
        e.state = DownloadState::Refused;
        p.ui.cancel_download(e.id);
    }
    download_book(p).news = e.id;
    download_book(p).news_lingers = false;
    // Has to come after news_lingers is cleared above, as linger() sets it again. Without it a
    // refused entry would not count as news at all.
    if (!allow) linger(p, e.id);
    changed(p, true);
}

// The entry shown on a row of the window, if any.
DownloadEntry* entry_on_row(Program& p, int32_t row) {
    DownloadBook& book = download_book(p);
    // The window lists newest first. With 5 entries and first_row 0, row 0 gives index 4 and row 4
    // gives index 0; one row further gives -1. Signed arithmetic lets it go below zero instead of
    // wrapping.
    const int64_t index = int64_t(book.entries.size()) - 1 - book.first_row - row;
    if (row < 0 || row >= d::kRows || index < 0) return nullptr;
    return &book.entries[size_t(index)];
}

}  // namespace

// Created on first use, so callers need no setup step and can hold the reference while they work.
DownloadBook& download_book(Program& p) {
    if (!p.download_book) p.download_book = std::make_unique<DownloadBook>();
    return *p.download_book;
}

const DownloadEntry* find_download(Program& p, uint64_t id) { return entry(p, id); }

// --- the engine's events ---------------------------------------------------------

void on_download_started(Program& p, uint64_t id, bool by_click, uint64_t page, const std::string& name) {
    DownloadBook& book = download_book(p);
    // A repeated start for a known id is ignored, so one download cannot get two rows or be
    // counted twice against its page.
    if (entry(p, id)) return;
    DownloadEntry e;
    e.id = id;
    e.name = name;
    e.page = page;
    e.unprompted = !by_click;

    // A page may start one download by itself (a file offered as the
    // answer to a form, a "your download starts shortly" page). A second
    // one without a click waits for the user: otherwise a page could fill
    // the disk. While one waits, the page's further ones are dropped.
    if (e.unprompted) {
        PageDownloads& pd = book.pages[page];
        // Dropped without a record. The failure event that may follow finds no entry and is
        // ignored, so the user sees nothing of it.
        if (pd.denied || pd.held) {
            p.ui.cancel_download(id);
            return;
        }
        // Traced for one page without clicks: the first download finds taken 0, starts, and makes
        // it 1. The second finds taken 1 and is held. A third finds held set and is cancelled
        // above. Once the user allows the page, a fourth gets past this test and starts.
        if (pd.taken > 0 && !pd.allowed) {
            e.state = DownloadState::Held;
            pd.held = id;
            // The engine is told neither to take nor to cancel a held download; that waits for
            // answer_page().
            book.entries.push_back(e);
            changed(p, true);
            return;
        }
        ++pd.taken;
    }
    book.entries.push_back(e);
    book.news = id;
    book.news_lingers = false;
    // push_back stored a copy, so the stored entry is passed on. Changing the local e would leave
    // the record's state behind.
    take(p, book.entries.back());
    changed(p, true);
}

void on_download_progress(Program& p, uint64_t id, int32_t percent, int32_t total_kib, int32_t received_kib,
                          const std::string& name) {
    DownloadEntry* e = entry(p, id);
    // Late reports for a download that has ended, or is still held, must not alter its row.
    if (!e || e->state != DownloadState::Running) return;
    // Placed, the file may have a name other than the one the page gave.
    if (!name.empty()) e->name = name;
    // Any negative value becomes -1, which the texts read as "percentage unknown". Values above
    // 100 are capped.
    e->percent = percent < 0 ? -1 : std::min(percent, 100);
    e->total_kib = std::max(total_kib, 0);
    e->received_kib = std::max(received_kib, 0);
    // While an ending lingers, another download's progress does not push it off the strip.
    // Otherwise the download that reported becomes the news.
    DownloadBook& book = download_book(p);
    // The strip follows one download at a time: the newest running one.
    if (!book.news_lingers || book.news == id) book.news = id;
    changed(p, false);
}

void on_download_finished(Program& p, uint64_t id, const std::string& name) {
    DownloadEntry* e = entry(p, id);
    if (!e) return;
    e->state = DownloadState::Done;
    if (!name.empty()) e->name = name;
    e->percent = 100;
    // The last progress report may have come before the final bytes, so the received size is
    // brought up to the total. A total of 0 means unknown and leaves it as it was.
    if (e->total_kib > 0) e->received_kib = e->total_kib;
    linger(p, id);
    changed(p, true);
}

void on_download_failed(Program& p, uint64_t id, int32_t reason) {
    DownloadEntry* e = entry(p, id);
    if (!e) return;
    PageDownloads& pd = download_book(p).pages[e->page];
    // Done before the Refused check and for any state: a held download that fails by itself must
    // release its page, or every later unprompted one would be dropped as if a question were still
    // open.
    if (pd.held == id) pd.held = 0;
    if (e->state == DownloadState::Refused) return;  // our own cancel of a refused one
    // Reason 1 becomes Cancelled and everything else Failed. The number is kept because
    // download_state_text picks its wording by it.
    e->state = reason == 1 ? DownloadState::Cancelled : DownloadState::Failed;
    e->failure = reason;
    linger(p, id);
    changed(p, true);
}

// --- the status strip --------------------------------------------------------------

bool download_news_takes_strip(Program& p) {
    // With no news left, the strip gives up its clicks but no fade is started here. The false
    // result leaves that to the caller.
    if (current_news(p).empty()) {
        if (download_book(p).strip_shows_news) {
            download_book(p).strip_shows_news = false;
            set_strip_takes_clicks(p, false);
        }
        return false;
    }
    // Urgent, because the page's text may still be up at this moment and a progress step would
    // give way to it.
    show_news(p, true);
    return true;
}

void page_text_takes_strip(Program& p) {
    crash_notice_left_strip(p);
    DownloadBook& book = download_book(p);
    if (!book.strip_shows_news) return;
    // The book's news id stays, so download_news_takes_strip can bring the news back later.
    book.strip_shows_news = false;
    set_strip_takes_clicks(p, false);
}

void on_status_label_mouse_down(Program& p) {
    // The strip has several users, and the first to claim the click ends the matter. The downloads
    // window opens just when the text on show is download news.
    if (take_stop_offer_click(p)) return;
    if (take_crash_notice_click(p)) return;
    if (download_book(p).strip_shows_news) open_downloads_window(p);
}

void on_download_news_timer_tick(Program& p) {
    // A period of 0 stops the timer, making it fire once per linger(). The redraw then drops the
    // ended download, or shows a question that is still waiting.
    p.ui.set_int(p.status(status_form::时钟_下载提示), Prop::TimerPeriod, 0);
    download_book(p).news_lingers = false;
    show_news(p, false);
}

// --- the downloads window ------------------------------------------------------------

void open_downloads_window(Program& p) {
    // An existing window is brought back on the page it was showing; a new one starts at the
    // newest entries.
    if (downloads_window_open(p)) {
        p.ui.set_int(p.downloads_window, Prop::WindowState, 0);
        p.ui.set_int(p.downloads_window, Prop::Visible, 1);
        refresh_downloads_window(p);
        return;
    }
    download_book(p).first_row = 0;
    // No refresh is needed after loading, as on_downloads_window_created fills the rows.
    p.downloads_window = p.ui.load_window(downloads_window_form(), p.main_window, false);
}

void on_downloads_window_created(Program& p) { refresh_downloads_window(p); }

void refresh_downloads_window(Program& p) {
    if (!downloads_window_open(p)) return;
    DownloadBook& book = download_book(p);
    const int32_t count = int32_t(book.entries.size());
    // Paging may have moved first_row below 0 or past the end, and a retry removes an entry. The
    // inner max keeps the upper bound at 0 for an empty list, since clamp requires bounds in
    // order.
    book.first_row = std::clamp(book.first_row, 0, std::max(0, count - 1));
    auto dl = [&](uint32_t control) { return ControlRef{p.downloads_window.window, control}; };

    p.ui.set_int(dl(d::标签_无下载), Prop::Visible, count == 0 ? 1 : 0);
    for (int32_t row = 0; row < d::kRows; ++row) {
        const DownloadEntry* e = entry_on_row(p, row);
        const int32_t shown = e ? 1 : 0;
        p.ui.set_int(dl(d::row_name(row)), Prop::Visible, shown);
        p.ui.set_int(dl(d::row_state(row)), Prop::Visible, shown);
        if (!e) {
            p.ui.set_int(dl(d::row_primary(row)), Prop::Visible, 0);
            p.ui.set_int(dl(d::row_secondary(row)), Prop::Visible, 0);
            continue;
        }
        p.ui.set_text(dl(d::row_name(row)), Prop::Caption, page_text_for_display(e->name));
        p.ui.set_text(dl(d::row_state(row)), Prop::Caption, download_state_text(*e));
        const char* primary = "";
        const char* secondary = "";
        // These captions must agree with the switch in on_downloads_window_clicked, which gives
        // the same two buttons their effect by state. An empty secondary caption hides that
        // button.
        switch (e->state) {
            case DownloadState::Held: primary = "允许"; secondary = "拒绝"; break;
            case DownloadState::Running: primary = "取消"; break;
            case DownloadState::Done: primary = "打开"; secondary = "文件夹"; break;
            case DownloadState::Failed:
            case DownloadState::Cancelled:
            case DownloadState::Refused: primary = "重试"; break;
        }
        p.ui.set_text(dl(d::row_primary(row)), Prop::Caption, primary);
        p.ui.set_int(dl(d::row_primary(row)), Prop::Visible, 1);
        p.ui.set_text(dl(d::row_secondary(row)), Prop::Caption, secondary);
        p.ui.set_int(dl(d::row_secondary(row)), Prop::Visible, *secondary ? 1 : 0);
    }
    const bool paged = count > d::kRows;
    p.ui.set_int(dl(d::按钮_上一页), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(dl(d::按钮_下一页), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(dl(d::标签_页码), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(dl(d::按钮_上一页), Prop::Enabled, book.first_row > 0 ? 1 : 0);
    p.ui.set_int(dl(d::按钮_下一页), Prop::Enabled, book.first_row + d::kRows < count ? 1 : 0);
    if (paged) {
        // If kRows were 10, 25 entries with first_row 20 would read "21-25/25": the min stops the
        // last page from counting rows that are not there.
        const int32_t last = std::min(count, book.first_row + d::kRows);
        p.ui.set_text(dl(d::标签_页码), Prop::Caption,
                      number_to_text(book.first_row + 1) + "-" + number_to_text(last) + "/" + number_to_text(count));
    }
}

void on_downloads_window_clicked(Program& p, uint32_t control) {
    DownloadBook& book = download_book(p);
    if (control == d::按钮_打开文件夹) {
        p.ui.open_download(0, true);
        return;
    }
    if (control == d::按钮_上一页 || control == d::按钮_下一页) {
        // May step out of range; refresh_downloads_window clamps it before use.
        book.first_row += control == d::按钮_上一页 ? -d::kRows : d::kRows;
        refresh_downloads_window(p);
        return;
    }
    for (int32_t row = 0; row < d::kRows; ++row) {
        const bool primary = control == d::row_primary(row);
        if (!primary && control != d::row_secondary(row)) continue;
        DownloadEntry* e = entry_on_row(p, row);
        if (!e) return;
        switch (e->state) {
            case DownloadState::Held:
                answer_page(p, *e, primary);
                return;
            case DownloadState::Running:
                // The entry stays Running until that event arrives, so the row changes when the
                // download has really stopped.
                if (primary) p.ui.cancel_download(e->id);  // the engine's failure event follows
                return;
            case DownloadState::Done:
                // The second argument is true for the folder button and false for opening the file
                // itself.
                p.ui.open_download(e->id, !primary);
                return;
            case DownloadState::Failed:
            case DownloadState::Cancelled:
            case DownloadState::Refused: {
                if (!primary) return;
                // The new attempt is a new download with a row of its own.
                const uint64_t id = e->id;
                // The id is copied first because erase shifts later entries into e's place. The
                // subtraction turns the pointer back into an index.
                book.entries.erase(book.entries.begin() + (e - book.entries.data()));
                if (book.news == id) book.news = 0;
                p.ui.retry_download(id);
                changed(p, false);
                return;
            }
        }
    }
}

// --- texts ----------------------------------------------------------------------------

std::string download_state_text(const DownloadEntry& e) {
    // Unknown parts are left out: a percentage of -1 is skipped, a total of 0 shows the received
    // size alone, and with neither known just the opening words remain.
    switch (e.state) {
        case DownloadState::Held: return "等待您决定：网页未经点击要求下载此文件";
        case DownloadState::Running: {
            std::string t = "正在下载";
            if (e.percent >= 0) t += "  " + number_to_text(e.percent) + "%";
            if (e.total_kib > 0) t += "  " + size_text(e.received_kib) + " / " + size_text(e.total_kib);
            else if (e.received_kib > 0) t += "  " + size_text(e.received_kib);
            return t;
        }
        case DownloadState::Done:
            return e.total_kib > 0 ? "已完成  " + size_text(e.total_kib) : "已完成";
        case DownloadState::Failed:
            return e.failure == 2 ? "下载失败：无法写入下载文件夹" : "下载失败：连接中断或服务器出错";
        case DownloadState::Cancelled: return "已取消";
        case DownloadState::Refused: return "已拒绝";
    }
    return {};
}

std::string download_news_text(const DownloadEntry& e) {
    // The name is the server's: shown on one line, its bidi controls gone.
    const std::string name = page_text_for_display(e.name);
    switch (e.state) {
        case DownloadState::Held: return "网页要求再下载“" + name + "”，点击此处允许或拒绝";
        case DownloadState::Running:
            return e.percent >= 0 ? "正在下载 " + name + "  " + number_to_text(e.percent) + "%"
                                  : "正在下载 " + name;
        case DownloadState::Done: return "下载完成：" + name;
        case DownloadState::Failed: return "下载失败：" + name;
        case DownloadState::Cancelled: return "已取消下载：" + name;
        case DownloadState::Refused: return "已拒绝下载：" + name;
    }
    return {};
}

}  // namespace tavrel
