// This run's downloads as the user sees them: the records, the news on the
// status strip, the downloads window, and the rule that a page which starts
// downloads on its own gets one and then has to ask the user.
//
// The engine side (where a file goes, its partial file, the engine's own
// download object) is the platform's; the core knows a download by the id
// of its DownloadStarted event.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavrel {

struct Program;

enum class DownloadState {
    Held,       // a page asked without the user's click, and the user has not decided
    Running,
    Done,
    Failed,
    Cancelled,  // by the user
    Refused,    // the user said no to the page's request
};

struct DownloadEntry {
    uint64_t id = 0;
    std::string name;
    DownloadState state = DownloadState::Running;
    int32_t percent = -1;        // -1: not known
    int32_t total_kib = 0;       // 0: not known
    int32_t received_kib = 0;
    uint64_t page = 0;           // the page it came from, 0 none
    bool unprompted = false;     // no click of the user asked for it
    int32_t failure = 0;         // DownloadFailed's reason
};

// What a page has done with downloads nobody clicked for.
struct PageDownloads {
    int32_t taken = 0;           // unprompted downloads let through
    bool allowed = false;        // the user said yes: take the page's further ones
    bool denied = false;         // the user said no: drop them
    uint64_t held = 0;           // the one waiting for the user, 0 none
};

struct DownloadBook {
    std::vector<DownloadEntry> entries;  // oldest first
    std::map<uint64_t, PageDownloads> pages;
    uint64_t news = 0;                   // the download the status strip reports
    bool news_lingers = false;           // an ended download's news, until its timer
    bool strip_shows_news = false;       // the strip carries download news now
    int32_t first_row = 0;               // the downloads window's first row, newest first
};

DownloadBook& download_book(Program& p);
const DownloadEntry* find_download(Program& p, uint64_t id);

// Engine events.
void on_download_started(Program& p, uint64_t id, bool by_click, uint64_t page, const std::string& name);
void on_download_progress(Program& p, uint64_t id, int32_t percent, int32_t total_kib, int32_t received_kib,
                          const std::string& name);
void on_download_finished(Program& p, uint64_t id, const std::string& name);
void on_download_failed(Program& p, uint64_t id, int32_t reason);

// The status strip.
// When the page's own status text goes away: puts the download news back on
// the strip instead, if there is any. True if it did.
bool download_news_takes_strip(Program& p);
// The page's text now covers the strip (it no longer takes clicks).
void page_text_takes_strip(Program& p);
void on_status_label_mouse_down(Program& p);
void on_download_news_timer_tick(Program& p);

// The downloads window.
void open_downloads_window(Program& p);
void on_downloads_window_created(Program& p);
void on_downloads_window_clicked(Program& p, uint32_t control);
void refresh_downloads_window(Program& p);

// The texts the user reads about a download.
std::string download_state_text(const DownloadEntry& e);
std::string download_news_text(const DownloadEntry& e);

}  // namespace tavrel
