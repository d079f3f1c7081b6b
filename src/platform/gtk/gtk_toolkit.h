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

#include "platform/gtk/gtk_instance_bus.h"
#include "platform/gtk/gtk_native.h"
#include "platform/gtk/gtk_wayland.h"
#include "platform/runtime/toolkit.h"

typedef struct _GtkWidget GtkWidget;

namespace tavrel {

struct Ctl;
class RegistryStore;
class SessionStore;
class FavouritesStore;
class HistoryStore;
class KeptFile;
class WebEngine;
class EndSignals;

class GtkToolkit : public Toolkit {
public:
    // Starts GTK on the session's display (Wayland or X11, as GTK chooses).
    // The arguments are the program's own command line; none of them is
    // read as a toolkit option. Throws std::runtime_error when no display
    // can be opened.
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
    // What pages ask to do, and the site permissions file (gtk_site_permissions.cpp).
    Platform::PermissionAsk permission_request(uint64_t id) override;
    void answer_permission(uint64_t id, bool allow) override;
    void answer_permission_query(uint64_t id, int32_t state) override;
    Platform::FavouritesFile read_site_permissions() override;
    bool write_site_permissions(const std::string& text) override;
    // The history (web_history.cpp).
    void history_visit(const std::string& address, const std::string& title) override;
    void history_title(const std::string& address, const std::string& title) override;
    std::vector<HistoryEntry> history_suggest(const std::string& text, int32_t limit) override;
    std::vector<HistoryEntry> history_list(const std::string& text, int32_t limit) override;
    void history_remove(const std::string& address) override;
    void history_remove_range(int64_t from_ms, int64_t to_ms) override;
    void clear_browsing_data(int32_t what, int32_t seconds) override;
    void set_developer_tools(bool on) override;  // web_page_keep.cpp
    // Notifications, a site's data, the window brought forward (web_site.cpp).
    void show_notification(uint64_t id, const std::string& site) override;
    void drop_notification(uint64_t id) override;
    void count_site_data(const std::string& host) override;
    void clear_site_data(const std::string& host) override;
    void bring_forward(Control& window) override;
    bool private_browsing() override { return private_; }
    bool start_private_instance(const std::string& address) override;
    void set_search_template(const std::string& search_template) override;
    bool set_own_page(const std::string& name, const std::string& html) override;
    // Saved logins (web_passwords.cpp) and spelling.
    int32_t login_store_state() override;
    Platform::LoginOffer login_offer(uint64_t id) override;
    void answer_login_offer(uint64_t id, bool save) override;
    void list_saved_logins() override;
    std::vector<Platform::SavedLogin> saved_logins() override;
    void remove_saved_login(const Platform::SavedLogin& login) override;
    void reveal_saved_password(const Platform::SavedLogin& login) override;
    void set_spell_checking(bool on) override;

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
    // A size written to a Wayland window is handed to the compositor now.
    void wayland_size_due(ControlRef ref);
    // What the compositor's panels take (Wayland; see gtk_wayland.h).
    const WaylandPanels& wayland_panels() const { return wayland_panels_; }
    // Wayland: the guard marked this window, so later starts can ask it
    // over the session bus to come back from minimised (gtk_instance_bus.h).
    void own_instance_name(NativeHandle main_window);
    // Wayland: a later start asks the marked instance to restore its window
    // if it is minimised; it does not wait for the answer.
    void ask_marked_instance_to_restore();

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
    std::unique_ptr<KeptFile> site_permissions_;  // in the config folder
    std::unique_ptr<HistoryStore> history_;   // the visited pages, next to the web data
    std::unique_ptr<WebEngine, void (*)(WebEngine*)> engine_;
    GtkNative native_;
    std::unique_ptr<EndSignals> end_signals_;
    bool web_data_writable_ = true;
    bool private_ = false;  // started with --private
    bool new_window_ = false;  // started with --new-window: no saved session is taken over
    bool wayland_ = false;  // the display is a Wayland compositor's
    WaylandPanels wayland_panels_;
    std::unique_ptr<InstanceBus> instance_bus_;
    NativeHandle marked_window_ = 0;
    std::string activation_token_;  // the launcher's, read before GTK takes it
    // A later start asked for the marked window back: whether it was restored.
    bool restore_marked_window(const std::string& activation_token);

    // Wayland: a window that follows its owner goes where the records say,
    // relative to the owner's surface; a toplevel's size asks the
    // compositor to maximise or to come back.
    void place_child_surface(Ctl& w);
    void size_wayland_toplevel(Ctl& w);
    void schedule_wayland_size(ControlRef ref);
    void report_wayland_size(Ctl& w);

    static constexpr NativeHandle kFirstControlHandle = (NativeHandle(1) << 40) + 1;
};

}  // namespace tavrel
