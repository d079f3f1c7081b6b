#include "platform/gtk/web_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/common/address_fixup.h"
#include "platform/common/gbk.h"
#include "platform/common/search_engines.h"
#include "platform/gtk/web_blocked_count.h"
#include "platform/gtk/web_content_filters.h"
#include "platform/gtk/web_cookies.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/web_ended_page.h"
#include "platform/gtk/web_history.h"
#include "platform/gtk/web_first_frame.h"
#include "platform/gtk/web_gl_warmup.h"
#include "platform/gtk/web_launch_guard.h"
#include "platform/gtk/web_guard.h"
#include "platform/gtk/web_hang.h"
#include "platform/gtk/web_links.h"
#include "platform/gtk/web_own_pages.h"
#include "platform/gtk/web_selection.h"
#include "platform/gtk/web_page_keep.h"
#include "platform/gtk/web_page_guard.h"
#include "platform/gtk/web_page_tools.h"
#include "platform/gtk/web_passwords.h"
#include "platform/gtk/web_permissions.h"
#include "platform/gtk/web_reader.h"
#include "platform/gtk/web_sandbox.h"
#include "platform/gtk/web_session.h"
#include "platform/gtk/web_sign_in.h"
#include "platform/gtk/web_sleep.h"
#include "platform/gtk/web_spelling.h"
#include "platform/gtk/web_site.h"
#include "platform/gtk/web_view_retire.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

// ---------------------------------------------------------------------------
// The engine: one web context for the whole process.

namespace {

struct PendingWindow {
    WebKitWebView* requester = nullptr;  // the page that asked; it outlives the request
    WebKitWebView* accepted = nullptr;   // the view that will show the new page
    std::shared_ptr<char> process;       // the requester's share of its web process
};

std::string dir_or_default(const std::string& dir, const char* base) {
    if (!dir.empty()) return dir;
    gchar* path = g_build_filename(base, "tavrel", nullptr);
    std::string out = path;
    g_free(path);
    return out;
}

}  // namespace

class WebEngine {
public:
    explicit WebEngine(const WebEngineSettings& s) : settings(s) {
        settings.data_dir = dir_or_default(s.data_dir, g_get_user_data_dir());
        settings.cache_dir = dir_or_default(s.cache_dir, g_get_user_cache_dir());
        // Failures show up later as data that does not persist; nothing to tell the user now.
        if (!settings.ephemeral) {
            g_mkdir_with_parents(settings.data_dir.c_str(), 0700);
            g_mkdir_with_parents(settings.cache_dir.c_str(), 0700);
        }

        set_network_memory_pressure();
        WebKitWebsiteDataManager* data = nullptr;
        if (settings.ephemeral) {
            // Cookies, storage and cache live in the network process's memory
            // and end with it: nothing of a private instance's pages reaches a disk.
            data = webkit_website_data_manager_new_ephemeral();
        } else {
            data = webkit_website_data_manager_new("base-data-directory", settings.data_dir.c_str(),
                                                   "base-cache-directory", settings.cache_dir.c_str(), nullptr);
            gchar* cookies = g_build_filename(settings.data_dir.c_str(), "cookies.sqlite", nullptr);
            webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data),
                                                         cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
            g_free(cookies);
        }
        webkit_website_data_manager_set_tls_errors_policy(data, WEBKIT_TLS_ERRORS_POLICY_FAIL);

        context = make_web_context(data);
        use_page_extension(context);
        spelling = std::make_unique<SpellDictionaries>(context);
        cookie_limits = std::make_unique<CookieLimits>(webkit_website_data_manager_get_cookie_manager(data));
        g_object_unref(data);  // the context keeps it
        apply_web_sandbox(context, settings.data_dir, settings.cache_dir);
        webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
        if (!settings.languages.empty()) {
            std::vector<const gchar*> tags;
            for (const auto& l : settings.languages) tags.push_back(l.c_str());
            tags.push_back(nullptr);
            webkit_web_context_set_preferred_languages(context, tags.data());
        }
        start_download_handling(context);
        note_context_for_clearing(context);
        note_context_for_site_data(context);
        register_error_page_scheme(context);
        register_own_pages(context, &own_pages);
        register_reader_scheme(context);
        use_test_position(context);

        // Asked for before any view exists, so the compiled filters are
        // usually in place when the first page's navigation is decided.
        ContentFilterSettings blocking;
        blocking.store_dir = s.filter_store_dir.empty() ? settings.cache_dir + "/filters" : s.filter_store_dir;
        blocking.lists_dir = s.filter_lists_dir.empty() ? settings.data_dir + "/filters" : s.filter_lists_dir;
        blocking.addresses = s.filter_addresses;
        filters = std::make_unique<ContentFilters>(blocking);
        // Compiling what changed waits until the start is over.
        filters_timer = g_timeout_add_seconds(2, [](gpointer data) -> gboolean {
            auto* self = static_cast<WebEngine*>(data);
            self->filters_timer = 0;
            self->filters->start_background();
            return G_SOURCE_REMOVE;
        }, this);

        view_settings = webkit_settings_new();
        webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
        webkit_settings_set_enable_html5_local_storage(view_settings, TRUE);
        // Pages that declare no encoding are nearly always UTF-8 today; the
        // engine's Latin-1 default turns every Chinese title into noise.
        webkit_settings_set_default_charset(view_settings, "UTF-8");
        // The inspector is there until the user's setting says otherwise.
        webkit_settings_set_enable_developer_extras(view_settings, TRUE);
    }

    ~WebEngine() {
        drop_first_page();
        if (filters_timer) g_source_remove(filters_timer);
        filters.reset();
        forget_context_for_clearing();
        stop_download_handling();
        cookie_limits.reset();
        g_object_unref(view_settings);
        g_object_unref(context);
    }

    WebEngineSettings settings;
    OwnPages own_pages;  // before the context, which serves them
    WebKitWebContext* context = nullptr;
    WebKitSettings* view_settings = nullptr;
    std::unique_ptr<CookieLimits> cookie_limits;
    std::unique_ptr<SpellDictionaries> spelling;
    std::unique_ptr<ContentFilters> filters;  // every view's content blocking
    guint filters_timer = 0;

    // The command line's page, asked for before any window or tab existed.
    // Until a tab takes it over, the view answers nothing of its own: the
    // engine's first question, whether the navigation may go ahead, waits
    // for the tab's handlers, so nothing of the page is fetched or run
    // before they are in place. Anything else it hears (the load starting
    // or failing, its web process ending) spoils it, and the tab then
    // loads the page afresh.
    struct FirstPage {
        WebKitWebView* view = nullptr;  // our own reference; no container holds it
        std::string address;            // as the tab's navigation will ask for it
        std::unique_ptr<FirstFrameGuard> first_frame;
        WebKitPolicyDecision* held = nullptr;  // our own reference
        bool spoiled = false;
    } first_page;

    void drop_first_page();

    std::map<uint64_t, PendingWindow> pending;
    PermissionDesk permission_desk;  // what the pages ask, until the browser answers
    uint64_t next_request = 1;
    int signal_depth = 0;  // > 0 while any view's signal handler runs
};

void prepare_web_engine_process() {
    // Compositing stays as the engine chooses, on software GL too: without it
    // a large page took 2.5 times as long to load, for about 80 ms less
    // start-up (docs/ARCHITECTURE.md, "Where start-up time and memory go").
    start_gl_warmup();
    guard_web_process_launches();
    prepare_sandbox_environment();
    start_sandbox_check();
}

std::unique_ptr<WebEngine> make_web_engine(const WebEngineSettings& settings) {
    return std::make_unique<WebEngine>(settings);
}

void destroy_web_engine(WebEngine* engine) { delete engine; }

void set_engine_search_template(WebEngine& engine, const std::string& search_template) {
    engine.settings.search_template = search_template;
}

void set_engine_own_page(WebEngine& engine, const std::string& name, const std::string& html) {
    engine.own_pages[name] = html;
}

PermissionDesk& permission_desk(WebEngine& engine) { return engine.permission_desk; }

namespace {

gboolean hold_first_decision(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                             gpointer data) {
    auto* early = static_cast<WebEngine::FirstPage*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || early->held) {
        early->spoiled = true;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    early->held = WEBKIT_POLICY_DECISION(g_object_ref(decision));
    return TRUE;
}

// For load-changed and web-process-terminated alike: an enum, then the data.
void spoil_first_page(WebKitWebView*, gint, gpointer data) { static_cast<WebEngine::FirstPage*>(data)->spoiled = true; }

gboolean spoil_first_page_on_failure(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    static_cast<WebEngine::FirstPage*>(data)->spoiled = true;
    return FALSE;
}

}  // namespace

void WebEngine::drop_first_page() {
    FirstPage& early = first_page;
    if (!early.view) return;
    WebKitWebView* v = std::exchange(early.view, nullptr);
    g_signal_handlers_disconnect_by_data(v, &early);
    early.first_frame.reset();
    if (WebKitPolicyDecision* held = std::exchange(early.held, nullptr)) {
        webkit_policy_decision_ignore(held);
        g_object_unref(held);
    }
    early.address.clear();
    early.spoiled = false;
    gtk_widget_destroy(GTK_WIDGET(v));
    g_object_unref(v);
}

void start_first_page(WebEngine& engine, const std::string& address) {
    WebEngine::FirstPage& early = engine.first_page;
    if (early.view || address.empty()) return;
    AddressRules rules;
    rules.search_template = engine.settings.search_template;
    std::string uri = fixup_address(address, rules);
    if (uri.empty()) return;
    auto* v = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context,
                                           "settings", engine.view_settings, nullptr));
    g_object_ref_sink(v);
    early.view = v;
    early.address = uri;
    // Made before the view can ever be drawn, as for any new view.
    early.first_frame = std::make_unique<FirstFrameGuard>(v);
    // The tab's scripts must be in place before the page's first byte.
    add_selection_script(v);
    engine.filters->attach(v);
    g_signal_connect(v, "decide-policy", G_CALLBACK(hold_first_decision), &early);
    g_signal_connect(v, "load-changed", G_CALLBACK(spoil_first_page), &early);
    g_signal_connect(v, "load-failed", G_CALLBACK(spoil_first_page_on_failure), &early);
    g_signal_connect(v, "web-process-terminated", G_CALLBACK(spoil_first_page), &early);
    webkit_web_view_load_uri(v, uri.c_str());
}

}  // namespace tavrel

void std::default_delete<tavrel::WebEngine>::operator()(tavrel::WebEngine* engine) const {
    delete engine;
}

namespace tavrel {

// ---------------------------------------------------------------------------
// One view.

namespace {

constexpr int32_t kProgressScale = 10000;
const char* const kDoneText = "完毕";
// Bytes of a link's address reported as status text: well above what the
// status strip keeps, far below what would cost time to pass around.
constexpr size_t kLinkReportBytes = 4096;

struct ViewState {
    ViewState(WebEngine& e, WebEventCallback cb) : engine(e), on_event(std::move(cb)) {
        box = gtk_overlay_new();
        g_object_ref_sink(box);
        guard = std::make_unique<PageGuard>(box, [this](Event ev) { return raise(std::move(ev)); });
        tools = std::make_unique<PageTools>([this](Event ev) { return raise(std::move(ev)); });
        sign_in = std::make_unique<SignInCard>(box);
        permissions = std::make_unique<PagePermissions>(e.permission_desk,
                                                        [this](Event ev) { return raise_in_signal(std::move(ev)); });
        // A page's print() goes through the guard; the dialog is the tools'.
        guard->set_print_dialog([this] { return tools->open_print(); });
        tools->on_print_closed([this](bool printed) { guard->print_closed(printed); });
        passwords = std::make_unique<PagePasswords>([this](Event ev) { return raise_in_signal(std::move(ev)); });
    }
    ~ViewState();

    WebEngine& engine;
    WebEventCallback on_event;
    GtkWidget* box = nullptr;               // a GtkOverlay: the view, and the page guard's cards
    WebKitWebView* view = nullptr;          // our own reference
    WebKitBackForwardList* history = nullptr;
    std::unique_ptr<LoadGuard> load_guard;  // resubmit question, error pages, links for the desktop
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<PageGuard> guard;  // the page's dialogs, popups and asked closes
    std::unique_ptr<PageTools> tools;  // find in page, zoom, print
    std::unique_ptr<SignInCard> sign_in;  // a site's request for a user name and password
    std::unique_ptr<PagePermissions> permissions;  // what the page asks to do, and links for programs
    std::unique_ptr<PagePasswords> passwords;      // its login forms and the keyring
    std::unique_ptr<HangWatch> hang_watch;
    std::unique_ptr<SelectionWatch> selection;  // for the context menu's search
    std::unique_ptr<PageReader> reader;         // is the page an article, and its reader page
    std::unique_ptr<SiteWatch> site;  // the connection's report, site policies, notifications
    int32_t autoplay = Autoplay::WithoutSound;  // the next page's, as the core gave it
    // Laid over the view while its web process is gone.
    std::unique_ptr<EndedPage> ended_page;
    // The user's own navigation is under way: a web process the page guard
    // ends for it is followed by that load, not by the stopped page.
    bool user_navigating = false;
    std::unique_ptr<FirstFrameGuard> first_frame;  // no engine drawing before the first page

    int32_t last_forward = -1, last_back = -1;  // last reported; -1 before the first report
    bool in_load = false;
    std::string pending_address;   // target of the main-frame navigation about to start
    std::string status_link;       // the link last reported as status text
    std::string last_title;        // the title last reported
    // The tab's page is silenced: kept here, since a sleeping tab's next view is a new one.
    bool muted = false;
    // The committed page's own title, which the engine forgets when the
    // page's process ends: the tab keeps it over the ended page.
    std::string page_title;
    std::string committed_address; // the page last committed; the engine forgets it in a crash
    RetireState transition;        // what the engine is in the middle of, for the view's retirement
    // Inside the view's enter-fullscreen: a leave asked for meanwhile refuses the entry.
    bool entering_fullscreen = false;
    bool fullscreen_refused = false;
    // Held by every view of one web process: a view made for a page's new
    // window shares its opener's process, any other view has its own.
    std::shared_ptr<char> process;

    void ensure_view();
    // Takes over the view start_first_page made, when it asked for uri and
    // nothing has spoiled it.
    bool take_first_page(const std::string& uri);
    void adopt(WebKitWebView* v, bool show_now);
    // The engine's view goes (and with the last page of its process, that
    // process); the container stays, empty, for a view made later.
    void drop_view();
    // Raises one event; false when the callback destroyed this view, in which
    // case the caller must return without touching anything of it.
    bool raise(Event ev);
    // As raise, from inside one of the engine's signals of the view.
    bool raise_in_signal(Event ev);
    bool raise_end_of_load();
    void load(const std::string& uri);
    void user_navigates();
    void reload();
    bool ended_page_shown() const { return ended_page && ended_page->shown(); }
    std::string title() const;
    std::string address() const;
};

// Counts running signal handlers, so a view destroyed from inside one is
// released only after the engine has finished with the emission.
struct SignalScope {
    explicit SignalScope(WebEngine& e) : engine(e) { ++engine.signal_depth; }
    ~SignalScope() { --engine.signal_depth; }
    WebEngine& engine;
};

Event make_event(EventKind kind, int32_t a = 0, int32_t b = 0, std::string text = {}) {
    Event ev;
    ev.kind = kind;
    ev.a = a;
    ev.b = b;
    ev.text = std::move(text);
    return ev;
}

std::string uri_of(WebKitWebView* v) {
    const gchar* uri = v ? webkit_web_view_get_uri(v) : nullptr;
    return uri ? uri : "";
}

void on_load_changed(WebKitWebView* v, WebKitLoadEvent load_event, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    switch (load_event) {
    case WEBKIT_LOAD_STARTED: {
        self->in_load = true;
        if (self->ended_page_shown()) {
            self->ended_page->hide();
            // The engine may keep the title it had before the process ended:
            // the tab is named after the page again without waiting for it.
            if (self->title() != self->last_title) {
                self->last_title = self->title();
                if (!self->raise(make_event(EventKind::TitleChange, 0, 0, self->last_title))) return;
            }
        }
        std::string address = self->pending_address.empty() ? uri_of(v) : self->pending_address;
        self->pending_address.clear();
        if (!self->raise(make_event(EventKind::BeforeNavigate, 0, 0, address))) return;
        self->raise(make_event(EventKind::DownloadBegin));
        break;
    }
    case WEBKIT_LOAD_COMMITTED:
        self->guard->page_committed();
        self->committed_address = self->reader ? self->reader->committed(uri_of(v)) : uri_of(v);
        self->page_title.clear();
        if (!self->raise(make_event(EventKind::NavigateComplete,
                                    self->load_guard && self->load_guard->own_page_committed() ? 1 : 0, 0,
                                    self->committed_address)))
            return;
        if (self->site) self->site->page_committed();
        if (!self->raise(make_event(EventKind::SecurityChange, self->reader ? self->reader->connection(page_connection(v))
                                                                            : page_connection(v))))
            return;
        if (self->reader) self->reader->report_commit();
        break;
    case WEBKIT_LOAD_FINISHED:
        // Decisions taken for the page's frames during the load are not the
        // start of the next one.
        self->pending_address.clear();
        if (self->engine.cookie_limits) self->engine.cookie_limits->check_soon();
        // A failed load, stopped ones included, ends here too, right after load-failed.
        if (!self->raise_end_of_load()) return;
        if (self->reader) self->reader->load_finished(self->load_guard && self->load_guard->own_page_committed());
        break;
    default:
        break;
    }
}

gboolean on_decide_policy(WebKitWebView* v, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        // A middle or Ctrl+click leaves this page where it is: the link
        // opens in a tab of its own, as the browser's own request.
        NewTabLink link;
        if (link_wants_new_tab(action, webkit_web_view_get_uri(v), link)) {
            SignalScope scope(self->engine);
            webkit_policy_decision_ignore(decision);
            self->raise(make_event(EventKind::OpenLinkInNewTab, link.show ? 1 : 0, 0, link.address));
            return TRUE;
        }
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        if (WebKitURIRequest* req = action ? webkit_navigation_action_get_request(action) : nullptr) {
            const gchar* uri = webkit_uri_request_get_uri(req);
            self->pending_address = uri ? uri : "";
        }
    }
    return FALSE;  // the engine's own decision stands
}

void on_progress(WebKitWebView* v, GParamSpec*, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    double p = webkit_web_view_get_estimated_load_progress(v);
    if (!std::isfinite(p)) return;
    p = std::clamp(p, 0.0, 1.0);
    self->raise(make_event(EventKind::ProgressChange, static_cast<int32_t>(std::lround(p * kProgressScale)),
                           kProgressScale));
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    int32_t blocked = 0;
    if (!read_blocked_requests(message, &blocked)) return FALSE;
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    self->raise(make_event(EventKind::RequestsBlocked, blocked));
    return TRUE;
}

void on_title(WebKitWebView* v, GParamSpec*, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    if (const gchar* t = webkit_web_view_get_title(v); t && *t && !self->ended_page_shown()) self->page_title = t;
    self->last_title = self->title();
    self->raise(make_event(EventKind::TitleChange, 0, 0, self->last_title));
}

void on_playing_audio(WebKitWebView* v, GParamSpec*, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    const bool playing = webkit_web_view_is_playing_audio(v);
    if (Runtime::tracing())
        std::fprintf(stderr, "tavrel: view playing %d muted %d\n", playing ? 1 : 0,
                     webkit_web_view_get_is_muted(v) ? 1 : 0);
    self->raise(make_event(EventKind::AudioStateChange, playing ? 1 : 0));
}

void on_mouse_target(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    std::string link;
    if (hit && webkit_hit_test_result_context_is_link(hit))
        if (const gchar* uri = webkit_hit_test_result_get_link_uri(hit)) {
            // A page may make an address megabytes long; the status strip
            // shows a few hundred bytes of it. Cut at a character's start.
            size_t n = std::strlen(uri);
            if (n > kLinkReportBytes) {
                n = kLinkReportBytes;
                while (n > 0 && (static_cast<unsigned char>(uri[n]) & 0xc0) == 0x80) --n;
            }
            link.assign(uri, n);
        }
    // Only changes are worth a status text: the target changes on every
    // element boundary, and most of those are not links.
    if (link == self->status_link) return;
    self->status_link = link;
    self->raise(make_event(EventKind::StatusTextChange, 0, 0, link));
}

void on_history_changed(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    const int32_t forward = webkit_web_view_can_go_forward(self->view) ? 1 : 0;
    const int32_t back = webkit_web_view_can_go_back(self->view) ? 1 : 0;
    if (forward != self->last_forward) {
        self->last_forward = forward;
        if (!self->raise(make_event(EventKind::CommandStateChange, 1, forward))) return;
    }
    if (back != self->last_back) {
        self->last_back = back;
        self->raise(make_event(EventKind::CommandStateChange, 2, back));
    }
}

GtkWidget* on_create(WebKitWebView* requester, WebKitNavigationAction*, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    WebEngine& engine = self->engine;  // outlives every view; self may not outlive the event
    SignalScope scope(engine);
    // Blocked here, the page's window.open returns null.
    if (!self->guard->allow_popup()) return nullptr;
    const uint64_t id = engine.next_request++;
    engine.pending[id] = PendingWindow{requester, nullptr, self->process};

    Event ev = make_event(EventKind::NewWindowRequested);
    ev.request = id;
    self->raise(ev);  // the new tab accepts the request from inside this call

    auto it = engine.pending.find(id);
    WebKitWebView* accepted = it != engine.pending.end() ? it->second.accepted : nullptr;
    engine.pending.erase(id);
    // No view took it: returning none cancels the request.
    return accepted ? GTK_WIDGET(accepted) : nullptr;
}

void on_ready_to_show(WebKitWebView* v, gpointer) { gtk_widget_show(GTK_WIDGET(v)); }

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    // Whatever ended it, the page no longer waits for an answer; a close
    // that waited for it goes ahead (and may take this view with it).
    std::shared_ptr<bool> still_here = self->alive;
    self->guard->page_gone();
    if (!*still_here) return;
    if (self->hang_watch) self->hang_watch->process_gone();
    if (!*still_here) return;
    // Ended for the user's own navigation, which loads next.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && self->user_navigating) return;
    // A load cut short by the process's end never reports its end; close it
    // for the toolbar's sake.
    if (self->in_load && !self->raise_end_of_load()) return;
    // The engine forgets the address of a page whose process ended mid-load.
    if (const std::string uri = uri_of(self->view); !uri.empty()) self->committed_address = uri;
    if (self->committed_address.empty()) return;
    // Ended by the program (the user stopped a hung page, or a page sharing
    // the process was stopped or closed) or by the system.
    const auto why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? EndedPage::Cause::OverMemory
                     : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? EndedPage::Cause::Stopped
                                                                      : EndedPage::Cause::Crashed;
    // Laid over the view, not loaded into it: a load would be a new history
    // item and cut off the tab's forward history.
    self->ended_page->show(why, self->committed_address);
    if (self->title() != self->last_title) {
        self->last_title = self->title();
        if (!self->raise(make_event(EventKind::TitleChange, 0, 0, self->last_title))) return;
    }
    // The caption stays the page's: the status strip says what became of it.
    self->raise(make_event(EventKind::StatusTextChange, 0, 0, kEndedPageTitle));
}

// In a world of the browser's own, which the page's script cannot reach.
const char* const kLeaveFullscreenScript = "if (document.fullscreenElement) await document.exitFullscreen();";
const char* const kFullscreenWorld = "tavrel-fullscreen";

// The window the engine made fullscreen for the view, watched so that a
// window gone meanwhile reads as none.
void set_fullscreened(RetireState& state, GtkWindow* window) {
    if (state.fullscreened)
        g_object_remove_weak_pointer(G_OBJECT(state.fullscreened), reinterpret_cast<gpointer*>(&state.fullscreened));
    state.fullscreened = window;
    if (window) g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&state.fullscreened));
}

gboolean on_enter_fullscreen(WebKitWebView* v, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    // The browser decides from what the user last did to the page.
    Event ev = make_event(EventKind::PageFullscreen, 1);
    self->guard->fullscreen_input(ev.b, ev.c);
    self->entering_fullscreen = true;
    self->fullscreen_refused = false;
    // The browser puts its window over the whole screen with the page alone
    // in it, or refuses by asking the page out from inside this signal.
    std::shared_ptr<bool> still_here = self->alive;
    self->raise(std::move(ev));
    if (!*still_here) return TRUE;
    self->entering_fullscreen = false;
    // Refused or not, the engine has put the page's document in fullscreen.
    self->transition.fullscreen = true;
    if (self->fullscreen_refused) {
        // Handled here, so the engine leaves the window alone; the page,
        // told it is in fullscreen all the same, is taken out again.
        webkit_web_view_call_async_javascript_function(v, kLeaveFullscreenScript, -1, nullptr, kFullscreenWorld,
                                                       nullptr, nullptr, nullptr, nullptr);
        return TRUE;
    }
    // The engine's own handling, which runs next, makes this window fullscreen.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
    set_fullscreened(self->transition, gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr);
    return FALSE;
}

gboolean on_leave_fullscreen(WebKitWebView*, gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    SignalScope scope(self->engine);
    // The engine goes on leaving after this signal: the view stays marked.
    set_fullscreened(self->transition, nullptr);
    self->raise(make_event(EventKind::PageFullscreen, 0));
    return FALSE;
}

// A longer selection is searched for by its start: a search page's address
// has room for about this much.
constexpr int32_t kMaxSearchBytes = 1024;

gboolean on_context_menu(WebKitWebView* v, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
                         gpointer data) {
    auto* self = static_cast<ViewState*>(data);
    std::weak_ptr<bool> alive = self->alive;
    // Selected text can be looked up with the user's engine.
    SearchEntry search;
    if (self->selection && !self->selection->text().empty() && hit && webkit_hit_test_result_context_is_selection(hit)) {
        const std::string& tpl = self->engine.settings.search_template;
        const SearchEngine* known = search_engine_of(tpl);
        AddressRules rules;
        rules.search_template = tpl;
        search.label = search_menu_label(known ? known->name : "自定义搜索引擎", self->selection->text());
        search.address = search_address(gbk_left(self->selection->text(), kMaxSearchBytes), rules);
    }
    add_view_source_entry(menu, hit, [self, alive] {
        if (auto here = alive.lock(); !here || !*here) return;
        self->raise(make_event(EventKind::ViewSourceAsked, 0, 0, ""));
    });
    rework_context_menu(menu, hit, webkit_web_view_get_uri(v), search, [self, alive](const std::string& address) {
        // Chosen after the menu closed: the tab may have gone meanwhile.
        if (auto here = alive.lock(); !here || !*here) return;
        self->raise(make_event(EventKind::OpenLinkInNewTab, 0, 0, address));
    });
    return FALSE;  // the engine shows it
}

}  // namespace

bool ViewState::raise(Event ev) {
    // Copies first: the callback may destroy this object, std::function included.
    std::shared_ptr<bool> still_here = alive;
    WebEventCallback cb = on_event;
    if (cb) cb(ev);
    return *still_here;
}

bool ViewState::raise_in_signal(Event ev) {
    SignalScope scope(engine);
    return raise(std::move(ev));
}

bool ViewState::raise_end_of_load() {
    in_load = false;
    if (!raise(make_event(EventKind::ProgressChange, -1, kProgressScale))) return false;
    if (!raise(make_event(EventKind::DownloadComplete))) return false;
    return raise(make_event(EventKind::StatusTextChange, 0, 0, kDoneText));
}

void ViewState::adopt(WebKitWebView* v, bool show_now) {
    view = v;
    g_object_ref_sink(view);
    gtk_container_add(GTK_CONTAINER(box), GTK_WIDGET(view));
    if (show_now) gtk_widget_show(GTK_WIDGET(view));
    engine.filters->attach(view);

    // First, so that what they take over never reaches the handlers below:
    // links for programs, then the load guard's questions and error pages.
    permissions->attach(view);
    permissions->on_link_refused([this](const std::string& uri) {
        if (load_guard) load_guard->link_refused(uri);
    });
    load_guard = std::make_unique<LoadGuard>(engine.context, view, [this] {
        SignalScope scope(engine);
        raise_end_of_load();
    });
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "notify::estimated-load-progress", G_CALLBACK(on_progress), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), this);
    g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(on_playing_audio), this);
    if (muted) webkit_web_view_set_is_muted(view, TRUE);
    g_signal_connect(view, "mouse-target-changed", G_CALLBACK(on_mouse_target), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(on_ready_to_show), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(on_enter_fullscreen), this);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(on_leave_fullscreen), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), this);
    history = webkit_web_view_get_back_forward_list(view);
    g_signal_connect(history, "changed", G_CALLBACK(on_history_changed), this);
    watch_view_for_downloads(view);
    watch_page_typing(view);
    engine.spelling->watch(view);
    guard->attach(view);
    sign_in->attach(view);
    tools->attach(view);
    passwords->attach(view);
    ended_page = std::make_unique<EndedPage>(box, GTK_WIDGET(view), [this] {
        SignalScope scope(engine);
        reload();
    });
    hang_watch = std::make_unique<HangWatch>(view, [this](bool hung) {
        SignalScope scope(engine);
        raise(make_event(EventKind::PageUnresponsive, hung ? 1 : 0));
    });
    // Last: its decide-policy handler answers a navigation every other one let go ahead.
    site = std::make_unique<SiteWatch>(view, [this](Event ev) {
        SignalScope scope(engine);
        return raise(std::move(ev));
    });
    site->set_autoplay(autoplay);
    selection = std::make_unique<SelectionWatch>(view);
    reader = std::make_unique<PageReader>(view, [this](Event ev) {
        SignalScope scope(engine);
        return raise(std::move(ev));
    });
}

void ViewState::ensure_view() {
    if (view) return;
    // The early page was for another first view than this one; its web
    // process is not left waiting for a tab that will never come.
    engine.drop_first_page();
    auto* v = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", engine.context,
                                           "settings", engine.view_settings, nullptr));
    process = std::make_shared<char>();
    first_frame = std::make_unique<FirstFrameGuard>(v);
    adopt(v, true);
}

bool ViewState::take_first_page(const std::string& uri) {
    WebEngine::FirstPage& early = engine.first_page;
    if (view || !early.view || early.address != uri || early.spoiled) return false;
    WebKitWebView* v = std::exchange(early.view, nullptr);
    g_signal_handlers_disconnect_by_data(v, &early);
    WebKitPolicyDecision* held = std::exchange(early.held, nullptr);
    early.address.clear();
    process = std::make_shared<char>();
    first_frame = std::move(early.first_frame);
    adopt(v, true);
    g_object_unref(v);  // adopt holds its own
    user_navigates();
    load_guard->user_asks(uri);
    // Only the progress the engine reported inside load_uri went unheard;
    // the question it asked since is asked again, of every handler now on
    // the view, in their order, as the engine itself would have asked it.
    std::shared_ptr<bool> still_here = alive;
    on_progress(view, nullptr, this);
    if (held) {
        if (*still_here && view == v) {
            SignalScope scope(engine);
            gboolean handled = FALSE;
            g_signal_emit_by_name(v, "decide-policy", held, WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION, &handled);
        } else {
            webkit_policy_decision_ignore(held);
        }
        g_object_unref(held);
    }
    return true;
}

void ViewState::load(const std::string& uri) {
    permissions->user_load_follows();
    if (take_first_page(uri)) return;
    ensure_view();
    user_navigates();
    if (load_guard) load_guard->user_asks(uri);
    webkit_web_view_load_uri(view, uri.c_str());
}

void ViewState::user_navigates() {
    user_navigating = true;
    guard->user_navigates();
    user_navigating = false;
}

void ViewState::reload() {
    ensure_view();
    user_navigates();
    webkit_web_view_reload(view);
}

// While the ended page shows, the tab reads as that page under the address
// it covers: the engine forgets both when a process ends mid-load.
std::string ViewState::address() const {
    if (ended_page_shown()) return committed_address;
    return reader ? reader->address(uri_of(view)) : uri_of(view);
}

std::string ViewState::title() const {
    // The tab keeps its page's caption over the ended page, so the user
    // still knows which page it was; only a page without one reads as stopped.
    if (ended_page_shown()) return page_title.empty() ? kEndedPageTitle : page_title;
    const gchar* t = view ? webkit_web_view_get_title(view) : nullptr;
    return t ? t : "";
}

ViewState::~ViewState() {
    *alive = false;
    drop_view();
    guard.reset();
    tools.reset();
    sign_in.reset();
    permissions.reset();
    passwords.reset();
    gtk_widget_destroy(box);
    g_object_unref(box);
}

// The view goes, the tab's place stays: what watches the view goes with it
// and comes back with the next view (adopt).
void ViewState::drop_view() {
    first_frame.reset();
    hang_watch.reset();
    selection.reset();
    reader.reset();
    site.reset();
    ended_page.reset();
    load_guard.reset();
    if (guard) guard->detach();
    if (sign_in) sign_in->detach();
    if (tools) tools->detach();
    if (permissions) permissions->detach();
    if (passwords) passwords->detach();
    if (view) {
        g_signal_handlers_disconnect_by_data(view, this);
        if (history) g_signal_handlers_disconnect_by_data(history, this);
        for (auto& [id, req] : engine.pending)
            if (req.accepted == view) req.accepted = nullptr;
        // Its inspector, in a window of its own or not, goes with the tab.
        close_web_inspector(view);
        if (gtk_widget_get_parent(GTK_WIDGET(view)) == box)
            gtk_container_remove(GTK_CONTAINER(box), GTK_WIDGET(view));
        // Destroying the view closes its page, and with the last page its web
        // process; a view destroyed from inside a handler is released only
        // after the engine has finished with the emission.
        RetireState state = transition;
        state.inside_signal = engine.signal_depth > 0;
        state.last_of_process = process && process.use_count() == 1;
        set_fullscreened(transition, nullptr);
        retire_engine_view(view, state);
    }
    view = nullptr;
    history = nullptr;
    process.reset();
    transition = RetireState{};
    last_forward = last_back = -1;
    in_load = false;
    pending_address.clear();
    status_link.clear();
    last_title.clear();
    page_title.clear();
    committed_address.clear();
}

// ---------------------------------------------------------------------------

struct GtkWebView::Impl : ViewState {
    using ViewState::ViewState;
};

GtkWebView::GtkWebView(WebEngine& engine, WebEventCallback on_event)
    : impl_(std::make_unique<Impl>(engine, std::move(on_event))) {}

GtkWebView::~GtkWebView() = default;

GtkWidget* GtkWebView::widget() const { return impl_->box; }

void GtkWebView::navigate(const std::string& address) {
    AddressRules rules;
    rules.search_template = impl_->engine.settings.search_template;
    impl_->load(fixup_address(address, rules));
}

void GtkWebView::go_home() { navigate(impl_->engine.settings.home_page); }

void GtkWebView::go_back() {
    if (impl_->load_guard && impl_->load_guard->ask_before_history_step(-1)) return;
    impl_->user_navigates();
    if (impl_->view) webkit_web_view_go_back(impl_->view);
}

void GtkWebView::go_forward() {
    if (impl_->load_guard && impl_->load_guard->ask_before_history_step(1)) return;
    impl_->user_navigates();
    if (impl_->view) webkit_web_view_go_forward(impl_->view);
}

void GtkWebView::reload() { impl_->reload(); }

void GtkWebView::reload_bypassing_cache() {
    impl_->ensure_view();
    impl_->guard->user_navigates();
    webkit_web_view_reload_bypass_cache(impl_->view);
}

void GtkWebView::focus() {
    if (impl_->view) gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
}

void GtkWebView::stop() {
    if (!impl_->view) return;
    if (impl_->load_guard) impl_->load_guard->user_stops();
    webkit_web_view_stop_loading(impl_->view);
}

void GtkWebView::accept_new_window(uint64_t request) {
    auto it = impl_->engine.pending.find(request);
    // Already served, or no longer pending: the engine has moved on.
    if (it == impl_->engine.pending.end() || it->second.accepted || impl_->view) return;
    // Related as the engine requires, but with page scripts of its own: the
    // login side's messages must name the one view they came from.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    auto* v = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", it->second.requester,
                                           "settings", webkit_web_view_get_settings(it->second.requester),
                                           "user-content-manager", content, nullptr));
    g_object_unref(content);
    impl_->process = it->second.process;
    impl_->adopt(v, false);  // shown at ready-to-show, once the engine has it set up
    it->second.accepted = v;
}

bool GtkWebView::try_close() { return impl_->guard->try_close(); }

void GtkWebView::end_page() {
    // The stopped page follows through web-process-terminated.
    if (impl_->view) webkit_web_view_terminate_web_process(impl_->view);
}

void GtkWebView::fill_saved_login(const std::string& origin) {
    if (impl_->view) impl_->passwords->fill(origin);
}

void set_spell_checking(WebEngine& engine, bool on) {
    // English, and the language of the user's locale where the system has
    // a dictionary for it; the engine passes over a language it has none for.
    std::vector<std::string> languages = {"en_US"};
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        const std::string n = *name;
        if (n == "C" || n == "POSIX" || n.find_first_of(".@") != std::string::npos || n.size() < 2) continue;
        if (std::find(languages.begin(), languages.end(), n) == languages.end()) languages.push_back(n);
        break;
    }
    engine.spelling->set(on, std::move(languages));
}

void GtkWebView::leave_fullscreen() {
    if (impl_->entering_fullscreen) {
        impl_->fullscreen_refused = true;
        return;
    }
    if (!impl_->view || !impl_->transition.fullscreened) return;
    webkit_web_view_call_async_javascript_function(impl_->view, kLeaveFullscreenScript, -1, nullptr,
                                                   kFullscreenWorld, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebView::note_user_input() { impl_->guard->note_user_input(); }

std::string GtkWebView::location_address() { return impl_->address(); }

std::string GtkWebView::location_title() { return impl_->title(); }

std::string GtkWebView::history_state() { return impl_->view ? engine_history_bytes(impl_->view) : std::string(); }

void GtkWebView::restore_history(const std::string& state, const std::string& address) {
    impl_->ensure_view();
    impl_->guard->user_navigates();
    if (!restore_engine_history(impl_->view, state, address)) navigate(address);
}

void GtkWebView::find_in_page(const std::string& text, int32_t step) { impl_->tools->find(text, step); }

void GtkWebView::end_find() { impl_->tools->end_find(); }

void GtkWebView::set_zoom(int32_t percent) { impl_->tools->set_zoom(percent); }

void GtkWebView::print_page() { impl_->tools->print(); }

void GtkWebView::open_inspector() {
    if (impl_->view) show_web_inspector(impl_->view);
}

void GtkWebView::show_source_of(EngineView& page) {
    auto* other = dynamic_cast<GtkWebView*>(&page);
    if (!other) return;
    impl_->ensure_view();
    load_page_source(impl_->view, other->impl_->view);
}

void GtkWebView::fetch_source_of(const std::string& address) {
    impl_->ensure_view();
    fetch_page_source(impl_->view, address);
}

void GtkWebView::show_reader() {
    if (impl_->reader) impl_->reader->show();
}

void GtkWebView::leave_reader() {
    if (!impl_->reader || !impl_->reader->on_show()) return;
    // The page as it was, from the engine's back-forward cache where it kept it.
    if (impl_->view && webkit_web_view_can_go_back(impl_->view)) go_back();
    else impl_->load(impl_->address());
}

void GtkWebView::save_page() {
    if (!impl_->view) return;
    std::weak_ptr<bool> alive = impl_->alive;
    ViewState* self = impl_.get();
    save_web_page(impl_->view, [self, alive](bool written, const std::string& name) {
        if (auto here = alive.lock(); !here || !*here) return;
        self->raise(make_event(EventKind::PageSaved, written ? 1 : 0, 0, name));
    });
}

void set_engine_developer_tools(WebEngine& engine, bool on) {
    webkit_settings_set_enable_developer_extras(engine.view_settings, on ? TRUE : FALSE);
}
bool GtkWebView::sleep() {
    impl_->drop_view();
    return true;
}

bool GtkWebView::keeps_awake() { return page_keeps_awake(impl_->view); }

void GtkWebView::set_muted(bool muted) {
    impl_->muted = muted;
    if (!impl_->view) return;  // the next view takes it
    webkit_web_view_set_is_muted(impl_->view, muted);
    // Read back from the engine, so a test sees what the page's sound does.
    if (Runtime::tracing())
        std::fprintf(stderr, "tavrel: view muted %d\n", webkit_web_view_get_is_muted(impl_->view) ? 1 : 0);
}

Platform::PageCertificate GtkWebView::page_certificate() {
    return impl_->view ? tavrel::page_certificate(impl_->view) : Platform::PageCertificate{};
}

void GtkWebView::set_blocking(bool on) {
    if (impl_->view) impl_->engine.filters->set_blocking(impl_->view, on);
}

void GtkWebView::set_autoplay(int32_t policy) {
    impl_->autoplay = policy;
    if (impl_->site) impl_->site->set_autoplay(policy);
}

void GtkWebView::show_held_page(const std::string& address) {
    impl_->ensure_view();
    if (impl_->load_guard) impl_->load_guard->expect_own_page(address);
    load_held_page(impl_->view, address);
}

}  // namespace tavrel
