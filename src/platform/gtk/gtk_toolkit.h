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
    void attach(Runtime& runtime) override;
    std::unique_ptr<Control> make_record() override;
    void create_window(Control& window, Control* owner, bool modal) override;
    void place_controls(Control& window, const std::vector<Control*>& in_form_order) override;
    void show_window(Control& window) override;
    void move_resize_window(Control& window, bool moved, bool sized) override;
    int32_t client_width(Control& window) override;
    int32_t client_height(Control& window) override;
    void set_window_opacity(Control& window, int32_t alpha) override;
    void refresh_display(Control& window) override;
    void create_control(Control& control) override;
    void place_clone(Control& clone, Control& templ) override;
    void apply(Control& control, Prop prop) override;
    bool read_live(Control& control, Prop prop, PropValue& out) override;
    void redraw(Control& control) override;
    void draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void set_tooltip(Control& control, const std::string& text, bool balloon, bool centred) override;
    void detach(Control& record) override;
    void release(Control& record) override;
    void strip_changed(Control& strip) override;
    Rect tab_rect(Control& strip, int32_t position) override;
    Rect tab_view_rect(Control& strip) override;
    NativeHandle native_handle(Control& record) override;
    Control* control_for_handle(NativeHandle handle) override;
    void set_timer(Control& timer, int32_t period) override;
    void post_idle(std::function<void()> fn) override;
    bool loop_step(bool block) override;
    bool events_pending() override;
    int32_t screen_width() override;
    int32_t screen_height() override;
    std::string read_registry_text(RegistryRoot root, const std::string& key_path,
                                   const std::string& fallback) override;
    void write_registry_value(RegistryRoot root, const std::string& key_path,
                              const std::string& text) override;
    std::vector<std::string> command_line_arguments() override { return args_; }
    std::string run_directory() override { return run_dir_; }
    std::string executable_name() override { return exe_name_; }
    bool web_data_writable() override { return web_data_writable_; }
    std::vector<std::string> free_sessions() override;
    std::string read_session(const std::string& id) override;
    bool hold_session(const std::string& id) override;
    void write_session(const std::string& text, bool final) override;
    void remove_session(const std::string& id) override;
    void take_download(uint64_t id) override;
    void cancel_download(uint64_t id) override;
    void retry_download(uint64_t id) override;
    void open_download(uint64_t id, bool folder) override;
    NativeOps& native() override { return native_; }
    double now_seconds() override;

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

    Runtime* rt_ = nullptr;
    std::map<NativeHandle, ControlRef> handles_;  // control handles back to controls
    NativeHandle next_handle_ = kFirstControlHandle;

    std::vector<std::string> args_;
    std::string run_dir_, exe_name_;
    std::unique_ptr<RegistryStore> store_;
    std::unique_ptr<SessionStore> sessions_;  // the window's saved session, next to the web data
    std::unique_ptr<WebEngine, void (*)(WebEngine*)> engine_;
    GtkNative native_;
    std::unique_ptr<EndSignals> end_signals_;
    bool web_data_writable_ = true;

    static constexpr NativeHandle kFirstControlHandle = (NativeHandle(1) << 40) + 1;
};

}  // namespace tavrel
