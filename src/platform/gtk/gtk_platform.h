// The browser's runtime on Linux: GTK 3 on X11 with WebKitGTK.
//
// Windows are built from their forms; every control lies in an overlay at
// its exact place and size, stacked in the form's order (the first control
// of a form on top, a clone right above its template). Property writes take
// effect at once; a window's size or place written by the program raises
// SizeChanged / PositionChanged before the write returns, and a change made
// by the user or a drag raises them when the window reports it, never twice
// for one change. Events reach the core through the event sink, one at a
// time, on the GTK thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_native.h"
#include "platform/platform.h"

typedef struct _GtkWidget GtkWidget;

namespace tavrel {

struct Ctl;
class GtkWebView;
class RegistryStore;
class WebEngine;
class EndSignals;

class GtkPlatform : public Platform {
public:
    // Starts GTK on X11. The arguments are the program's own command line;
    // none of them is read as a toolkit option. Throws std::runtime_error
    // when no X display can be opened.
    GtkPlatform(int argc, char** argv);
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    // --- Platform -----------------------------------------------------------
    void set_event_sink(EventSink sink) override;
    ControlRef event_sender() override;
    ControlRef load_window(const FormSpec& form, ControlRef parent, bool modal) override;
    bool window_exists(ControlRef window) override;
    void destroy(ControlRef ref) override;
    ControlRef clone_control(ControlRef templ) override;
    PropValue get_property(ControlRef ref, Prop prop) override;
    void set_property(ControlRef ref, Prop prop, const PropValue& value) override;
    NativeHandle native_handle(ControlRef ref) override;
    void redraw(ControlRef control) override;
    void refresh_display(ControlRef window) override;
    int32_t client_width(ControlRef window) override;
    int32_t client_height(ControlRef window) override;
    void set_window_opacity(NativeHandle window, int32_t alpha) override;
    void set_tooltip(NativeHandle control, const std::string& text, bool balloon,
                     bool centred) override;
    void draw_line(ControlRef canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
    void add_tab(ControlRef strip, const std::string& caption) override;
    void remove_tab(ControlRef strip, int32_t position) override;
    int32_t tab_count(ControlRef strip) override;
    std::string tab_caption(ControlRef strip, int32_t position) override;
    void set_tab_caption(ControlRef strip, int32_t position, const std::string& text) override;
    void set_tab_hint(ControlRef strip, int32_t position, const std::string& text) override;
    Rect tab_rect(ControlRef strip, int32_t position) override;
    Rect tab_view_rect(ControlRef strip) override;
    void navigate(ControlRef view, const std::string& address) override;
    void go_back(ControlRef view) override;
    void go_forward(ControlRef view) override;
    void go_home(ControlRef view) override;
    void reload(ControlRef view) override;
    void stop(ControlRef view) override;
    void accept_new_window(ControlRef view, uint64_t request) override;
    void take_download(uint64_t id) override;
    void cancel_download(uint64_t id) override;
    void retry_download(uint64_t id) override;
    void open_download(uint64_t id, bool folder) override;
    void set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) override;
    bool try_close(ControlRef view) override;
    void process_events() override;
    void run_message_loop() override;
    void register_exit_routine(std::function<void()> routine) override;
    void exit_program(int32_t code) override;
    void set_runtime_error_hook(std::function<void(const std::string&)> hook) override;
    void report_runtime_error(const std::string& what) override;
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
    NativeOps& native() override {
        note_change();  // a native call may change anything on screen
        return native_;
    }

    // --- for the native operations --------------------------------------------
    // The widget behind a handle from native_handle: a control's widget, or
    // for an X11 window id the GtkWindow of that window. nullptr if none.
    GtkWidget* widget_for_handle(NativeHandle handle);
    // The GtkWindow a handle lies in (a window's own handle gives itself).
    GtkWidget* toplevel_for_handle(NativeHandle handle);

    // The code given to exit_program, once it ran.
    std::optional<int32_t> exit_code() const { return exit_code_; }

    // --- for the runtime's own source files -----------------------------------
    // Raises an event of the control now, through the event sink.
    void raise(Ctl& c, EventKind kind, int32_t a = 0, int32_t b = 0, int32_t cc = 0);
    // Selects a header of the tab strip; TabSelected when it changes (or when forced).
    void select_strip_tab(Ctl& strip, int32_t position, bool force_event);
    // The window a control lies on.
    Ctl* window_of(const Ctl& c);
    // The tab strip whose header row lies under a point of a control laid
    // over it (the close and new-tab buttons), or nullptr.
    Ctl* strip_under(const Ctl& c, double x, double y);
    Ctl* find(ControlRef ref);

    // Something the program can see may have changed: an event from outside,
    // or a call of the program that does more than repeat what is already so.
    // Wakes the timers that sleep because their last tick changed nothing.
    void note_change();
    uint64_t change_count() const { return changes_; }
    // Stops the timer's source until the next change; its period stays.
    void park_timer(Ctl& c);

    // GTK signal handlers of windows (gtk_platform.cpp).
    void on_window_configure(Ctl& w);
    void on_window_mapped_or_focused(Ctl& w);
    void on_window_state(Ctl& w, bool iconified);
    void on_window_delete(Ctl& w);
    // The system asked the program to end (a signal, on the main loop).
    void request_end();
    // A key pressed anywhere in the main window: true if it is a shortcut
    // key, which then goes to the program alone.
    bool on_main_window_key(Ctl& w, int32_t key, int32_t modifiers);

private:
    void deliver(const Event& e);
    Ctl& add_record(std::unique_ptr<Ctl> c);
    void destroy_window(Ctl& w);
    void retire(Ctl& c);
    void flush_retired();
    static int flush_retired_idle(void* self);  // a GSourceFunc
    void set_window_property(Ctl& w, Prop prop, const PropValue& value);
    void set_control_property(Ctl& c, Prop prop, const PropValue& value);
    void raise_geometry_event(Ctl& w, EventKind kind, bool reported);
    void move_window(Ctl& w, int32_t left, int32_t top);
    void resize_window(Ctl& w, int32_t width, int32_t height);
    void place_control(Ctl& c);
    void create_web_view(Ctl& c);
    void set_timer(Ctl& c, int32_t period);
    GtkWebView* web_of(ControlRef view);
    std::string config_dir() const;

    std::map<uint64_t, std::unique_ptr<Ctl>> ctls_;  // key: window << 32 | control
    std::vector<std::unique_ptr<Ctl>> retired_;      // destroyed, freed when no event runs
    std::map<NativeHandle, ControlRef> handles_;      // control handles back to controls
    unsigned flush_source_ = 0;
    uint64_t changes_ = 0;
    std::vector<ControlRef> parked_timers_;

    EventSink sink_;
    std::vector<ControlRef> senders_;
    int deliver_depth_ = 0;
    int process_depth_ = 0;
    uint32_t next_window_ = 1;
    uint32_t next_clone_ = 1000;
    NativeHandle next_handle_ = kFirstControlHandle;
    ControlRef start_window_;
    bool start_window_gone_ = false;

    std::function<void()> exit_routine_;
    std::function<void(const std::string&)> error_hook_;
    std::optional<int32_t> exit_code_;

    std::vector<std::string> args_;
    std::string run_dir_, exe_name_;
    std::unique_ptr<RegistryStore> store_;
    std::unique_ptr<WebEngine, void (*)(WebEngine*)> engine_;
    std::vector<std::pair<int32_t, int32_t>> shortcut_keys_;
    GtkNative native_;
    std::unique_ptr<EndSignals> end_signals_;
    bool end_requested_ = false;
    bool web_data_writable_ = true;

    static constexpr NativeHandle kFirstControlHandle = (NativeHandle(1) << 40) + 1;
};

}  // namespace tavrel
