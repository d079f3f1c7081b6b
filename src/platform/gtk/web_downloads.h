// The browser's own handling of the engine's downloads on Linux.
//
// Every download of the shared web context comes here: its file name is
// cleaned, it waits until the core lets it go (DownloadStarted /
// take_download), then it is written to a partial file of its own beside a
// placeholder that holds its final name, both created exclusively in the
// desktop's download folder, and renamed over the placeholder only once
// complete. A failed or cancelled download takes away only those two files.
// No file the browser did not create is ever overwritten, moved or removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitDownload WebKitDownload;

namespace tavrel {

// Where download events go; the runtime fills in the main window as sender.
using DownloadEventSink = std::function<void(const Event&)>;

// At the engine's start and end. At the end running downloads stop and
// their files go.
void start_download_handling(WebKitWebContext* context);
void stop_download_handling();
void set_download_event_sink(DownloadEventSink sink);

// Every view of the context: notes the user's clicks that may start a
// download, numbers its pages, and downloads a main-frame response the
// engine cannot show.
void watch_view_for_downloads(WebKitWebView* view);

// A download the browser makes for itself through the view (the page of a
// source tab brought back): the downloads here never see it; the caller
// sets its destination and owns what it writes.
WebKitDownload* start_own_download(WebKitWebView* view, const std::string& uri);

void take_engine_download(uint64_t id);
void cancel_engine_download(uint64_t id);
void retry_engine_download(uint64_t id);
void open_engine_download(uint64_t id, bool folder);

}  // namespace tavrel
