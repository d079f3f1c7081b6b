#include "platform/gtk/web_downloads.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/common/download_names.h"
#include "platform/gtk/gtk_language.h"
#include "platform/gtk/gtk_no_program.h"

namespace tavrel {

namespace {

constexpr const char* kIdKey = "tavrel-download-id";
constexpr const char* kByUserKey = "tavrel-download-by-user";
constexpr const char* kOwnKey = "tavrel-download-own";
constexpr const char* kClickKey = "tavrel-view-click";  // the user's click may start a download
constexpr const char* kPageKey = "tavrel-view-page";    // the number of the page on show
constexpr const char* kEngineSuffix = ".wkdownload";     // the engine's own file beside the destination

enum class Phase { Starting, Waiting, Running, Ended };

struct FileMark {
    dev_t dev = 0;
    ino_t ino = 0;
    bool set = false;
};

struct Download {
    uint64_t id = 0;
    WebKitDownload* download = nullptr;  // our reference
    Phase phase = Phase::Starting;
    bool by_user = false;
    uint32_t page = 0;
    std::string uri;
    std::string name;         // cleaned suggestion
    std::string folder;
    std::string final_path;   // our placeholder until the download is complete
    std::string part_path;    // what the engine writes
    FileMark placeholder;
    int32_t last_percent = -2;
    int64_t last_reported = -1;
};

struct Downloads {
    WebKitWebContext* context = nullptr;
    std::map<uint64_t, std::unique_ptr<Download>> all;
    uint64_t next_id = 1;
    uint32_t next_page = 1;
    bool retrying = false;
    bool own = false;  // while the browser starts a download for itself
    DownloadEventSink sink;
};

Downloads* g_downloads = nullptr;

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && v[0] && v[0] != '0';
}

void trace(const std::string& what) {
    if (tracing()) std::fprintf(stderr, "tavrel: download %s\n", what.c_str());
}

Download* find(uint64_t id) {
    if (!g_downloads) return nullptr;
    auto it = g_downloads->all.find(id);
    return it == g_downloads->all.end() ? nullptr : it->second.get();
}

Download* of(WebKitDownload* download) {
    return find(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(download), kIdKey)));
}

void raise(EventKind kind, uint64_t id, int32_t a = 0, int32_t b = 0, int32_t c = 0, std::string text = {}) {
    if (!g_downloads || !g_downloads->sink) return;
    Event e;
    e.kind = kind;
    e.request = id;
    e.a = a;
    e.b = b;
    e.c = c;
    e.text = std::move(text);
    DownloadEventSink sink = g_downloads->sink;
    sink(e);
}

std::string download_folder() {
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return choose_download_folder(desktop ? desktop : "", g_get_home_dir());
}

// Creates the file exclusively (never following a link) and notes which
// file it is, so that it is only ever removed or replaced while it is still
// the one we made.
bool create_exclusively(const std::string& path, FileMark* mark, bool* hard_error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno != EEXIST) *hard_error = true;
        return false;
    }
    struct stat st {};
    if (mark && ::fstat(fd, &st) == 0) *mark = FileMark{st.st_dev, st.st_ino, true};
    ::close(fd);
    return true;
}

bool still_ours_and_empty(const std::string& path, const FileMark& mark) {
    struct stat st {};
    if (!mark.set || ::lstat(path.c_str(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_dev == mark.dev && st.st_ino == mark.ino && st.st_size == 0;
}

// Claims a free final name and a free partial-file name beside it.
bool place(Download& d) {
    d.folder = download_folder();
    if (d.folder.empty() || g_mkdir_with_parents(d.folder.c_str(), 0755) != 0) return false;
    bool hard_error = false;
    auto claim_final = [&](const std::string& candidate) {
        if (hard_error) return false;
        return create_exclusively(d.folder + "/" + candidate, &d.placeholder, &hard_error);
    };
    const std::string final_name = claim_free_download_name(d.name, claim_final);
    if (final_name.empty()) return false;
    d.final_path = d.folder + "/" + final_name;

    // The engine writes beside its destination, to the destination's name
    // with ".wkdownload" added, and removes that file when it fails: a
    // partial-file name is only good while that name is free too.
    auto claim_part = [&](const std::string& candidate) {
        if (hard_error) return false;
        const std::string path = d.folder + "/" + candidate;
        if (!create_exclusively(path, nullptr, &hard_error)) return false;
        struct stat st {};
        if (::lstat((path + kEngineSuffix).c_str(), &st) == 0) {
            ::unlink(path.c_str());
            return false;
        }
        return true;
    };
    const std::string part_name = claim_free_download_name(final_name + ".part", claim_part);
    if (part_name.empty()) {
        if (still_ours_and_empty(d.final_path, d.placeholder)) ::unlink(d.final_path.c_str());
        d.final_path.clear();
        return false;
    }
    d.part_path = d.folder + "/" + part_name;
    return true;
}

// Takes away what this download made, and only that.
void remove_own_files(Download& d) {
    // The partial file's name was claimed by us; whatever lies there now
    // the engine put there for us.
    if (!d.part_path.empty()) {
        ::unlink(d.part_path.c_str());
        ::unlink((d.part_path + kEngineSuffix).c_str());
    }
    if (!d.final_path.empty() && still_ours_and_empty(d.final_path, d.placeholder)) ::unlink(d.final_path.c_str());
    d.part_path.clear();
    d.final_path.clear();
}

void fail(Download& d, int32_t reason) {
    if (d.phase == Phase::Ended) return;
    d.phase = Phase::Ended;
    remove_own_files(d);
    trace("failed " + std::to_string(d.id) + " reason " + std::to_string(reason));
    raise(EventKind::DownloadFailed, d.id, reason);
}

// --- the engine's signals -------------------------------------------------------

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    Download* d = of(download);
    if (!d) return FALSE;
    d->name = sanitise_download_name(suggested ? suggested : "");
    d->phase = Phase::Waiting;
    trace("started " + std::to_string(d->id) + " " + d->name + (d->by_user ? " by click" : " unprompted"));
    // The core lets it go (take_engine_download) from inside, or later, or never.
    raise(EventKind::DownloadStarted, d->id, d->by_user ? 1 : 0, int32_t(d->page), 0, d->name);
    return TRUE;  // the destination is ours to set, now or later
}

void on_progress(WebKitDownload* download, GParamSpec*, gpointer) {
    Download* d = of(download);
    if (!d || d->phase != Phase::Running) return;
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
    const guint64 received = webkit_download_get_received_data_length(download);
    int32_t percent = -1;
    if (total > 0) {
        double p = webkit_download_get_estimated_progress(download);
        if (std::isfinite(p)) percent = int32_t(std::lround(std::clamp(p, 0.0, 1.0) * 100));
    }
    // Reported on each whole percent, or every 256 KiB when the size is not known.
    const int64_t step = int64_t(received / (256 * 1024));
    if (percent == d->last_percent && (percent >= 0 || step == d->last_reported)) return;
    d->last_percent = percent;
    d->last_reported = step;
    auto kib = [](guint64 bytes) { return int32_t(std::min<guint64>(bytes / 1024, INT32_MAX)); };
    gchar* base = g_path_get_basename(d->final_path.c_str());
    std::string name = base;
    g_free(base);
    raise(EventKind::DownloadProgress, d->id, percent, kib(total), kib(received), name);
}

void on_failed(WebKitDownload* download, GError* error, gpointer) {
    Download* d = of(download);
    if (!d) return;
    int32_t reason = 0;
    if (error && error->domain == WEBKIT_DOWNLOAD_ERROR) {
        if (error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) reason = 1;
        else if (error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) reason = 2;
    }
    trace("engine failure " + std::to_string(d->id) + ": " + (error ? error->message : ""));
    fail(*d, reason);
}

void on_finished(WebKitDownload* download, gpointer) {
    Download* d = of(download);
    if (!d || d->phase != Phase::Running) return;  // a failure came first
    // A server that closes the connection early ends the download as if it
    // were complete; the length it announced says otherwise.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
    const guint64 received = webkit_download_get_received_data_length(download);
    if (announced > 0 && received < announced) {
        trace("cut short " + std::to_string(d->id) + ": " + std::to_string(received) + " of " +
              std::to_string(announced) + " bytes");
        fail(*d, 0);
        return;
    }
    // The placeholder still holds the final name: the complete file takes
    // its place in one step. Should anyone have put another file there
    // meanwhile, the download takes a new free name instead.
    if (!still_ours_and_empty(d->final_path, d->placeholder)) {
        bool hard_error = false;
        const std::string name = claim_free_download_name(d->name, [&](const std::string& candidate) {
            return !hard_error && create_exclusively(d->folder + "/" + candidate, &d->placeholder, &hard_error);
        });
        d->final_path = name.empty() ? std::string() : d->folder + "/" + name;
    }
    if (d->final_path.empty() || ::rename(d->part_path.c_str(), d->final_path.c_str()) != 0) {
        fail(*d, 2);
        return;
    }
    d->part_path.clear();
    d->phase = Phase::Ended;
    gchar* base = g_path_get_basename(d->final_path.c_str());
    std::string name = base;
    g_free(base);
    trace("finished " + std::to_string(d->id) + " " + d->final_path);
    raise(EventKind::DownloadFinished, d->id, 0, 0, 0, name);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    if (!g_downloads) return;
    // The browser's own fetch: not the user's, not listed, not kept.
    if (g_downloads->own || g_object_get_data(G_OBJECT(download), kOwnKey)) return;
    auto d = std::make_unique<Download>();
    d->id = g_downloads->next_id++;
    d->download = WEBKIT_DOWNLOAD(g_object_ref(download));
    if (WebKitURIRequest* request = webkit_download_get_request(download))
        if (const gchar* uri = webkit_uri_request_get_uri(request)) d->uri = uri;
    if (g_downloads->retrying || g_object_get_data(G_OBJECT(download), kByUserKey)) {
        d->by_user = true;
    } else if (WebKitWebView* view = webkit_download_get_web_view(download)) {
        // One click, one download: the mark is used up here.
        d->by_user = g_object_get_data(G_OBJECT(view), kClickKey) != nullptr;
        g_object_set_data(G_OBJECT(view), kClickKey, nullptr);
        d->page = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(view), kPageKey));
    }
    g_object_set_data(G_OBJECT(download), kIdKey, reinterpret_cast<gpointer>(uintptr_t(d->id)));
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(on_progress), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
    g_downloads->all[d->id] = std::move(d);
}

// --- the views ----------------------------------------------------------------------

void new_page(WebKitWebView* view) {
    g_object_set_data(G_OBJECT(view), kPageKey, GUINT_TO_POINTER(g_downloads->next_page++));
    g_object_set_data(G_OBJECT(view), kClickKey, nullptr);
}

gboolean on_view_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // A page's own address answered with something the engine cannot
        // show (an archive without an attachment header): the user asked
        // for it, so it is saved rather than dropped. Frames keep the
        // engine's answer.
        WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
        const guint status = answer ? webkit_uri_response_get_status_code(answer) : 0;
        const bool a_file = status == 0 || (status >= 200 && status < 300);  // not a server's error page
        if (a_file && !webkit_response_policy_decision_is_mime_type_supported(response) &&
            webkit_response_policy_decision_is_main_frame_main_resource(response)) {
            webkit_policy_decision_download(decision);
            return TRUE;
        }
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (action && webkit_navigation_action_is_user_gesture(action))
        g_object_set_data(G_OBJECT(view), kClickKey, GINT_TO_POINTER(1));
    return FALSE;
}

void on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED && g_downloads) new_page(view);
}

}  // namespace

void start_download_handling(WebKitWebContext* context) {
    if (g_downloads) return;
    g_downloads = new Downloads;
    g_downloads->context = context;
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

void stop_download_handling() {
    if (!g_downloads) return;
    g_signal_handlers_disconnect_by_func(g_downloads->context, reinterpret_cast<gpointer>(on_download_started),
                                         nullptr);
    for (auto& [id, d] : g_downloads->all) {
        for (gpointer handler : {reinterpret_cast<gpointer>(on_decide_destination), reinterpret_cast<gpointer>(on_progress),
                                 reinterpret_cast<gpointer>(on_failed), reinterpret_cast<gpointer>(on_finished)})
            g_signal_handlers_disconnect_by_func(d->download, handler, nullptr);
        if (d->phase != Phase::Ended) {
            webkit_download_cancel(d->download);
            remove_own_files(*d);
        }
        g_object_unref(d->download);
    }
    delete g_downloads;
    g_downloads = nullptr;
}

void set_download_event_sink(DownloadEventSink sink) {
    if (g_downloads) g_downloads->sink = std::move(sink);
}

void watch_view_for_downloads(WebKitWebView* view) {
    if (!g_downloads) return;
    new_page(view);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_view_decide_policy), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_view_load_changed), nullptr);
}

void take_engine_download(uint64_t id) {
    Download* d = find(id);
    if (!d || d->phase != Phase::Waiting) return;
    if (!place(*d)) {
        trace("no place for " + std::to_string(id));
        webkit_download_cancel(d->download);
        fail(*d, 2);
        return;
    }
    d->phase = Phase::Running;
    // The partial file is our own, made just now: the engine may write over it.
    webkit_download_set_allow_overwrite(d->download, TRUE);
    gchar* uri = g_filename_to_uri(d->part_path.c_str(), nullptr, nullptr);
    trace("to " + d->part_path);
    webkit_download_set_destination(d->download, uri ? uri : "");
    g_free(uri);
}

void cancel_engine_download(uint64_t id) {
    Download* d = find(id);
    if (!d || d->phase == Phase::Ended) return;
    webkit_download_cancel(d->download);  // "failed" follows, which cleans up
}

WebKitDownload* start_own_download(WebKitWebView* view, const std::string& uri) {
    if (g_downloads) g_downloads->own = true;
    WebKitDownload* d = webkit_web_view_download_uri(view, uri.c_str());
    if (g_downloads) g_downloads->own = false;
    // In case the engine announces it only later.
    if (d) g_object_set_data(G_OBJECT(d), kOwnKey, GINT_TO_POINTER(1));
    return d;
}

void retry_engine_download(uint64_t id) {
    Download* d = find(id);
    if (!d || d->phase != Phase::Ended || d->uri.empty() || !g_downloads) return;
    g_downloads->retrying = true;
    WebKitDownload* again = webkit_web_context_download_uri(g_downloads->context, d->uri.c_str());
    g_downloads->retrying = false;
    if (again) {
        // In case the engine announces it only later.
        g_object_set_data(G_OBJECT(again), kByUserKey, GINT_TO_POINTER(1));
        if (Download* fresh = of(again)) fresh->by_user = true;
        g_object_unref(again);
    }
}

void open_engine_download(uint64_t id, bool folder) {
    std::string path;
    if (id == 0) {
        if (!folder) return;
        path = download_folder();
        if (!path.empty()) g_mkdir_with_parents(path.c_str(), 0755);
    } else {
        Download* d = find(id);
        if (!d || d->final_path.empty() || d->phase != Phase::Ended) return;
        path = folder ? d->folder : d->final_path;
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    GError* error = nullptr;
    trace(std::string("open ") + uri);
    // The user's program, in the user's language.
    GAppLaunchContext* context = users_launch_context();
    if (!g_app_info_launch_default_for_uri(uri, context, &error)) {
        trace(std::string("cannot open: ") + (error ? error->message : ""));
        gchar* name = g_path_get_basename(path.c_str());
        gchar* shown = g_filename_display_name(name);
        say_no_program(folder ? LaunchTarget::Folder : LaunchTarget::File, shown, error);
        g_free(shown);
        g_free(name);
        g_clear_error(&error);
    }
    g_object_unref(context);
    g_free(uri);
}

}  // namespace tavrel
