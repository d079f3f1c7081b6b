// The browser's toolkit on Linux: GTK 3 on X11 with WebKitGTK, under the
// one runtime (platform/runtime/runtime.h), which keeps every rule the
// program sees.
//
// Every control lies in an overlay at its exact place and size, stacked in
// the form's order (the first control of a form on top, a clone right above
// its template). A window reports its size and place asynchronously: what
// the program wrote is matched with the window's later report, so that only
// a change made by the user, a drag or the window manager goes back to the
// runtime as one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gtk_native.h"
#include "platform/runtime/toolkit.h"

typedef struct _GtkWidget GtkWidget;

namespace tavrel {

struct Ctl;
class RegistryStore;
class SessionStore;
class FavouritesStore;
class HistoryStore;
class WebEngine;
class EndSignals;

class GtkToolkit : public Toolkit {
public:
    // Starts GTK on X11. The arguments are the program's own command line;
    // none of them is read as a toolkit option. Throws std::runtime_error
    // when no X display can be opened.
    GtkToolkit(int argc, char** argv);
    ~GtkToolkit() override;
    GtkToolkit(const GtkToolkit&) = delete;
    GtkToolkit& operator=(const GtkToolkit&) = delete;

    // --- Toolkit ------------------------------------------------------------
    TAVREL_TOOLKIT_METHODS
    void focus_control(Control& control) override;
    Control* focused_control() override;
    bool web_data_writable() override { return web_data_writable_; }
    Platform::MemoryState memory_state() override;
    std::vector<std::string> free_sessions() override;
    std::string read_session(const std::string& id) override;
    bool hold_session(const std::string& id) override;
    void write_session(const std::string& text, bool final) override;
    void remove_session(const std::string& id) override;
    void take_download(uint64_t id) override;
    void cancel_download(uint64_t id) override;
    void retry_download(uint64_t id) override;
    void open_download(uint64_t id, bool folder) override;
    // The favourites file, the menus and the file choosers (gtk_favourites.cpp).
    Platform::FavouritesFile read_favourites() override;
    bool write_favourites(const std::string& text) override;
    void show_menu(Control& below, const std::vector<Platform::MenuItem>& items) override;
    void open_user_file(int32_t purpose, const std::string& title) override;
    void save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                        const std::string& bytes) override;
    // The history (web_history.cpp).
    void history_visit(const std::string& address, const std::string& title) override;
    void history_title(const std::string& address, const std::string& title) override;
    std::vector<HistoryEntry> history_suggest(const std::string& text, int32_t limit) override;
    std::vector<HistoryEntry> history_list(const std::string& text, int32_t limit) override;
    void history_remove(const std::string& address) override;
    void history_remove_range(int64_t from_ms, int64_t to_ms) override;
    void clear_browsing_data(int32_t what, int32_t seconds) override;

    // --- for the native operations --------------------------------------------
    // The widget behind a handle from native_handle: a control's widget, or
    // for an X11 window id the GtkWindow of that window. nullptr if none.
    GtkWidget* widget_for_handle(NativeHandle handle);
    // The GtkWindow a handle lies in (a window's own handle gives itself).
    GtkWidget* toplevel_for_handle(NativeHandle handle);

    // --- for the toolkit's own source files -----------------------------------
    Runtime& runtime() { return *rt_; }
    // The tab strip whose header row lies under a point of a control laid
    // over it (the close and new-tab buttons), or nullptr.
    Ctl* strip_under(const Ctl& c, double x, double y);
    // The window reported its place or size (a configure event, or a frame
    // the window manager published).
    void on_window_configure(Ctl& w);

private:
    std::string config_dir() const;
    void open_favourites_store(const std::string& data_dir);
    void open_history(const std::string& data_home);

    Runtime* rt_ = nullptr;
    std::map<NativeHandle, ControlRef> handles_;  // control handles back to controls
    NativeHandle next_handle_ = kFirstControlHandle;

    std::vector<std::string> args_;
    std::string run_dir_, exe_name_;
    std::unique_ptr<RegistryStore> store_;
    std::unique_ptr<SessionStore> sessions_;  // the window's saved session, next to the web data
    std::unique_ptr<FavouritesStore> favourites_;  // beside it
    std::unique_ptr<HistoryStore> history_;   // the visited pages, next to the web data
    std::unique_ptr<WebEngine, void (*)(WebEngine*)> engine_;
    GtkNative native_;
    std::unique_ptr<EndSignals> end_signals_;
    bool web_data_writable_ = true;

    static constexpr NativeHandle kFirstControlHandle = (NativeHandle(1) << 40) + 1;
};

}  // namespace tavrel
