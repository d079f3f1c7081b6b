// What a backend must do for the runtime: make and change the toolkit's
// widgets, run its loop, host the engine, and offer the system's services.
//
// The runtime (runtime.h) owns every rule the program can see: the records
// and what a property reads back, forms built into windows, clones, the
// no-change check, event delivery and its sender stack, deferred freeing,
// the tab strip's model, timers that sleep while nothing changes, and the
// exit and error hooks. A toolkit owns only its widgets. Every call below
// is made with the record already holding the new state; the toolkit makes
// the screen agree and raises nothing by itself except through the
// runtime's report_* and raise calls.
//
// Three toolkits implement this: GTK (the Linux program), Win32 (the
// Windows program) and the recording toolkit of the core tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

class Runtime;
struct Control;

// A tab's web view as the engine gives it. The runtime forwards the
// program's calls; the view raises its events through the runtime
// (Runtime::raise_from_view) with its record's reference.
class EngineView {
public:
    virtual ~EngineView() = default;
    virtual void navigate(const std::string& address) = 0;
    virtual void go_back() = 0;
    virtual void go_forward() = 0;
    virtual void go_home() = 0;
    virtual void reload() = 0;
    virtual void reload_bypassing_cache() { reload(); }
    virtual void stop() = 0;
    // The page takes the keyboard focus.
    virtual void focus() {}
    virtual void accept_new_window(uint64_t request) = 0;
    // As Platform::try_close. Nothing of the view may be touched after the
    // call: the wait for the page's answer runs other events.
    virtual bool try_close() { return true; }
    // As Platform::end_page.
    virtual void end_page() {}
    virtual std::string location_address() = 0;
    virtual std::string location_title() = 0;
    // As Platform::history_state, restore_history and show_held_page.
    virtual std::string history_state() { return {}; }
    virtual void restore_history(const std::string& state, const std::string& address) { navigate(address); }
    virtual void show_held_page(const std::string& address) {}
    // As Platform::find_in_page, end_find, set_zoom and print_page.
    virtual void find_in_page(const std::string& text, int32_t step) {}
    virtual bool open_find_dialog() { return false; }
    virtual void end_find() {}
    virtual void set_zoom(int32_t percent) {}
    virtual void print_page() {}
    // As Platform::open_inspector, show_source_apart, show_page_source
    // (`page` is the view whose source is shown) and save_page.
    virtual void open_inspector() {}
    virtual bool show_source_apart() { return false; }
    virtual void show_source_of(EngineView& page) {}
    // As Platform::fetch_page_source.
    virtual void fetch_source_of(const std::string& address) {}
    virtual void save_page() {}
    // As Platform::leave_page_fullscreen.
    virtual void leave_fullscreen() {}
    // As Platform::sleep_view and page_keeps_awake.
    virtual bool sleep() { return false; }
    virtual bool keeps_awake() { return false; }
    // As Platform::set_muted.
    virtual void set_muted(bool muted) {}
    // As Platform::page_certificate and set_page_autoplay.
    virtual Platform::PageCertificate page_certificate() { return {}; }
    virtual void set_autoplay(int32_t policy) {}
    // As Platform::fill_saved_login.
    virtual void fill_saved_login(const std::string& origin) {}
    // As Platform::set_page_blocking.
    virtual void set_blocking(bool on) {}
};

// Every method an engine view must define, declared once (as below).
#define TAVREL_ENGINE_VIEW_METHODS                                                                 \
    void navigate(const std::string& address) override;                                            \
    void go_back() override;                                                                       \
    void go_forward() override;                                                                    \
    void go_home() override;                                                                       \
    void reload() override;                                                                        \
    void stop() override;                                                                          \
    void accept_new_window(uint64_t request) override;                                             \
    std::string location_address() override;                                                      \
    std::string location_title() override;

// Every method a toolkit must define, declared in one place: a toolkit's
// class body says TAVREL_TOOLKIT_METHODS once and defines each in its
// source, so the list cannot drift between toolkits.
#define TAVREL_TOOLKIT_METHODS                                                                     \
    void attach(Runtime& runtime) override;                                                       \
    std::unique_ptr<Control> make_record() override;                                              \
    void create_window(Control& window, Control* owner, bool modal) override;                      \
    void place_controls(Control& window, const std::vector<Control*>& in_form_order) override;     \
    void show_window(Control& window) override;                                                    \
    void move_resize_window(Control& window, bool moved, bool sized) override;                     \
    int32_t client_width(Control& window) override;                                                \
    int32_t client_height(Control& window) override;                                               \
    void set_window_opacity(Control& window, int32_t alpha) override;                              \
    void refresh_display(Control& window) override;                                                \
    void create_control(Control& control) override;                                                \
    void place_clone(Control& clone, Control& templ) override;                                     \
    void apply(Control& control, Prop prop) override;                                              \
    bool read_live(Control& control, Prop prop, PropValue& out) override;                          \
    void redraw(Control& control) override;                                                        \
    void draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;      \
    void set_tooltip(Control& control, const std::string& text, bool balloon, bool centred) override; \
    void detach(Control& record) override;                                                         \
    void release(Control& record) override;                                                        \
    void strip_changed(Control& strip) override;                                                   \
    Rect tab_rect(Control& strip, int32_t position) override;                                      \
    Rect tab_view_rect(Control& strip) override;                                                   \
    NativeHandle native_handle(Control& record) override;                                          \
    Control* control_for_handle(NativeHandle handle) override;                                     \
    void set_timer(Control& timer, int32_t period) override;                                       \
    void post_idle(std::function<void()> fn) override;                                             \
    bool loop_step(bool block) override;                                                           \
    bool events_pending() override;                                                                \
    int32_t screen_width() override;                                                               \
    int32_t screen_height() override;                                                              \
    std::string read_registry_text(RegistryRoot root, const std::string& key_path,                 \
                                   const std::string& fallback) override;                          \
    void write_registry_value(RegistryRoot root, const std::string& key_path,                      \
                              const std::string& text) override;                                   \
    std::vector<std::string> command_line_arguments() override;                                    \
    std::string run_directory() override;                                                          \
    std::string executable_name() override;                                                        \
    NativeOps& native() override;                                                                  \
    double now_seconds() override;

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Called once by the runtime's constructor, before anything else.
    virtual void attach(Runtime& runtime) = 0;

    // --- records ----------------------------------------------------------------
    // A fresh record: the toolkit's own subclass of Control, which carries
    // its widgets. The runtime fills the common fields.
    virtual std::unique_ptr<Control> make_record() = 0;

    // --- windows -----------------------------------------------------------------
    // The window's widget, from its filled record (place, size, caption,
    // border, back colour); owner is the window it belongs to, or null. Not
    // shown yet.
    virtual void create_window(Control& window, Control* owner, bool modal) = 0;
    // The window's controls were made (in form order, first on top); put
    // them into the window, each in its holder (a tab control's first page)
    // where it has one, stacked so that the first lies on top.
    virtual void place_controls(Control& window, const std::vector<Control*>& in_form_order) = 0;
    // Shows the window after its Created event (the record says Visible).
    virtual void show_window(Control& window) = 0;
    // The program wrote the window's place or size (already in the record).
    // A toolkit whose system reports the change back calls
    // Runtime::report_window_geometry when it does; the runtime raises
    // PositionChanged / SizeChanged for the program's own write itself.
    virtual void move_resize_window(Control& window, bool moved, bool sized) = 0;
    virtual int32_t client_width(Control& window) = 0;
    virtual int32_t client_height(Control& window) = 0;
    virtual void set_window_opacity(Control& window, int32_t alpha) = 0;
    virtual void refresh_display(Control& window) = 0;

    // --- controls ----------------------------------------------------------------
    // The control's widget, from its filled record. A web view's record gets
    // its EngineView here (Control::engine).
    virtual void create_control(Control& control) = 0;
    // A clone was made of the template: put it in the template's holder,
    // right above the template, hidden.
    virtual void place_clone(Control& clone, Control& templ) = 0;
    // The record's value of prop changed: make the widget show it. Left,
    // Top, Width, Height of a control come one at a time.
    virtual void apply(Control& control, Prop prop) = 0;
    // Values that live in the widget rather than the record: an edit box's
    // text as typed, a combo box's choice, a strip's metrics (HeaderHeight,
    // PageWidth, PageHeight, HeaderScroll). Returns false to let the record
    // answer.
    virtual bool read_live(Control& control, Prop prop, PropValue& out) = 0;
    // The program asks for a repaint. The toolkit calls Runtime::note_change
    // when it repaints something (it may know that nothing would change).
    virtual void redraw(Control& control) = 0;
    virtual void draw_line(Control& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
    virtual void set_tooltip(Control& control, const std::string& text, bool balloon, bool centred) = 0;
    // The record leaves the screen now (hidden, out of its window); its
    // widget must stay valid until release, which the runtime calls once no
    // event handler runs any more.
    virtual void detach(Control& record) = 0;
    virtual void release(Control& record) = 0;

    // --- the tab strip: the runtime keeps the headers (Control::tabs) -----------
    // Headers were added, removed or recaptioned, or the selection moved.
    virtual void strip_changed(Control& strip) = 0;
    virtual Rect tab_rect(Control& strip, int32_t position) = 0;
    virtual Rect tab_view_rect(Control& strip) = 0;

    // --- handles -------------------------------------------------------------------
    virtual NativeHandle native_handle(Control& record) = 0;
    // The record behind a handle (a control's, or a window's own), or null.
    virtual Control* control_for_handle(NativeHandle handle) = 0;

    // --- time and the loop -----------------------------------------------------------
    // Starts (period > 0) or stops (0) the timer of the record; each tick
    // calls Runtime::timer_fired. The period comes as an argument because a
    // timer that sleeps (see Runtime::timer_fired) is stopped with 0 while
    // its record keeps the program's period; the runtime may call this from
    // inside the tick, and the toolkit must then not touch the record after
    // timer_fired returns if the timer was stopped or restarted meanwhile.
    virtual void set_timer(Control& timer, int32_t period) = 0;
    // Runs fn once on the loop, when nothing else runs.
    virtual void post_idle(std::function<void()> fn) = 0;
    // One turn of the loop. block: wait for something to happen. Returns
    // false when nothing can happen any more (the recording toolkit's queue
    // is empty), which ends the message loop.
    virtual bool loop_step(bool block) = 0;
    // Whether an event waits to be handled (process_events runs them).
    virtual bool events_pending() = 0;

    // --- keys -----------------------------------------------------------------------
    // The runtime keeps the shortcut table; the toolkit asks
    // Runtime::take_shortcut for every key pressed in the main window: with
    // KeyStage::BeforeFocus before the focused control or the page sees it,
    // with KeyStage::Unused once they both left it alone.
    // A control other than a web view takes the focus (an edit box: all selected).
    virtual void focus_control(Control& control) {}
    // The record of the control (or web view) that has the keyboard focus in its window, or null.
    virtual Control* focused_control() { return nullptr; }

    // --- services -------------------------------------------------------------------
    virtual int32_t screen_width() = 0;
    virtual int32_t screen_height() = 0;
    virtual std::string read_registry_text(RegistryRoot root, const std::string& key_path,
                                           const std::string& fallback) = 0;
    virtual void write_registry_value(RegistryRoot root, const std::string& key_path,
                                      const std::string& text) = 0;
    virtual std::vector<std::string> command_line_arguments() = 0;
    virtual std::string run_directory() = 0;
    virtual std::string executable_name() = 0;
    virtual bool web_data_writable() { return true; }
    // As the Platform's session calls.
    virtual std::vector<std::string> free_sessions() { return {}; }
    virtual std::string read_session(const std::string& id) { return {}; }
    virtual bool hold_session(const std::string& id) { return false; }
    virtual void write_session(const std::string& text, bool final) {}
    virtual void remove_session(const std::string& id) {}
    // As the Platform's favourites, menu and file-chooser calls.
    virtual Platform::FavouritesFile read_favourites() { return {false, {}, {}}; }
    virtual bool write_favourites(const std::string& text) { return false; }
    virtual void show_menu(Control& below, const std::vector<Platform::MenuItem>& items) {}
    virtual void open_user_file(int32_t purpose, const std::string& title) {}
    virtual void save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                                const std::string& bytes) {}
    // As the Platform's permission calls.
    virtual Platform::PermissionAsk permission_request(uint64_t id) { return {}; }
    virtual void answer_permission(uint64_t id, bool allow) {}
    virtual void answer_permission_query(uint64_t id, int32_t state) {}
    virtual Platform::FavouritesFile read_site_permissions() { return {false, {}, {}}; }
    virtual bool write_site_permissions(const std::string& text) { return false; }
    virtual void take_download(uint64_t id) {}
    virtual void cancel_download(uint64_t id) {}
    virtual void retry_download(uint64_t id) {}
    virtual void open_download(uint64_t id, bool folder) {}
    // As the Platform's history calls.
    virtual void history_visit(const std::string& address, const std::string& title) {}
    virtual void history_title(const std::string& address, const std::string& title) {}
    virtual std::vector<HistoryEntry> history_suggest(const std::string& text, int32_t limit) { return {}; }
    virtual std::vector<HistoryEntry> history_list(const std::string& text, int32_t limit) { return {}; }
    virtual void history_remove(const std::string& address) {}
    virtual void history_remove_range(int64_t from_ms, int64_t to_ms) {}
    virtual void clear_browsing_data(int32_t what, int32_t seconds) {}
    // As Platform::set_developer_tools.
    virtual void set_developer_tools(bool on) {}
    // As Platform::memory_state.
    virtual Platform::MemoryState memory_state() { return {}; }
    // As Platform::show_notification, drop_notification, count_site_data,
    // clear_site_data and bring_forward.
    virtual void show_notification(uint64_t id, const std::string& site) {}
    virtual void drop_notification(uint64_t id) {}
    virtual void count_site_data(const std::string& host) {}
    virtual void clear_site_data(const std::string& host) {}
    virtual void bring_forward(Control& window) {}
    // As the Platform's private-instance, search-page and own-page calls.
    virtual bool private_browsing() { return false; }
    virtual bool start_private_instance(const std::string& address) { return false; }
    virtual void set_search_template(const std::string& search_template) {}
    virtual bool set_own_page(const std::string& name, const std::string& html) { return false; }
    // As the Platform's saved-login and spelling calls.
    virtual int32_t login_store_state() { return 0; }
    virtual Platform::LoginOffer login_offer(uint64_t id) { return {}; }
    virtual void answer_login_offer(uint64_t id, bool save) {}
    virtual void list_saved_logins() {}
    virtual std::vector<Platform::SavedLogin> saved_logins() { return {}; }
    virtual void remove_saved_login(const Platform::SavedLogin& login) {}
    virtual void reveal_saved_password(const Platform::SavedLogin& login) {}
    virtual void set_spell_checking(bool on) {}
    virtual NativeOps& native() = 0;
    // The program named a control that does not exist (destroyed, or never
    // made). The runtime then reads empty and ignores the call; a toolkit
    // may throw from here to make such a use loud (the core tests' does).
    virtual void unknown_control(ControlRef ref) {}
    // Seconds on a monotonic clock, for the trace and process_events' time
    // budget (a clock that stands still lifts the budget).
    virtual double now_seconds() = 0;
};

}  // namespace tavrel
