// The one interface between the browser's core and a platform backend.
// The core talks to windows, controls, timers, web views, the settings store
// and the few native window operations only through these two classes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/form.h"
#include "platform/types.h"

namespace tavrel {

using EventSink = std::function<void(const Event&)>;

// The handful of native window calls the frame, the status window and the
// single-instance guard make. One operation per call; each backend maps them
// to what its desktop does (Win32 calls on Windows, X11 on Linux).
class NativeOps {
public:
    virtual ~NativeOps() = default;

    // The taskbar's rectangle; all zeros where the desktop has none.
    virtual EdgeRect taskbar_rect() = 0;

    // A rectangle with its corners rounded by an ellipse of ew x eh.
    virtual uint64_t create_round_rect_region(int32_t left, int32_t top, int32_t right,
                                              int32_t bottom, int32_t ew, int32_t eh) = 0;
    // Hands the region to the window, which owns it afterwards; false on failure.
    virtual bool set_window_region(NativeHandle window, uint64_t region, bool redraw) = 0;
    virtual void delete_region(uint64_t region) = 0;

    // Standard cursors by their Win32 ids (32512 arrow, 32642 NW-SE, 32643 NE-SW,
    // 32644 W-E, 32645 N-S).
    virtual uint64_t load_cursor(int32_t cursor_id) = 0;
    virtual void set_cursor(uint64_t cursor) = 0;
    // A press on the non-client hit-test area: the system's own sizing loop.
    virtual void send_nc_button_down(NativeHandle window, int32_t hit_code) = 0;
    // A press on the caption: the system moves the window with the pointer.
    virtual void begin_window_move_drag(NativeHandle window) {}

    // The status window's style becomes the child style alone.
    virtual void set_child_style(NativeHandle window) = 0;
    // Whether the pointer passes through the window to what lies below it
    // (true) or the window takes clicks itself.
    virtual void set_click_through(NativeHandle window, bool through) {}

    // A named lock that the system releases with its process.
    struct MutexResult {
        uint64_t handle = 0;
        bool already_exists = false;
    };
    virtual MutexResult create_named_mutex(const std::string& name) = 0;
    virtual void close_handle(uint64_t handle) = 0;

    // A named integer mark on a top-level window, visible to other processes.
    virtual bool set_window_mark(NativeHandle window, const std::string& name, int64_t value) = 0;
    virtual int64_t get_window_mark(NativeHandle window, const std::string& name) = 0;

    // Walking the top-level windows from the top of the stacking order.
    virtual NativeHandle desktop_window() = 0;
    virtual NativeHandle first_child_window(NativeHandle parent) = 0;
    virtual NativeHandle next_window(NativeHandle window) = 0;
    virtual bool is_minimised(NativeHandle window) = 0;
    // Restores a minimised window without activating it.
    virtual void restore_window(NativeHandle window) = 0;
};

// One runtime (platform/runtime) implements this for every backend, so the
// rules below hold alike in the Linux and Windows programs and in the core
// tests:
//  - A control or window that does not exist (destroyed, or never made)
//    reads as empty (0 or "") and ignores writes and calls; the core must
//    not rely on either, and the core tests' backend throws there to find
//    such a use.
//  - A text written to an integer property counts as the number it starts
//    with ("12px" is 12, "" or "abc" is 0), cut toward zero and held within
//    32 bits; a number written to a text property is its decimal text.
//  - Properties that do not belong to the kind (a window's Text, a label's
//    SelectedTab) and the read-only ones (HeaderHeight, PageWidth,
//    PageHeight, LocationAddress, LocationTitle) ignore writes.
//  - WindowState takes 0 (normal) or 2 (minimised); any other value is
//    ignored. A combo box's SelectedItem outside its items becomes -1. A
//    negative HeaderReserve counts as 0.
//  - load_window's modal: while the window is open, its owner (and the
//    program's other windows) take no input. Every backend honours it.
// Every method a backend's NativeOps must define, declared once: the class
// body says TAVREL_NATIVE_OPS_METHODS and defines each in its source.
#define TAVREL_NATIVE_OPS_METHODS                                                                  \
    EdgeRect taskbar_rect() override;                                                              \
    uint64_t create_round_rect_region(int32_t left, int32_t top, int32_t right, int32_t bottom,    \
                                      int32_t ew, int32_t eh) override;                            \
    bool set_window_region(NativeHandle window, uint64_t region, bool redraw) override;            \
    void delete_region(uint64_t region) override;                                                  \
    uint64_t load_cursor(int32_t cursor_id) override;                                              \
    void set_cursor(uint64_t cursor) override;                                                     \
    void send_nc_button_down(NativeHandle window, int32_t hit_code) override;                      \
    void set_child_style(NativeHandle window) override;                                            \
    MutexResult create_named_mutex(const std::string& name) override;                              \
    void close_handle(uint64_t handle) override;                                                   \
    bool set_window_mark(NativeHandle window, const std::string& name, int64_t value) override;    \
    int64_t get_window_mark(NativeHandle window, const std::string& name) override;                \
    NativeHandle desktop_window() override;                                                        \
    NativeHandle first_child_window(NativeHandle parent) override;                                 \
    NativeHandle next_window(NativeHandle window) override;                                        \
    bool is_minimised(NativeHandle window) override;                                               \
    void restore_window(NativeHandle window) override;

class Platform {
public:
    virtual ~Platform() = default;

    // --- events -------------------------------------------------------------
    virtual void set_event_sink(EventSink sink) = 0;
    virtual ControlRef event_sender() = 0;

    // --- windows and controls -----------------------------------------------
    // Builds the window and its controls; its Created event runs inside.
    virtual ControlRef load_window(const FormSpec& form, ControlRef parent, bool modal) = 0;
    virtual bool window_exists(ControlRef window) = 0;
    virtual void destroy(ControlRef ref) = 0;
    // A new instance of the template on the same window, raising its events
    // to the template's handlers. Starts hidden.
    virtual ControlRef clone_control(ControlRef templ) = 0;
    virtual PropValue get_property(ControlRef ref, Prop prop) = 0;
    virtual void set_property(ControlRef ref, Prop prop, const PropValue& value) = 0;
    virtual NativeHandle native_handle(ControlRef ref) = 0;
    virtual void redraw(ControlRef control) = 0;
    virtual void refresh_display(ControlRef window) = 0;
    virtual int32_t client_width(ControlRef window) = 0;
    virtual int32_t client_height(ControlRef window) = 0;
    virtual void set_window_opacity(NativeHandle window, int32_t alpha) = 0;
    virtual void set_tooltip(NativeHandle control, const std::string& text, bool balloon,
                             bool centred) = 0;
    virtual void draw_line(ControlRef canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;

    // --- the tab strip ------------------------------------------------------
    virtual void add_tab(ControlRef strip, const std::string& caption) = 0;
    virtual void remove_tab(ControlRef strip, int32_t position) = 0;
    virtual int32_t tab_count(ControlRef strip) = 0;
    virtual std::string tab_caption(ControlRef strip, int32_t position) = 0;
    virtual void set_tab_caption(ControlRef strip, int32_t position, const std::string& text) = 0;
    virtual void set_tab_hint(ControlRef strip, int32_t position, const std::string& text) = 0;
    virtual Rect tab_rect(ControlRef strip, int32_t position) = 0;
    // The part of the header row, relative to the strip, in which headers
    // show; a header outside it is scrolled away (or cut off) and anything
    // laid over it would float over the strip's scroll arrows. By default
    // the whole width of the strip.
    virtual Rect tab_view_rect(ControlRef strip) {
        const Rect first = tab_rect(strip, 0);
        return {0, first.top, get_int(strip, Prop::Width), first.height};
    }

    // --- the web view -------------------------------------------------------
    virtual void navigate(ControlRef view, const std::string& address) = 0;
    virtual void go_back(ControlRef view) = 0;
    virtual void go_forward(ControlRef view) = 0;
    virtual void go_home(ControlRef view) = 0;
    virtual void reload(ControlRef view) = 0;
    virtual void stop(ControlRef view) = 0;
    virtual void accept_new_window(ControlRef view, uint64_t request) = 0;
    // Asks the view's page whether it may go (its "leave this page?"
    // question). True: it may, now (no page, nothing to ask, or a page that
    // does not answer). False: the user is being asked in the view; the view
    // raises CloseAnswered with the answer later.
    virtual bool try_close(ControlRef view) { return true; }
    // Ends the page of a view whose page has hung (PageUnresponsive): the
    // view shows the browser's page for a stopped page instead. Backends
    // whose control handles its own hung pages leave this be.
    virtual void end_page(ControlRef view) {}
    // The view's page leaves the fullscreen it asked for (PageFullscreen
    // with a = 0 follows); nothing when it is not in fullscreen.
    virtual void leave_page_fullscreen(ControlRef view) {}

    // --- downloads (ids from DownloadStarted) ----------------------------------
    // Backends whose engine keeps its own download handling leave these be.
    // Lets a download that waits since DownloadStarted go to its file.
    virtual void take_download(uint64_t id) {}
    // Stops a waiting or running download; its partial file goes.
    virtual void cancel_download(uint64_t id) {}
    // Asks for the address of an ended download again: a new download.
    virtual void retry_download(uint64_t id) {}
    // Opens a finished download with the desktop's handler, or (folder) the
    // folder it lies in; id 0 with folder: the download folder.
    virtual void open_download(uint64_t id, bool folder) {}

    // --- keys -----------------------------------------------------------------
    // The keys (code, modifiers as in KeyPressed) the main window takes before
    // any of its controls or the page does, raising ShortcutKey for them.
    virtual void set_shortcut_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {}
    // Keys the page and the focused control see first: ShortcutKey is raised
    // for one only when neither used it (a page that handles the key keeps it).
    virtual void set_page_first_keys(const std::vector<std::pair<int32_t, int32_t>>& keys) {}
    // Moves the keyboard focus to a control; an edit box then has all its
    // text selected, a web view gives the focus to its page.
    virtual void focus(ControlRef control) {}
    // The control of the main window that has the keyboard focus (a web
    // view's when its page has it); none when no control of ours has it.
    virtual ControlRef focused_control() { return {}; }
    // Loads the page again from the network, not from the cache.
    virtual void reload_bypassing_cache(ControlRef view) { reload(view); }

    // --- find, zoom and print in a view's page (backends without them ignore these) ----
    // Looks for text in the page, every match highlighted, going round past
    // either end. step 0: a new search from the top of the page; 1 the next
    // match; -1 the previous one. A new search is answered with FindMatches
    // from the view.
    virtual void find_in_page(ControlRef view, const std::string& text, int32_t step) {}
    // A view whose engine brings a find dialog of its own opens it and says
    // true; the browser's find strip then stays away.
    virtual bool open_find_dialog(ControlRef view) { return false; }
    // The search is over: the highlights go, the match last found stays selected.
    virtual void end_find(ControlRef view) {}
    // The page's zoom, in percent of its natural size.
    virtual void set_zoom(ControlRef view, int32_t percent) {}
    // The system's print dialog for the page.
    virtual void print_page(ControlRef view) {}
    // The engine's developer tools for every view: on until told otherwise.
    virtual void set_developer_tools(bool on) {}
    // The engine's inspector for the page, attached below it.
    virtual void open_inspector(ControlRef view) {}
    // Shows the page's source the backend's own way and returns true, or
    // returns false when the source is shown in a tab (show_page_source).
    virtual bool show_source_apart(ControlRef page) { return false; }
    // Shows in `view` (a fresh tab's) the source of the page in `page`,
    // from what the engine holds of it: the page is not asked for again.
    virtual void show_page_source(ControlRef view, ControlRef page) {}
    // Shows in `view` the source of the page at `address`, asked for again
    // through the engine (a source tab brought back, whose page the engine
    // no longer holds); the source is shown as show_page_source shows it.
    virtual void fetch_page_source(ControlRef view, const std::string& address) {}
    // The desktop's chooser for where to keep the page, then the page kept
    // there (one file with everything, or its HTML alone).
    virtual void save_page(ControlRef view) {}

    // --- message loop and program -------------------------------------------
    virtual void process_events() = 0;
    virtual void run_message_loop() = 0;
    virtual void register_exit_routine(std::function<void()> routine) = 0;
    // Runs the exit routine once and records the code; the caller returns it.
    virtual void exit_program(int32_t code) = 0;
    virtual void set_runtime_error_hook(std::function<void(const std::string&)> hook) = 0;
    virtual void report_runtime_error(const std::string& what) = 0;

    // --- services -----------------------------------------------------------
    virtual int32_t screen_width() = 0;
    virtual int32_t screen_height() = 0;
    virtual std::string read_registry_text(RegistryRoot root, const std::string& key_path,
                                           const std::string& fallback) = 0;
    virtual void write_registry_value(RegistryRoot root, const std::string& key_path,
                                      const std::string& text) = 0;
    virtual std::vector<std::string> command_line_arguments() = 0;
    virtual std::string run_directory() = 0;
    virtual std::string executable_name() = 0;
    // Whether the web engine can write its stored data (cookies, site data)
    // where it keeps it; asked once at start. A backend that cannot tell says yes.
    virtual bool web_data_writable() { return true; }
    // --- the saved sessions (one per running window; backends without a
    // store keep none) ------------------------------------------------------------
    // The sessions no running instance holds, the newest first.
    virtual std::vector<std::string> free_sessions() { return {}; }
    // A session's text, whole (a damaged file is set aside and the one
    // before it read), or "" when there is none.
    virtual std::string read_session(const std::string& id) { return {}; }
    // Makes the session this instance's own ("" a new one); false when
    // another running instance holds it.
    virtual bool hold_session(const std::string& id) { return false; }
    // Replaces the held session's text, off the UI thread and at most once
    // a second; final: the program ends, the text is on the disk on return.
    virtual void write_session(const std::string& text, bool final) {}
    // Removes a session no running instance holds.
    virtual void remove_session(const std::string& id) {}
    // The view's back/forward list as the engine's bytes; "" where the
    // engine keeps none to hand out (then the address alone is kept).
    virtual std::string history_state(ControlRef view) { return {}; }
    // A view that has loaded nothing gets its list back and loads its
    // current entry; with no usable list, the address.
    virtual void restore_history(ControlRef view, const std::string& state, const std::string& address) {
        navigate(view, address);
    }
    // Instead of loading address, the view shows the browser's own page
    // saying why it was not loaded, with a link that loads it.
    virtual void show_held_page(ControlRef view, const std::string& address) {}

    // --- the favourites file and the user's own files ------------------------------
    struct FavouritesFile {
        bool ok = true;         // false: could not be read now; writes are refused until a read succeeds
        std::string text;       // the stored text ("" none)
        std::string set_aside;  // a damaged file was moved aside under this name
    };
    // Backends without a store read "not readable" and keep nothing.
    virtual FavouritesFile read_favourites() { return {false, {}, {}}; }
    // Replaces the stored text; false when it could not be (or may not be) written.
    virtual bool write_favourites(const std::string& text) { return false; }
    // A menu: an item with items opens them as a submenu, one with no text
    // is a separator line. Texts are shown as they are (no mnemonics).
    struct MenuItem {
        std::string text;
        int32_t id = -1;
        std::vector<MenuItem> items;
    };
    // Pops the menu up below the control; the user's pick raises MenuChosen
    // on the control's window (a = the item's id), after the menu has gone.
    virtual void show_menu(ControlRef below, const std::vector<MenuItem>& items) {}
    // The desktop's file chooser for a file to read, then UserFileOpened on
    // the start window with its bytes; nothing when the user cancels.
    virtual void open_user_file(int32_t purpose, const std::string& title) {}
    // The chooser for a file to write, offering the name; the bytes replace
    // the chosen file whole, then UserFileSaved.
    virtual void save_user_file(int32_t purpose, const std::string& title, const std::string& name,
                                const std::string& bytes) {}
    // --- what pages ask to do (ids from PermissionRequested / PermissionQueried) ---
    struct PermissionAsk {
        std::string origin;      // scheme://host[:port] of the page that asks; "" unknown (no such request)
        std::string permission;  // its name (site_permissions_format.h); "external:<scheme>" for a link
        std::string address;     // a link: the address the program would be given
        std::string program;     // a link: the desktop's program for its scheme ("" none)
    };
    // The question behind an id while it waits; an empty origin once it does not.
    virtual PermissionAsk permission_request(uint64_t id) { return {}; }
    // Answers a PermissionRequested once: allow lets the page have it (a link
    // goes to its program). An id no longer waiting is ignored.
    virtual void answer_permission(uint64_t id, bool allow) {}
    // Answers a PermissionQueried: 1 granted, 0 the user would be asked, -1 denied.
    virtual void answer_permission_query(uint64_t id, int32_t state) {}
    // The site permissions file, read and replaced whole like the favourites
    // (a file that could not be read refuses writes until a read succeeds).
    virtual FavouritesFile read_site_permissions() { return {false, {}, {}}; }
    virtual bool write_site_permissions(const std::string& text) { return false; }
    // --- the history of visited pages (backends without a store keep none) ---
    // A committed top-level load of the address (its title, when known).
    virtual void history_visit(const std::string& address, const std::string& title) {}
    // The title of a visited address arrived or changed.
    virtual void history_title(const std::string& address, const std::string& title) {}
    // Pages whose title or address holds text anywhere, those visited most
    // often and most recently first. Fast enough to ask at each keystroke.
    virtual std::vector<HistoryEntry> history_suggest(const std::string& text, int32_t limit) { return {}; }
    // Pages whose title or address holds text (all for ""), newest first.
    virtual std::vector<HistoryEntry> history_list(const std::string& text, int32_t limit) { return {}; }
    virtual void history_remove(const std::string& address) {}
    // Pages last visited in [from_ms, to_ms) (milliseconds since the epoch).
    virtual void history_remove_range(int64_t from_ms, int64_t to_ms) {}
    // Clears the kinds of data named by what (ClearData bits) from the last
    // 'seconds' (0: everything).
    virtual void clear_browsing_data(int32_t what, int32_t seconds) {}
    // --- sleeping tabs ----------------------------------------------------------
    // The view lets its page go: the engine's view and, with the last page
    // of its web process, that process. Its history comes back only through
    // restore_history with what history_state gave before. False where the
    // backend cannot let a page go (nothing happened then).
    virtual bool sleep_view(ControlRef view) { return false; }
    // Whether the view's page must stay: it plays sound, or the user has
    // typed into it since it last loaded.
    virtual bool page_keeps_awake(ControlRef view) { return false; }
    // A header drawn dimmed (its tab's page sleeps) or as usual.
    virtual void set_tab_dimmed(ControlRef strip, int32_t position, bool dimmed) {}
    // --- a tab's header: its place, pinned look and sound ----------------------
    // Moves the header at from to place to, caption, hint and looks with it;
    // the selected header stays the selected one at its new place, and no
    // TabSelected is raised (the same tab is on show).
    virtual void move_tab(ControlRef strip, int32_t from, int32_t to) {}
    // A pinned tab's header: narrow, its caption (a character) alone, no room
    // left for a close button.
    virtual void set_tab_pinned(ControlRef strip, int32_t position, bool pinned) {}
    // The speaker on a header: 0 none, 1 its page plays sound, 2 muted.
    virtual void set_tab_sound(ControlRef strip, int32_t position, int32_t sound) {}
    // Silences the view's page, or lets it be heard again; kept by the view
    // for every page it shows until written again.
    virtual void set_muted(ControlRef view, bool muted) {}
    // The system's memory in KiB, as the system counts it; -1 where unknown.
    struct MemoryState {
        int64_t available_kib = -1;
        int64_t total_kib = -1;
    };
    virtual MemoryState memory_state() { return {}; }
    // Seconds on a clock that only goes forward (0 where there is none).
    virtual double now_seconds() { return 0; }

    // --- who the page is and what it may do -------------------------------------
    // The certificate the view's page came with, as the engine checked it.
    struct PageCertificate {
        bool present = false;        // false: no secure connection, or none the backend can tell of
        std::string subject;         // who it was issued to, as its distinguished name
        std::string issuer;          // who issued it, likewise
        int64_t not_before = 0;      // valid from, seconds since the epoch (0 unknown)
        int64_t not_after = 0;       // valid until, likewise
        int32_t problems = 0;        // CertificateProblem bits the engine found
    };
    virtual PageCertificate page_certificate(ControlRef view) { return {}; }
    // The autoplay policy the view's next page is loaded with (an Autoplay
    // value); given while PagePoliciesAsked is handled.
    virtual void set_page_autoplay(ControlRef view, int32_t policy) {}
    // Whether the view's next page goes through the content filters; given
    // while PagePoliciesAsked is handled. A toolkit without content filters
    // ignores it.
    virtual void set_page_blocking(ControlRef view, bool on) {}
    // The answer to a NotificationAsked: shown on the desktop, headed by the
    // site's name, or dropped without a trace.
    virtual void show_notification(uint64_t id, const std::string& site) {}
    virtual void drop_notification(uint64_t id) {}
    // Whether the engine keeps cookies or other data for a host; answered by
    // SiteDataCounted on the start window. clear_site_data removes them all
    // and counts again.
    virtual void count_site_data(const std::string& host) {}
    virtual void clear_site_data(const std::string& host) {}
    // The window comes to the front of the desktop and takes the focus.
    virtual void bring_forward(ControlRef window) {}

    // --- private instances, the search page and the browser's own pages ---------
    // True in an instance started private: nothing of its pages may outlast it
    // (its engine keeps cookies, storage and cache in memory only).
    virtual bool private_browsing() { return false; }
    // Starts another, private instance of the program on the address ("" its
    // first page). False where it could not be started.
    virtual bool start_private_instance(const std::string& address) { return false; }
    // The search page a typed keyword goes to: "%s" stands for the keyword.
    virtual void set_search_template(const std::string& search_template) {}
    // The text one of the browser's own pages shows from now on (name: "newtab",
    // "private"), loaded at own_page_address(name). False where the backend
    // has no pages of its own; the core then shows a blank page instead.
    virtual bool set_own_page(const std::string& name, const std::string& html) { return false; }
    // --- saved logins and spelling (backends whose engine keeps its own leave these be) ---
    // Whether the desktop's keyring answers: 1 it does, 0 there is none (or
    // it cannot be reached), -1 not known yet, 2 the web control keeps its
    // own saved passwords and the browser keeps none.
    virtual int32_t login_store_state() { return 0; }
    // A login a page submitted (LoginSubmitted's id) while it waits for the
    // user; an empty origin once it does not. The password stays in the
    // backend and is never handed out.
    struct LoginOffer {
        std::string origin;  // scheme://host[:port], as the engine names the page
        std::string user;
    };
    virtual LoginOffer login_offer(uint64_t id) { return {}; }
    // Keeps the offered login in the keyring (save), or forgets it.
    virtual void answer_login_offer(uint64_t id, bool save) {}
    // Fills the view's login form with what the keyring keeps for origin:
    // one login is filled, several are offered on the user-name field.
    virtual void fill_saved_login(ControlRef view, const std::string& origin) {}
    struct SavedLogin {
        std::string origin;
        std::string user;
        friend bool operator==(const SavedLogin&, const SavedLogin&) = default;
    };
    // Asks the keyring for the logins it keeps; LoginStoreNews a = 1 on the
    // start window follows, and saved_logins has them.
    virtual void list_saved_logins() {}
    virtual std::vector<SavedLogin> saved_logins() { return {}; }
    // Forgets one login in the keyring (LoginStoreNews follows).
    virtual void remove_saved_login(const SavedLogin& login) {}
    // Asks the user whether to show the login's password, and shows it in a
    // window of the backend's own, past every trace and record of ours.
    virtual void reveal_saved_password(const SavedLogin& login) {}
    // Underlines misspelled words in text fields and offers corrections.
    virtual void set_spell_checking(bool on) {}

    virtual NativeOps& native() = 0;

    // --- conveniences over get_property / set_property ----------------------
    int32_t get_int(ControlRef ref, Prop prop) {
        auto v = get_property(ref, prop);
        if (auto* i = std::get_if<int32_t>(&v)) return *i;
        return 0;
    }
    std::string get_text(ControlRef ref, Prop prop) {
        auto v = get_property(ref, prop);
        if (auto* s = std::get_if<std::string>(&v)) return *s;
        return std::to_string(std::get<int32_t>(v));
    }
    void set_int(ControlRef ref, Prop prop, int32_t value) { set_property(ref, prop, PropValue{value}); }
    void set_text(ControlRef ref, Prop prop, std::string_view value) {
        set_property(ref, prop, PropValue{std::string(value)});
    }
};

// Fixed-decimal number formatting, the same on every platform:
// a point as separator, optional thousands grouping with commas.
std::string format_number(double value, int decimals, bool grouping);

}  // namespace tavrel
