/*
 * Compiles content blocking lists, from a folder and from addresses, into the engine's filter
 * store and supplies the attached views' content managers with them. The constructor loads forms
 * compiled in earlier runs; start_background then watches and scans the folder and sets the
 * fetches going. A fetch leads to a compile, and loads and compiles end in callbacks that hand the
 * filter to put, which passes it to the managers known by then; apply serves a manager that comes
 * later. Everything shares one State, which the callbacks must not touch once they see their
 * request was cancelled.
 */
#include "platform/gtk/web_content_filters.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace tavrel {

namespace {

// Unset, empty or starting with 0 means off: TAVREL_TRACE=1 traces, TAVREL_TRACE=0 does not.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && v[0] && v[0] != '0';
}

// A fetched list is asked for again only after a day, whatever the answer was.
constexpr gint64 kFetchEverySeconds = 24 * 60 * 60;
// The first fetch waits until the start is long over.
constexpr guint kFirstFetchSeconds = 10;
// A folder change comes as several events (an editor's temporary file, the rename).
constexpr guint kRescanDelayMs = 300;

// Gives 40 hex digits, so an id holds no tab, newline or dot; the sources file and the .tried keys
// rely on that.
std::string sha1(const std::string& text) {
    gchar* sum = g_compute_checksum_for_string(G_CHECKSUM_SHA1, text.c_str(), gssize(text.size()));
    std::string out = sum;
    g_free(sum);
    return out;
}

// Store identifiers name the source, never its text: a file's name or an
// address may hold anything.
std::string file_id(const std::string& name) { return "file-" + sha1(name); }
// The prefix keeps the kinds apart: rescan removes only ids beginning with file-, so an empty
// folder leaves fetched lists alone.
std::string address_id(const std::string& address) { return "list-" + sha1(address); }

}  // namespace

// Timers, signals, weak references and pending requests hold its raw address, so it must not move,
// and the destructor has to detach them before it is freed.
struct ContentFilters::State {
    ContentFilterSettings settings;
    WebKitUserContentFilterStore* store = nullptr;
    GCancellable* cancel = nullptr;
    GFileMonitor* monitor = nullptr;
    SoupSession* soup = nullptr;
    // 0 while no such timer is pending; a source that has ended must not be removed by its old id.
    guint rescan_timer = 0, fetch_timer = 0;
    std::map<std::string, WebKitUserContentFilter*> loaded;  // our own references
    std::map<WebKitUserContentManager*, bool> managers;      // each attached view's, and whether it filters
    // What each compiled form was made from: a file's "mtime:size", an
    // address's last fetch time. Kept beside the compiled forms.
    std::map<std::string, std::string> made_from;
    // Ids handed to the store and not yet answered for; compile adds them, on_saved takes them
    // out.
    std::set<std::string> compiling;
    gint64 started_us = g_get_monotonic_time();

    std::string state_path() const { return settings.store_dir + "/sources"; }
    void read_made_from();
    void write_made_from() const;
    void load(const std::string& id);
    void put(const std::string& id, WebKitUserContentFilter* filter);
    void drop(const std::string& id);
    void apply(WebKitUserContentManager* m) const;
    void apply_all() const;
    void rescan();
    void compile(const std::string& id, const std::string& name, GBytes* json, const std::string& stamp);
    void fetch_due();
};

namespace {

// Carried by one compile and deleted in on_saved. The stamp travels along because it may be
// recorded only once the compile has succeeded.
struct CompileAsk {
    ContentFilters::State* s;
    std::string id, name, stamp;
};

struct FetchAsk {
    ContentFilters::State* s;
    std::string address;
    SoupMessage* message;  // our own reference
};

void on_loaded(GObject* source, GAsyncResult* result, gpointer data) {
    auto* id = static_cast<std::string*>(data);
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_load_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    // Cancelled means State may be freed already, so only the callback's own data is touched.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        delete id;
        return;
    }
    // The destructor clears this entry, so null means the owner is gone.
    auto* s = static_cast<ContentFilters::State*>(g_object_get_data(source, "tavrel-filters"));
    if (filter && s) {
        if (tracing())
            std::fprintf(stderr, "tavrel: %.3f content filter %s loaded after %lld ms\n",
                         double(g_get_monotonic_time()) / 1e6, id->c_str(),
                         (long long)((g_get_monotonic_time() - s->started_us) / 1000));
        s->put(*id, filter);
    }
    // A list never compiled yet has no stored form; the background compiles it.
    if (error) g_error_free(error);
    if (filter) webkit_user_content_filter_unref(filter);
    delete id;
}

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
    auto* ask = static_cast<CompileAsk*>(data);
    GError* error = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        delete ask;
        return;
    }
    ContentFilters::State* s = ask->s;
    // Done on failure too, or compile would refuse this list for the rest of the run.
    s->compiling.erase(ask->id);
    if (filter) {
        if (tracing()) std::fprintf(stderr, "tavrel: content filter %s compiled from %s\n", ask->id.c_str(), ask->name.c_str());
        // After a failed compile the old stamp stays, so the next rescan still sees the file as
        // changed and tries it again.
        s->made_from[ask->id] = ask->stamp;
        s->write_made_from();
        s->put(ask->id, filter);
        webkit_user_content_filter_unref(filter);
    } else {
        // What was compiled from it before stays in use.
        std::fprintf(stderr, "tavrel: content blocking list %s skipped: %s\n", ask->name.c_str(),
                     error ? error->message : "not a list");
    }
    if (error) g_error_free(error);
    delete ask;
}

void on_fetched(GObject* source, GAsyncResult* result, gpointer data) {
    auto* ask = static_cast<FetchAsk*>(data);
    GError* error = nullptr;
    GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        g_error_free(error);
        if (body) g_bytes_unref(body);
        g_object_unref(ask->message);
        delete ask;
        return;
    }
    ContentFilters::State* s = ask->s;
    const guint status = soup_message_get_status(ask->message);
    const std::string id = address_id(ask->address);
    // Tried today, whatever came of it: a failing server is not asked again and again.
    const std::string stamp = std::to_string(g_get_real_time() / G_USEC_PER_SEC);
    // An answer such as 404 is a finished request with no error set, so the status is checked as
    // well as the body.
    if (body && status == SOUP_STATUS_OK) {
        s->compile(id, ask->address, body, stamp);
    } else {
        std::fprintf(stderr, "tavrel: content blocking list %s not fetched: %s\n", ask->address.c_str(),
                     error ? error->message : std::to_string(status).c_str());
        // Kept under a key of its own: a plain id stands for a compiled form, and the constructor
        // would ask the store for one that may not exist.
        s->made_from[id + ".tried"] = stamp;
        s->write_made_from();
    }
    if (body) g_bytes_unref(body);
    if (error) g_error_free(error);
    g_object_unref(ask->message);
    delete ask;
}

void on_folder_changed(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
    auto* s = static_cast<ContentFilters::State*>(data);
    if (event == G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED) return;
    // Each event starts the wait again: events at 0, 100 and 200 ms give one rescan, about 500 ms
    // after the first.
    if (s->rescan_timer) g_source_remove(s->rescan_timer);
    s->rescan_timer = g_timeout_add(kRescanDelayMs, [](gpointer d) -> gboolean {
        auto* st = static_cast<ContentFilters::State*>(d);
        st->rescan_timer = 0;
        st->rescan();
        return G_SOURCE_REMOVE;
    }, s);
}

// The manager is going away, so its address serves only as the key. Left in the map, it would be
// handed a filter by the next put.
void on_manager_gone(gpointer data, GObject* gone) {
    static_cast<ContentFilters::State*>(data)->managers.erase(reinterpret_cast<WebKitUserContentManager*>(gone));
}

}  // namespace

// One entry a line: the id, a tab, the stamp, such as 1700000000:2048 for a file. With no file to
// read the map stays as it is; a line without a tab, like the empty one after the last newline, is
// passed over.
void ContentFilters::State::read_made_from() {
    gchar* text = nullptr;
    if (!g_file_get_contents(state_path().c_str(), &text, nullptr, nullptr)) return;
    gchar** lines = g_strsplit(text, "\n", -1);
    for (gchar** line = lines; *line; ++line) {
        const char* tab = std::strchr(*line, '\t');
        if (tab) made_from[std::string(*line, size_t(tab - *line))] = tab + 1;
    }
    g_strfreev(lines);
    g_free(text);
}

void ContentFilters::State::write_made_from() const {
    std::string text;
    for (const auto& [id, stamp] : made_from) text += id + "\t" + stamp + "\n";
    // Lost, it only means compiling or fetching once more.
    g_file_set_contents(state_path().c_str(), text.c_str(), gssize(text.size()), nullptr);
}

// The answer comes after this call has returned, so the id is copied to the heap; on_loaded
// deletes it.
void ContentFilters::State::load(const std::string& id) {
    webkit_user_content_filter_store_load(store, id.c_str(), cancel, on_loaded, new std::string(id));
}

// The map takes a reference of its own, and the caller's keeps the filter alive even if it is the
// very object being replaced. Managers switched off are passed over; apply gives them the filter
// when blocking comes back on.
void ContentFilters::State::put(const std::string& id, WebKitUserContentFilter* filter) {
    auto it = loaded.find(id);
    if (it != loaded.end()) webkit_user_content_filter_unref(it->second);
    loaded[id] = webkit_user_content_filter_ref(filter);
    for (const auto& [m, on] : managers)
        if (on) webkit_user_content_manager_add_filter(m, filter);  // the same identifier replaces the old one
}

void ContentFilters::State::drop(const std::string& id) {
    auto it = loaded.find(id);
    if (it == loaded.end()) return;
    for (const auto& [m, on] : managers) webkit_user_content_manager_remove_filter_by_id(m, id.c_str());
    webkit_user_content_filter_unref(it->second);
    loaded.erase(it);
}

// Rebuilds one manager from nothing, so filters set on it by other code go too. The manager must
// be in the map already: at throws otherwise.
void ContentFilters::State::apply(WebKitUserContentManager* m) const {
    webkit_user_content_manager_remove_all_filters(m);
    if (!managers.at(m)) return;
    for (const auto& [id, filter] : loaded) webkit_user_content_manager_add_filter(m, filter);
}

void ContentFilters::State::compile(const std::string& id, const std::string& name, GBytes* json,
                                    const std::string& stamp) {
    if (!compiling.insert(id).second) return;
    webkit_user_content_filter_store_save(store, id.c_str(), json, cancel, on_saved, new CompileAsk{this, id, name, stamp});
}

void ContentFilters::State::rescan() {
    std::set<std::string> present;
    if (GDir* dir = g_dir_open(settings.lists_dir.c_str(), 0, nullptr)) {
        while (const gchar* name = g_dir_read_name(dir)) {
            if (!g_str_has_suffix(name, ".json")) continue;
            gchar* path = g_build_filename(settings.lists_dir.c_str(), name, nullptr);
            GStatBuf st;
            if (g_stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
                const std::string id = file_id(name);
                // Noted before the file is read, so a list that cannot be read or compiled now
                // still counts as present and keeps its earlier form.
                present.insert(id);
                const std::string stamp = std::to_string((long long)st.st_mtime) + ":" + std::to_string((long long)st.st_size);
                auto made = made_from.find(id);
                // A matching stamp is not enough: the form must be in use too, so one that did not
                // load from the store is compiled again from an unchanged file.
                const bool current = made != made_from.end() && made->second == stamp && loaded.count(id);
                gchar* text = nullptr;
                gsize size = 0;
                if (!current && g_file_get_contents(path, &text, &size, nullptr)) {
                    // The bytes take over text, so no g_free follows.
                    GBytes* json = g_bytes_new_take(text, size);
                    compile(id, name, json, stamp);
                    g_bytes_unref(json);
                }
            }
            g_free(path);
        }
        g_dir_close(dir);
    }
    // A list taken out of the folder stops filtering, and its compiled form goes.
    std::set<std::string> gone;
    // Gathered first and dropped afterwards, because dropping changes the maps being walked. Both
    // are asked, as made_from may name a form that never loaded.
    for (const auto& [id, stamp] : made_from)
        if (id.rfind("file-", 0) == 0 && !present.count(id)) gone.insert(id);
    for (const auto& [id, filter] : loaded)
        if (id.rfind("file-", 0) == 0 && !present.count(id)) gone.insert(id);
    for (const std::string& id : gone) {
        drop(id);
        made_from.erase(id);
        webkit_user_content_filter_store_remove(store, id.c_str(), nullptr, nullptr, nullptr);
    }
    if (!gone.empty()) write_made_from();
}

void ContentFilters::State::fetch_due() {
    const gint64 now = g_get_real_time() / G_USEC_PER_SEC;
    for (const std::string& address : settings.addresses) {
        const std::string id = address_id(address);
        gint64 last = 0;
        // The later of the last success and the last failure counts: fetched 30 hours ago but
        // tried in vain 2 hours ago, the address waits 22 hours more.
        for (const char* key : {"", ".tried"}) {
            auto it = made_from.find(id + key);
            if (it != made_from.end()) last = std::max(last, (gint64)g_ascii_strtoll(it->second.c_str(), nullptr, 10));
        }
        // A time ahead of now, as after the clock was set back, counts as due; otherwise the wait
        // could far exceed a day. With no record last is 0, which is due at once.
        if (last <= now && now - last < kFetchEverySeconds) continue;
        SoupMessage* message = soup_message_new("GET", address.c_str());
        if (!message) {
            std::fprintf(stderr, "tavrel: content blocking list %s is not an address\n", address.c_str());
            continue;
        }
        if (!soup) soup = soup_session_new_with_options("timeout", 60, "user-agent", "tavrel", nullptr);
        soup_session_send_and_read_async(soup, message, G_PRIORITY_LOW, cancel, on_fetched,
                                         new FetchAsk{this, address, message});
    }
}

// The store, its back pointer, the cancellable and made_from must be in place before the loads at
// the end use them. The folder is not read here, so a list deleted since the last run can filter
// until rescan drops it.
ContentFilters::ContentFilters(const ContentFilterSettings& settings) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.settings = settings;
    g_mkdir_with_parents(settings.store_dir.c_str(), 0700);
    s.store = webkit_user_content_filter_store_new(settings.store_dir.c_str());
    g_object_set_data(G_OBJECT(s.store), "tavrel-filters", &s);
    s.cancel = g_cancellable_new();
    s.read_made_from();
    // The compiled forms of every list known now, asked for in the turn that
    // makes the first view: they are mapped from the store, not compiled.
    std::set<std::string> ids;
    std::set<std::string> wanted;
    for (const std::string& address : settings.addresses) wanted.insert(address_id(address));
    // Keys with a dot are the .tried records, which have no compiled form. An address no longer in
    // the settings is not loaded, though its stored form stays.
    for (const auto& [id, stamp] : s.made_from)
        if (id.find('.') == std::string::npos && (id.rfind("file-", 0) == 0 || wanted.count(id))) ids.insert(id);
    for (const std::string& id : ids) s.load(id);
}

ContentFilters::~ContentFilters() {
    State& s = *state_;
    // Pending requests report back in later turns of the main loop, when State is gone; cancelling
    // makes their callbacks return early.
    g_cancellable_cancel(s.cancel);
    if (s.rescan_timer) g_source_remove(s.rescan_timer);
    if (s.fetch_timer) g_source_remove(s.fetch_timer);
    if (s.monitor) {
        g_signal_handlers_disconnect_by_data(s.monitor, &s);
        g_object_unref(s.monitor);
    }
    // Managers may outlive this object, and a weak reference left behind would call
    // on_manager_gone with a freed State.
    for (const auto& [m, on] : s.managers) g_object_weak_unref(G_OBJECT(m), on_manager_gone, &s);
    for (const auto& [id, filter] : s.loaded) webkit_user_content_filter_unref(filter);
    g_object_set_data(G_OBJECT(s.store), "tavrel-filters", nullptr);
    g_object_unref(s.store);
    if (s.soup) g_object_unref(s.soup);
    g_object_unref(s.cancel);
}

// Blocking starts switched on. Views sharing a content manager share one entry, so attaching the
// second changes nothing and set_blocking acts on both.
void ContentFilters::attach(WebKitWebView* view) {
    WebKitUserContentManager* m = webkit_web_view_get_user_content_manager(view);
    if (!m || state_->managers.count(m)) return;
    state_->managers[m] = true;
    g_object_weak_ref(G_OBJECT(m), on_manager_gone, state_.get());
    state_->apply(m);
}

void ContentFilters::set_blocking(WebKitWebView* view, bool on) {
    WebKitUserContentManager* m = webkit_web_view_get_user_content_manager(view);
    auto it = state_->managers.find(m);
    if (it == state_->managers.end() || it->second == on) return;
    it->second = on;
    if (tracing()) std::fprintf(stderr, "tavrel: content blocking %s\n", on ? "on" : "off");
    state_->apply(m);
}

void ContentFilters::start_background() {
    State& s = *state_;
    if (s.monitor) return;
    g_mkdir_with_parents(s.settings.lists_dir.c_str(), 0700);
    GFile* folder = g_file_new_for_path(s.settings.lists_dir.c_str());
    s.monitor = g_file_monitor_directory(folder, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    g_object_unref(folder);
    if (s.monitor) g_signal_connect(s.monitor, "changed", G_CALLBACK(on_folder_changed), &s);
    // Scanned after the watch is set, so a file arriving in between is not missed.
    s.rescan();
    if (!s.settings.addresses.empty())
        s.fetch_timer = g_timeout_add_seconds(kFirstFetchSeconds, [](gpointer d) -> gboolean {
            auto* st = static_cast<State*>(d);
            // The first timer runs once and puts an hourly one in the same field, so the
            // destructor stops whichever is pending. Most hourly turns find nothing due, as
            // fetch_due goes by the recorded times.
            st->fetch_timer = g_timeout_add_seconds(60 * 60, [](gpointer d2) -> gboolean {
                static_cast<State*>(d2)->fetch_due();
                return G_SOURCE_CONTINUE;
            }, st);
            st->fetch_due();
            return G_SOURCE_REMOVE;
        }, &s);
}

}  // namespace tavrel
