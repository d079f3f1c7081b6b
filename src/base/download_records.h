// This run's download records: part of the program's state, so they sit in
// the floor; what the browser does with them is page/downloads.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tavrel {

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

}  // namespace tavrel
