// The runtime's toolkit on Windows: plain Win32 windows and common controls,
// the system's WebBrowser control hosted through COM, and the registry.
//
// Every control is a child window at its exact place and size, stacked in
// the form's order (the first control of a form on top, a clone right above
// its template). A window's place and size are read back from the system
// after every change; what differs from the record (a drag, the system's
// sizing loop) goes to the runtime as a report, so the program's own
// writes, which the record holds before they are made, report nothing.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/favourites_store.h"
#include "platform/common/kept_file.h"
#include "platform/common/session_store.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/toolkit.h"
#include "platform/win32/win32_native.h"

namespace tavrel {

struct WCtl;

class Win32Toolkit : public Toolkit {
public:
    // Starts COM for this thread, registers the window classes and sets the
    // web control's document mode for this executable.
    Win32Toolkit();
    ~Win32Toolkit() override;
    Win32Toolkit(const Win32Toolkit&) = delete;
    Win32Toolkit& operator=(const Win32Toolkit&) = delete;

    // --- Toolkit ------------------------------------------------------------------
    TAVREL_TOOLKIT_METHODS
    Platform::MemoryState memory_state() override;
    void focus_control(Control& control) override;
    Control* focused_control() override;
    // The window's saved session (win32_sessions.cpp), under the user's
    // local application data; the web control keeps no history to hand out,
    // so each tab is kept by its address alone.
    std::vector<std::string> free_sessions() override;
    std::string read_session(const std::string& id) override;
    bool hold_session(const std::string& id) override;
    void write_session(const std::string& text, bool final) override;
    void remove_session(const std::string& id) override;
    // The favourites file (win32_favourites.cpp) beside the sessions.
    Platform::FavouritesFile read_favourites() override;
    bool write_favourites(const std::string& text) override;
    // The links for programs the views stopped, and the site permissions
    // file beside the favourites (win32_site_permissions.cpp). The control
    // raises no permission requests of its own: it asks in its own way.
    Platform::PermissionAsk permission_request(uint64_t id) override;
    void answer_permission(uint64_t id, bool allow) override;
    Platform::FavouritesFile read_site_permissions() override;
    bool write_site_permissions(const std::string& text) override;
    // A private instance: the core keeps no history, session, zoom or
    // permission of it. The web control keeps its own cookies and cache as
    // it always does; only the engine of the Linux program can forget them.
    bool private_browsing() override { return private_; }
    bool start_private_instance(const std::string& address) override;
    void set_search_template(const std::string& search_template) override;
    // The web control keeps its own saved passwords and spell checking.
    int32_t login_store_state() override { return 2; }

    // --- for the self-test --------------------------------------------------------
    // Replaces the arguments read from the process's command line.
    void set_command_line_arguments(std::vector<std::string> args) { args_ = std::move(args); }
    // A pixel of a canvas's kept picture, as rgb(); -1 outside it.
    int32_t canvas_pixel(ControlRef canvas, int32_t x, int32_t y);
    // Whether a control's web engine object exists yet.
    bool web_view_created(ControlRef view);
    // Keyboard messages meant for a web page go to its control first.
    bool translate_for_web(void* msg);
    // The key table for a key or X button pressed anywhere in the main window:
    // the browser's own keys before the focused control, the page-first keys
    // once the control's own accelerators left them. True: the message is used.
    bool take_main_window_key(void* msg);

    // --- for the toolkit's own source files -----------------------------------------
    Runtime& runtime() { return *runtime_; }
    WCtl* by_hwnd(void* hwnd);
    WCtl* window_of(const WCtl& c);
    // Window messages of the forms' windows and page containers.
    intptr_t window_message(WCtl& w, unsigned msg, uintptr_t wp, intptr_t lp, bool& handled);
    void timer_fired(uintptr_t id);
    void run_idle();
    // The tab strip whose header hints that tooltip shows.
    WCtl* strip_of_tooltip(void* tooltip);

private:
    void create_web_view(WCtl& c);
    void place_control(WCtl& c);
    void report_geometry(WCtl& w);
    void hold_other_windows(WCtl& modal);
    void release_held_windows(WCtl& modal);
    // %LOCALAPPDATA%\tavrel (under the temporary folder when there is no such
    // variable), made if missing; "" when the system names neither.
    std::string data_folder();
    SessionStore* sessions();
    FavouritesStore* favourites();

    Runtime* runtime_ = nullptr;
    std::map<void*, WCtl*> hwnds_;          // HWND -> live record
    std::map<uintptr_t, ControlRef> timers_;  // timer id -> timer control
    uintptr_t next_timer_ = 1;
    std::deque<std::function<void()>> idle_;
    void* utility_hwnd_ = nullptr;  // message-only window: timers and idle work

    std::vector<std::string> args_;
    std::string run_dir_, exe_name_;
    bool private_ = false;  // started with --private
    bool new_window_ = false;  // started with --new-window: no saved session is taken over
    bool com_started_ = false;
    Win32Native native_;
    std::unique_ptr<SessionStore> sessions_;  // made when first asked for
    bool sessions_tried_ = false;
    std::unique_ptr<FavouritesStore> favourites_;  // made when first asked for
    std::unique_ptr<KeptFile> site_permissions_;   // made when first asked for
    bool site_permissions_tried_ = false;
    bool favourites_tried_ = false;
};

}  // namespace tavrel
