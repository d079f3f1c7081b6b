// The deterministic, in-memory backend on which every core test runs: the
// shipped runtime (platform/runtime) over a toolkit that only records what it
// is asked and answers with fixed metrics.
//
// Behaviour that tests rely on (the runtime's own rules are in runtime.h):
//  - a property write takes effect at once and raises its events at once:
//    a window's width/height raises SizeChanged, its left/top PositionChanged,
//    a tab strip's selected tab TabSelected (each only when the value changes);
//  - post() queues an event; process_events() runs the events queued when
//    it was called (those they post wait for the next call), nested, in
//    order; run_message_loop() runs the queue until it is empty or the start
//    window is gone;
//  - a control that does not exist (destroyed, or never made) throws
//    std::out_of_range wherever the program names it, where the shipped
//    programs read empty: a core test finds such a use;
//  - timers tick only when a test calls tick();
//  - the registry is a map; web views record what they were asked;
//  - the tab strip's header for a caption of b GBK bytes is 5 * b + 5 pixels
//    wide and 20 high; headers start at x = 2 and lie at the top of the strip
//    (header side 0) or at its bottom (header side 1); the page area is
//    width - 4 by height - 24;
//  - headers that do not all fit between x = 2 and the strip's width less
//    its header reserve scroll by whole headers: two scroll arrows of 16
//    pixels each take the end of the row before the reserve, only the
//    headers wholly left of them show (the view), and the first header shown
//    (HeaderScroll) goes no further than where the last header just fits;
//    scroll_strip plays the wheel and the arrows;
//  - a window with a border has a client area 6 narrower and 29 lower than
//    its outer rectangle; a borderless window's client area is all of it.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

class HeadlessNative : public NativeOps {
public:
    struct FakeWindow {
        NativeHandle handle = 0;
        std::map<std::string, int64_t> marks;
        bool minimised = false;
    };

    TAVREL_NATIVE_OPS_METHODS
    void begin_window_move_drag(NativeHandle window) override;
    void set_click_through(NativeHandle window, bool through) override;

    // Scripted by tests.
    EdgeRect taskbar{};
    bool mutex_exists = false;          // another process holds the named lock
    std::vector<FakeWindow> z_order;    // top-level windows, topmost first
    int32_t current_cursor = 0;         // the id of the cursor last set
    bool refuse_region = false;         // set_window_region fails

    // Every call, in order, as text ("set_window_region 1048576 ...").
    std::vector<std::string> calls;

private:
    FakeWindow* find(NativeHandle h);
    uint64_t next_id_ = 1;
    std::map<uint64_t, int32_t> cursors_;
};

// The recording toolkit's record: what the toolkit was asked to show.
struct HeadlessRecord : Control {
    struct Line {
        int32_t x1, y1, x2, y2, colour;
    };
    std::vector<Line> lines;             // canvas
    std::vector<std::string> web_calls;  // web view
    bool page_asks = false;              // web view: try_close asks the user ("try_close" call)
    std::string history;                 // web view: what history_state hands out
    bool keeps_awake = false;            // web view: its page plays sound or was typed into
    Platform::PageCertificate certificate;  // web view: what page_certificate answers
    std::string tooltip;
    int32_t opacity = 255;
};

class HeadlessToolkit;

class HeadlessPlatform : public Runtime {
public:
    using Line = HeadlessRecord::Line;

    HeadlessPlatform();
    ~HeadlessPlatform() override;

    // --- Platform: the runtime's, recorded in trace ------------------------------
    ControlRef load_window(const FormSpec& form, ControlRef parent, bool modal) override;
    void destroy(ControlRef ref) override;
    ControlRef clone_control(ControlRef templ) override;
    void set_property(ControlRef ref, Prop prop, const PropValue& value) override;
    void redraw(ControlRef control) override;
    void refresh_display(ControlRef window) override;
    void set_window_opacity(NativeHandle window, int32_t alpha) override;
    void set_tooltip(NativeHandle control, const std::string& text, bool balloon,
                     bool centred) override;
    void add_tab(ControlRef strip, const std::string& caption) override;
    void remove_tab(ControlRef strip, int32_t position) override;
    // Counted, not traced: how often the core writes headers is what tests ask.
    void set_tab_caption(ControlRef strip, int32_t position, const std::string& text) override;
    int caption_writes = 0;
    void navigate(ControlRef view, const std::string& address) override;
    void stop(ControlRef view) override;
    void set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) override;
    void set_page_first_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) override;
    void focus(ControlRef control) override;
    ControlRef focused_control() override { return focused; }
    void process_events() override;
    void run_message_loop() override;
    void register_exit_routine(std::function<void()> routine) override;
    void exit_program(int32_t code) override;
    void set_runtime_error_hook(std::function<void(const std::string&)> hook) override;
    void report_runtime_error(const std::string& what) override;
    std::string read_registry_text(RegistryRoot root, const std::string& key_path,
                                   const std::string& fallback) override;
    void write_registry_value(RegistryRoot root, const std::string& key_path,
                              const std::string& text) override;

    // --- for tests ----------------------------------------------------------
    using Runtime::raise;
    using Runtime::window_of;
    // Raises an event now, as the user or the engine would.
    void raise(ControlRef sender, EventKind kind, int32_t a = 0, int32_t b = 0, int32_t c = 0,
               const std::string& text = {}, uint64_t request = 0);
    // Queues an event for the next process_events / message loop.
    void post(ControlRef sender, EventKind kind, int32_t a = 0, int32_t b = 0,
              const std::string& text = {});
    // One tick of the timer if it runs (period != 0); returns whether it
    // ticked. A timer asleep since a tick that changed nothing ticks too.
    bool tick(ControlRef timer);
    // Whether the timer sleeps since a tick that changed nothing: the system
    // would not wake it before the next change.
    bool parked(ControlRef timer);
    // Sets what a web view reports as its location.
    void set_location(ControlRef view, const std::string& address, const std::string& title);
    // The window's first activation (the message loop does it for the start window).
    void activate(ControlRef window);
    // The wheel or an arrow on the tab strip: the headers move by that many
    // headers (positive: towards the last); TabsScrolled when they moved.
    void scroll_strip(ControlRef strip, int32_t headers);

    // The record of a live control or window; throws std::out_of_range if none.
    HeadlessRecord& control(ControlRef ref);
    bool exists(ControlRef ref) const;
    // The live clones made from a template, oldest first.
    std::vector<ControlRef> live_clones_of(ControlRef templ) const;
    // The window loaded from the form, or {} when none is.
    ControlRef window_of(FormId form) const;

    std::vector<std::string> trace;  // every operation, in order
    // Every download call, in order ("take 3", "cancel 4", "retry 5", "open 6", "folder 0").
    std::vector<std::string> download_calls;
    std::vector<std::pair<int32_t, int32_t>> shortcut_keys;
    std::vector<std::pair<int32_t, int32_t>> page_first_keys;
    ControlRef focused;  // the control last given the focus
    std::map<std::string, std::string> registry;  // "HKCU\kst\wz\" -> value
    std::vector<std::string> args;
    std::string run_dir = "/opt/tavrel";
    std::string exe_name = "tavrel";
    int32_t screen_w = 1024, screen_h = 768;
    bool data_writable = true;
    // The session store: the sessions by id (free_sessions lists them in
    // session_order, newest first, without those running instances hold),
    // the one this instance holds, and every text written to it.
    std::map<std::string, std::string> sessions;
    std::vector<std::string> session_order;
    std::vector<std::string> sessions_held_elsewhere;
    std::string session_held;
    std::vector<std::string> session_writes;  // "final " in front of the last one at exit
    // The history: its pages in the order a suggestion lists them (a test
    // puts them there; a visit to a new address goes last), and every call
    // that changes it, in order ("visit A|T", "title A|T", "remove A",
    // "range F T", "clear WHAT SECONDS").
    std::vector<HistoryEntry> history;
    bool developer_tools = true;  // as set_developer_tools last said
    std::vector<std::string> history_calls;
    // notifications, site data and bringing windows forward, in order:
    // "notify ID SITE", "drop ID", "count HOST", "clear HOST", "forward WINDOW"
    std::vector<std::string> identity_calls;
    // The keyring: its state, the offers pages made (a test puts them there
    // before it raises LoginSubmitted; an answer takes one away), the logins
    // it keeps, and every call in order ("save ID", "forget ID", "list",
    // "remove ORIGIN USER", "reveal ORIGIN USER", "spelling 0|1").
    int32_t login_store = 1;
    std::map<uint64_t, LoginOffer> login_offers;
    std::vector<SavedLogin> logins;
    std::vector<std::string> login_calls;
    std::vector<std::string> runtime_errors;
    // A private instance; every private instance asked for ("private <address>"),
    // every search page set ("search <template>"); the browser's own pages by name.
    bool private_mode = false;
    std::vector<std::string> private_calls;
    std::map<std::string, std::string> own_pages;
    // The favourites store: what read_favourites answers (a write replaces
    // its text unless it is not ok or writes are refused) and every text written.
    FavouritesFile favourites_file;
    bool favourites_refuse_writes = false;
    std::vector<std::string> favourites_writes;
    // What pages ask: the questions that wait, by id (a test puts them there
    // before it raises PermissionRequested / PermissionQueried; an answer
    // takes one away), every answer in order ("allow 3", "deny 4",
    // "query 5 -1"), and the site permissions file with every text written
    // (refused while it is not ok).
    std::map<uint64_t, PermissionAsk> permission_asks;
    std::vector<std::string> permission_answers;
    FavouritesFile site_permissions_file{true, {}, {}};
    std::vector<std::string> site_permissions_writes;
    // The menu last shown and the control it was shown below.
    std::vector<MenuItem> menu;
    ControlRef menu_below;
    // Every file chooser asked for: "open <purpose> <title>", "save <purpose> <title> <name>";
    // the bytes of the last save.
    std::vector<std::string> file_calls;
    std::string saved_bytes;
    // What now_seconds and memory_state answer (the clock stands still
    // unless a test moves it).
    double clock = 0;
    MemoryState memory;
    bool loop_running = false;
    // Runs at the start of every process_events call, before the queue: a
    // test plays the window system there, whose reports reach the program
    // only while it lets events run.
    std::function<void()> on_process_events;

private:
    explicit HeadlessPlatform(std::unique_ptr<HeadlessToolkit> toolkit);
    std::string describe(ControlRef ref);
    HeadlessToolkit& tk_;
};

}  // namespace tavrel
