/*
 * Backs the toolkit's history calls with a HistoryStore and clears the engine's website data.
 * Until open_history has made the store, changes are dropped and queries return empty lists.
 * clear_browsing_data joins the two sides: it removes history through the store, then passes the
 * same flags and time span on to the engine.
 */
#include "platform/gtk/web_history.h"

#include <webkit2/webkit2.h>

#include <chrono>
#include <climits>
#include <cstdio>

#include "platform/common/history_store.h"
#include "platform/gtk/gtk_toolkit.h"

namespace tavrel {

namespace {

// Borrowed, with no reference taken, so it must be forgotten before the context goes; while null,
// clearing engine data does nothing.
WebKitWebContext* clearing_context = nullptr;

// Wall-clock time, so that stored visits stay comparable from one run to the next.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs from the main loop once the engine is done; a failure is only logged, since the caller has
// long returned.
void cleared(GObject* manager, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, &error)) {
        std::fprintf(stderr, "tavrel: clearing the site data failed: %s\n", error ? error->message : "?");
        g_clear_error(&error);
    } else if (g_getenv("TAVREL_TRACE")) {
        std::fprintf(stderr, "site data cleared\n");
    }
}

}  // namespace

void note_context_for_clearing(WebKitWebContext* context) { clearing_context = context; }
void forget_context_for_clearing() { clearing_context = nullptr; }

void clear_engine_data(int32_t what, int32_t seconds) {
    if (!clearing_context) return;
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(clearing_context);
    const int caches = WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE;
    int types = 0;
    // Everything the engine stores except the two caches, so not cookies alone.
    if (what & ClearData::Cookies) types |= WEBKIT_WEBSITE_DATA_ALL & ~caches;
    if (what & ClearData::Cache) types |= caches;
    // A request for history alone leaves types at 0 and ends here.
    if (!types || !data) return;
    // The span is in microseconds: 3600 seconds become 3,600,000,000.
    webkit_website_data_manager_clear(data, WebKitWebsiteDataTypes(types), GTimeSpan(seconds) * G_TIME_SPAN_SECOND,
                                      nullptr, cleared, nullptr);
}

// --- the toolkit's history calls --------------------------------------------------

void GtkToolkit::open_history(const std::string& data_home) {
    history_ = std::make_unique<HistoryStore>(data_home + "/tavrel/history.sqlite");
}

void GtkToolkit::history_visit(const std::string& address, const std::string& title) {
    if (history_) history_->add_visit(address, title, now_ms());
}

void GtkToolkit::history_title(const std::string& address, const std::string& title) {
    if (history_) history_->set_title(address, title);
}

std::vector<HistoryEntry> GtkToolkit::history_suggest(const std::string& text, int32_t limit) {
    return history_ ? history_->suggest(text, limit) : std::vector<HistoryEntry>{};
}

std::vector<HistoryEntry> GtkToolkit::history_list(const std::string& text, int32_t limit) {
    return history_ ? history_->list(text, limit) : std::vector<HistoryEntry>{};
}

void GtkToolkit::history_remove(const std::string& address) {
    if (history_) history_->remove(address);
}

void GtkToolkit::history_remove_range(int64_t from_ms, int64_t to_ms) {
    if (history_) history_->remove_range(from_ms, to_ms);
}

void GtkToolkit::clear_browsing_data(int32_t what, int32_t seconds) {
    if ((what & ClearData::History) && history_) {
        // Widened before multiplying: 30 days, 2,592,000 seconds, give 2,592,000,000 ms, too many
        // for 32 bits. The open upper end also takes visits stamped ahead of the clock.
        history_->remove_range(seconds ? now_ms() - int64_t(seconds) * 1000 : INT64_MIN, INT64_MAX);
    }
    clear_engine_data(what, seconds);
}

}  // namespace tavrel
