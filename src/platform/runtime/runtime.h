// The browser's runtime, written once: Platform over any Toolkit.
//
// Rules every program shares (the program relies on each):
//  - Windows are built from their forms; a window's Created event runs
//    inside load_window, after all its controls exist; the window shows
//    afterwards if its record still says Visible.
//  - A property write takes effect at once. Writing back what a property
//    already reads changes nothing anyone can see and wakes nothing.
//  - A window's size or place written by the program raises SizeChanged /
//    PositionChanged before the write returns; a change the system reports
//    (report_window_geometry) raises them once, and a report that arrives
//    while the handler of the last one still runs waits until it returns.
//  - A tab strip's selection written by the program raises TabSelected when
//    it changes. When the selected header is removed, the header now at its
//    place (or the new last one) becomes selected and TabSelected is raised.
//  - Events reach the event sink one at a time; event_sender() is the
//    sender of the innermost one. An exception from a handler goes to
//    report_runtime_error. A destroyed record is freed only once no event
//    handler and no process_events runs.
//  - A timer whose tick changed nothing sleeps until the next change; a
//    write of a positive TimerPeriod, even the one it has, counts as one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/runtime/toolkit.h"

namespace tavrel {

struct StripTab {
    std::string caption, hint;
    bool dimmed = false;  // its tab's page sleeps
    bool pinned = false;  // drawn narrow, its caption alone
    int32_t sound = 0;    // the speaker: 0 none, 1 plays, 2 muted
};

// The record behind every window and control: what the program wrote, as it
// reads it back. A toolkit subclasses it to carry its widgets.
struct Control {
    virtual ~Control() = default;

    ControlRef ref;
    FormId form = FormId::None;
    uint32_t handler = 0;  // the form id whose handlers serve it (the template's, for clones)
    Kind kind = Kind::Label;
    bool is_window = false;
    std::string name;

    int32_t left = 0, top = 0, width = 0, height = 0;
    bool visible = true, enabled = true;
    // Hidden by its window's fullscreen whatever Visible says; a toolkit
    // shows the control when shown() holds.
    bool masked = false;
    bool shown() const { return visible && !masked; }
    std::string tag, caption, text;
    int32_t text_colour = kNoColour, back_colour = kNoColour, pen_colour = 0;
    FontSpec font{};
    std::string picture;
    bool border = true;
    uint32_t holder = 0;  // the control it lies in (a tab control), 0: the window

    int32_t timer_period = 0;
    bool timer_parked = false;  // asleep until something changes

    std::vector<std::string> items;  // combo box; tab control page captions
    int32_t selected_item = -1;      // combo box, as written

    // tab strip
    std::vector<StripTab> tabs;
    int32_t selected_tab = -1;
    int32_t header_side = 0;     // as written, read back unchanged
    int32_t first_header = 0;    // HeaderScroll as written (the toolkit keeps it within range)
    int32_t header_reserve = 0;
    int32_t secure_mark = 0;     // edit box
    // What assistive technology reads: the control's name and hint, and
    // whether changes of the name are announced.
    std::string accessible_name, accessible_hint;
    bool live = false;

    std::unique_ptr<EngineView> engine;  // web view

    // windows
    ControlRef parent;
    int32_t window_state = 0;
    std::string class_name;
    bool activated = false;
    bool fullscreen = false;
    bool dying = false;  // its Destroyed event runs
    // A report of the system arriving while the handler of the last one runs.
    int size_event_depth = 0, place_event_depth = 0;
    bool size_event_waiting = false, place_event_waiting = false;
};

class Runtime : public Platform {
public:
    explicit Runtime(std::unique_ptr<Toolkit> toolkit);
    ~Runtime() override;
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // --- Platform (every method) ----------------------------------------------------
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
    void set_tooltip(NativeHandle control, const std::string& text, bool balloon, bool centred) override;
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
    void leave_page_fullscreen(ControlRef view) override;
    bool try_close(ControlRef view) override;
    void end_page(ControlRef view) override;
    PermissionAsk permission_request(uint64_t id) override;
    void answer_permission(uint64_t id, bool allow) override;
    void answer_permission_query(uint64_t id, int32_t state) override;
    FavouritesFile read_site_permissions() override;
    bool write_site_permissions(const std::string& text) override;
    void take_download(uint64_t id) override;
    void cancel_download(uint64_t id) override;
    void retry_download(uint64_t id) override;
    void open_download(uint64_t id, bool folder) override;
    void set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) override;
    void set_page_first_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) override;
    void focus(ControlRef control) override;
    ControlRef focused_control() override;
    void reload_bypassing_cache(ControlRef view) override;
    void find_in_page(ControlRef view, const std::string& text, int32_t step) override;
    void end_find(ControlRef view) override;
    bool open_find_dialog(ControlRef view) override;
    void set_zoom(ControlRef view, int32_t percent) override;
    void print_page(ControlRef view) override;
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
    void write_registry_value(RegistryRoot root, const std::string& key_path, const std::string& text) override;
    std::vector<std::string> command_line_arguments() override;
    std::string run_directory() override;
    std::string executable_name() override;
    bool web_data_writable() override;
    std::vector<std::string> free_sessions() override;
    std::string read_session(const std::string& id) override;
    bool hold_session(const std::string& id) override;
    void write_session(const std::string& text, bool final) override;
    void remove_session(const std::string& id) override;
    std::string history_state(ControlRef view) override;
    void restore_history(ControlRef view, const std::string& state, const std::string& address) override;
    void show_held_page(ControlRef view, const std::string& address) override;
    FavouritesFile read_favourites() override;
    bool write_favourites(const std::string& text) override;
    void show_menu(ControlRef below, const std::vector<MenuItem>& items) override;
    void open_user_file(int32_t purpose, const std::string& title) override;
    void save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                        const std::string& bytes) override;
    void history_visit(const std::string& address, const std::string& title) override;
    void history_title(const std::string& address, const std::string& title) override;
    std::vector<HistoryEntry> history_suggest(const std::string& text, int32_t limit) override;
    std::vector<HistoryEntry> history_list(const std::string& text, int32_t limit) override;
    void history_remove(const std::string& address) override;
    void history_remove_range(int64_t from_ms, int64_t to_ms) override;
    void clear_browsing_data(int32_t what, int32_t seconds) override;
    void set_developer_tools(bool on) override;
    void open_inspector(ControlRef view) override;
    bool show_source_apart(ControlRef page) override;
    void show_page_source(ControlRef view, ControlRef page) override;
    void fetch_page_source(ControlRef view, const std::string& address) override;
    void save_page(ControlRef view) override;
    bool sleep_view(ControlRef view) override;
    bool page_keeps_awake(ControlRef view) override;
    void set_tab_dimmed(ControlRef strip, int32_t position, bool dimmed) override;
    void move_tab(ControlRef strip, int32_t from, int32_t to) override;
    void set_tab_pinned(ControlRef strip, int32_t position, bool pinned) override;
    void set_tab_sound(ControlRef strip, int32_t position, int32_t sound) override;
    void set_muted(ControlRef view, bool muted) override;
    MemoryState memory_state() override;
    double now_seconds() override;
    PageCertificate page_certificate(ControlRef view) override;
    void set_page_autoplay(ControlRef view, int32_t policy) override;
    void set_page_blocking(ControlRef view, bool on) override;
    void show_notification(uint64_t id, const std::string& site) override;
    void drop_notification(uint64_t id) override;
    void count_site_data(const std::string& host) override;
    void clear_site_data(const std::string& host) override;
    void bring_forward(ControlRef window) override;
    bool private_browsing() override;
    bool start_private_instance(const std::string& address) override;
    void set_search_template(const std::string& search_template) override;
    bool set_own_page(const std::string& name, const std::string& html) override;
    int32_t login_store_state() override;
    LoginOffer login_offer(uint64_t id) override;
    void answer_login_offer(uint64_t id, bool save) override;
    void fill_saved_login(ControlRef view, const std::string& origin) override;
    void list_saved_logins() override;
    std::vector<SavedLogin> saved_logins() override;
    void remove_saved_login(const SavedLogin& login) override;
    void reveal_saved_password(const SavedLogin& login) override;
    void set_spell_checking(bool on) override;
    NativeOps& native() override;

    // --- for toolkits -------------------------------------------------------------------
    Control* find(ControlRef ref);
    Control* window_of(const Control& c);
    // Every live record, windows and controls, in reference order.
    std::vector<Control*> records();
    // Raises an event of the record now, through the event sink.
    void raise(Control& c, EventKind kind, int32_t a = 0, int32_t b = 0, int32_t cc = 0,
               const std::string& text = {}, uint64_t request = 0);
    // An event of a web view's engine: form, sender and handler are filled in.
    void raise_from_view(ControlRef view, Event e);
    // The user or the system changed something the program can see.
    void note_change();
    uint64_t change_count() const;
    // The system reports a window's outer rectangle (a drag, the window
    // manager): raises PositionChanged / SizeChanged for what differs from
    // the record, under the rule for reports during their own handler.
    void report_window_geometry(Control& window, int32_t left, int32_t top, int32_t width, int32_t height);
    void report_window_state(Control& window, int32_t state);
    // The window was first shown or focused: FirstActivated, once.
    void report_first_activation(Control& window);
    // The desktop's close command on a window: the start window asks the
    // program (CloseRequested); any other window goes.
    void report_close_command(Control& window);
    // The user picked a tab strip header or a combo box item.
    void report_tab_clicked(Control& strip, int32_t position);
    void report_item_chosen(Control& combo, int32_t index);
    // The system asks the program to end (a signal).
    void request_end();
    // A desktop program could not be launched for the user (NoProgram on
    // the start window; `what` as that event's a).
    void report_no_program(int32_t what, bool found_but_failed, const std::string& name);
    // A key pressed in the main window: true if it is in the shortcut
    // table for that stage, which then raises ShortcutKey and keeps the key
    // from the page. BeforeFocus: the window sees the key first (the
    // browser's own keys); Unused: the focused control and the page had it
    // and did not use it (the page-first keys).
    enum class KeyStage { BeforeFocus, Unused };
    bool take_shortcut(Control& window, int32_t key, int32_t modifiers, KeyStage stage = KeyStage::BeforeFocus);
    void timer_fired(Control& timer);
    // The code given to exit_program, once it ran.
    std::optional<int32_t> exit_code() const;
    ControlRef start_window() const;
    Toolkit& toolkit();
    // Whether TAVREL_TRACE asks for the trace on stderr (for a toolkit's own lines).
    static bool tracing();

private:
    struct State;
    // The record, or null after telling the toolkit (unknown_control).
    Control* known(ControlRef ref);
    Control* strip(ControlRef ref);
    EngineView* engine_of(ControlRef view);
    Control& add_record(std::unique_ptr<Control> c);
    void deliver(const Event& e);
    void retire(Control& c);
    void schedule_flush();
    void flush_retired();
    void destroy_window(Control& w);
    void raise_geometry_event(Control& w, EventKind kind, bool reported);
    void set_window_property(Control& w, Prop prop, const PropValue& value);
    void set_control_property(Control& c, Prop prop, const PropValue& value);
    void select_strip_tab(Control& strip, int32_t position, bool force_event);
    void set_timer(Control& c, int32_t period);

    std::unique_ptr<State> s_;
};

}  // namespace tavrel
