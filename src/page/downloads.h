// This run's downloads as the user sees them: the records, the news on the
// status strip, the downloads window, and the rule that a page which starts
// downloads on its own gets one and then has to ask the user.
//
// The engine side (where a file goes, its partial file, the engine's own
// download object) is the platform's; the core knows a download by the id
// of its DownloadStarted event.
#pragma once

#include <cstdint>
#include <string>

#include "base/download_records.h"

namespace tavrel {

struct Program;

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
