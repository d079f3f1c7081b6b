// One tab's web engine view behind a web view control of the runtime.
//
// The engine's view is made lazily: at the first navigate (a fresh view in
// the shared context) or at accept_new_window (a view related to the page
// that asked for it, as the engine requires). Until then the control is an
// empty container, so a tab that is about to receive a new-window request
// never starts a web process of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/toolkit.h"
#include "platform/types.h"

typedef struct _GtkWidget GtkWidget;

namespace tavrel {
class WebEngine;  // the shared engine context, one per process (web_view.cpp)
class PermissionDesk;
}  // namespace tavrel

// Lets std::unique_ptr<WebEngine> be created and destroyed where WebEngine is
// incomplete (everywhere but web_view.cpp).
template <>
struct std::default_delete<tavrel::WebEngine> {
    void operator()(tavrel::WebEngine* engine) const;
};

namespace tavrel {

// Where a view sends what it reports. The event carries only kind and
// arguments; the runtime fills in the sender.
using WebEventCallback = std::function<void(const Event&)>;

class GtkWebView : public EngineView {
public:
    GtkWebView(WebEngine& engine, WebEventCallback on_event);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    // The container the toolkit places and shows; it never changes.
    GtkWidget* widget() const;

    // The engine view of the runtime (toolkit.h).
    TAVREL_ENGINE_VIEW_METHODS
    void reload_bypassing_cache() override;
    void focus() override;
    // Asks the page whether it may close (see Platform::try_close); the
    // answer, when it comes later, is a CloseAnswered event.
    bool try_close() override;
    // Ends the page's web process (a hung page the user stops); the view
    // then shows the browser's stopped page.
    void end_page() override;
    void leave_fullscreen() override;
    // The user acted on the page by other means than the toolkit's input (a
    // test's script): the page may open one popup.
    void note_user_input();

    std::string history_state() override;
    void restore_history(const std::string& state, const std::string& address) override;
    void show_held_page(const std::string& address) override;
    void find_in_page(const std::string& text, int32_t step) override;
    void end_find() override;
    void set_zoom(int32_t percent) override;
    void print_page() override;
    void open_inspector() override;
    void show_source_of(EngineView& page) override;
    void fetch_source_of(const std::string& address) override;
    void save_page() override;
    bool sleep() override;
    bool keeps_awake() override;
    void set_muted(bool muted) override;
    Platform::PageCertificate page_certificate() override;
    void set_autoplay(int32_t policy) override;
    void fill_saved_login(const std::string& origin) override;
    void set_blocking(bool on) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Engine-wide settings and state shared by every view of the process.
struct WebEngineSettings {
    std::string data_dir;     // cookies, local storage (persistent)
    std::string cache_dir;    // the engine's cache
    std::string home_page = "https://www.bing.com/";
    std::string search_template = "https://www.bing.com/search?q=%s";
    // What the pages are asked in (Accept-Language, navigator.languages): the user's, not the windows'.
    std::vector<std::string> languages;
    // A private instance's engine: it keeps nothing of its pages on disk.
    bool ephemeral = false;
    std::string filter_store_dir;                // compiled content filters; empty: below cache_dir
    std::string filter_lists_dir;                // the user's own lists; empty: below data_dir
    std::vector<std::string> filter_addresses;   // lists fetched in the background
};

// Readies the process for the engine; call before the toolkit starts (it may
// change the environment, which is safe only while there is one thread).
void prepare_web_engine_process();

std::unique_ptr<WebEngine> make_web_engine(const WebEngineSettings& settings);
void destroy_web_engine(WebEngine* engine);  // for unique_ptr of an incomplete type
// The search page for keywords from now on ("%s" for the keyword).
void set_engine_search_template(WebEngine& engine, const std::string& search_template);
// The text one of the browser's own pages (tavrel://<name>/) shows from now on.
void set_engine_own_page(WebEngine& engine, const std::string& name, const std::string& html);
// Underlines misspelled words in every view, in the user's languages.
void set_spell_checking(WebEngine& engine, bool on);
// The questions the engine's pages wait on (web_permissions.h).
PermissionDesk& permission_desk(WebEngine& engine);
// Turns the engine's inspector (and its context menu entry) on or off for every view.
void set_engine_developer_tools(WebEngine& engine, bool on);

// Asks for the page given on the command line before any window exists, so
// that the engine's web process starts while the windows are built. The
// first view that navigates to the same address takes this view over as it
// is; the first view made for anything else drops it.
void start_first_page(WebEngine& engine, const std::string& address);

}  // namespace tavrel
