// The browser's runtime on Windows: plain Win32 windows and common controls,
// the system's WebBrowser control hosted through COM, and the registry.
//
// Windows are built from their forms; every control is a child window at
// its exact place and size, stacked in the form's order (the first control
// of a form on top, a clone right above its template). Property writes take
// effect at once; a window's size or place written by the program raises
// SizeChanged / PositionChanged before the write returns, and a change made
// by the user or the system's sizing loop raises them when the window
// reports it, never twice for one change. Events reach the core through the
// event sink, one at a time, on the thread that made the platform.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/win32_native.h"

namespace tavrel {

struct WCtl;

class Win32Platform : public Platform {
public:
    // Starts COM for this thread, registers the window classes and sets the
    // web control's document mode for this executable.
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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
    NativeOps& native() override { return native_; }

    // The code given to exit_program, once it ran.
    std::optional<int32_t> exit_code() const { return exit_code_; }

    // --- for the self-test --------------------------------------------------
    // Replaces the arguments read from the process's command line.
    void set_command_line_arguments(std::vector<std::string> args) { args_ = std::move(args); }
    // Sees every event just before the sink does.
    void set_event_observer(EventSink observer) { observer_ = std::move(observer); }
    // A pixel of a canvas's kept picture, as rgb(); -1 outside it.
    int32_t canvas_pixel(ControlRef canvas, int32_t x, int32_t y);
    // Whether a control's web engine object exists yet.
    bool web_view_created(ControlRef view);

    // --- for the runtime's own source files -----------------------------------
    void raise(WCtl& c, EventKind kind, int32_t a = 0, int32_t b = 0, int32_t cc = 0);
    void deliver(const Event& e);
    WCtl* find(ControlRef ref);
    WCtl* by_hwnd(void* hwnd);
    WCtl* window_of(const WCtl& c);
    void select_strip_tab(WCtl& strip, int32_t position, bool force_event);
    // Window messages of the forms' windows and page containers.
    intptr_t window_message(WCtl& w, unsigned msg, uintptr_t wp, intptr_t lp, bool& handled);
    // Keyboard messages meant for a web page go to its control first.
    bool translate_for_web(void* msg);
    void timer_fired(uintptr_t id);
    // The tab strip whose header hints that tooltip shows.
    WCtl* strip_of_tooltip(void* tooltip);
    void flush_retired();

private:
    WCtl& add_record(std::unique_ptr<WCtl> c);
    void build_control(WCtl& c, void* parent_hwnd);
    void create_web_view(WCtl& c);
    void destroy_window(WCtl& w);
    void retire(WCtl& c);
    void schedule_flush();
    void set_window_property(WCtl& w, Prop prop, const PropValue& value);
    void set_control_property(WCtl& c, Prop prop, const PropValue& value);
    void move_size_window(WCtl& w, int32_t left, int32_t top, int32_t width, int32_t height);
    void place_control(WCtl& c);
    void set_timer(WCtl& c, int32_t period);
    void window_geometry_changed(WCtl& w);
    class Win32WebView* web_of(ControlRef view);

    std::map<uint64_t, std::unique_ptr<WCtl>> ctls_;  // key: window << 32 | control
    std::map<void*, WCtl*> hwnds_;                     // HWND -> live record
    std::map<uintptr_t, ControlRef> timers_;           // timer id -> timer control
    std::vector<std::unique_ptr<WCtl>> retired_;

    EventSink sink_, observer_;
    std::vector<ControlRef> senders_;
    int deliver_depth_ = 0;
    int process_depth_ = 0;
    uint32_t next_window_ = 1;
    uint32_t next_clone_ = 1000;
    uintptr_t next_timer_ = 1;
    ControlRef start_window_;
    bool start_window_gone_ = false;
    void* utility_hwnd_ = nullptr;  // message-only window: timers and deferred work
    bool flush_posted_ = false;

    std::function<void()> exit_routine_;
    std::function<void(const std::string&)> error_hook_;
    std::optional<int32_t> exit_code_;

    std::vector<std::string> args_;
    std::string run_dir_, exe_name_;
    bool com_started_ = false;
    Win32Native native_;
};

}  // namespace tavrel
