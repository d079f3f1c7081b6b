// The program's state: every variable of the browser in one object.
// A test makes a fresh Program over a fresh platform; nothing is global.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/download_records.h"
#include "base/history_records.h"
#include "base/login_records.h"
#include "base/permission_records.h"
#include "base/tab_records.h"
#include "crashkit/crash_kit.h"
#include "platform/common/favourites_format.h"
#include "platform/platform.h"

namespace tavrel {

struct MaximisedSize {
    int32_t width = 0, height = 0;
};

struct FrameInsets {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
};

// The border zone under the pointer: which sizing cursor shows and which
// edge a press drags.
enum class HitZone : uint8_t {
    None = 0, TopLeft = 1, Top = 2, TopRight = 3, Right = 4,
    BottomRight = 5, Bottom = 6, BottomLeft = 7, Left = 8,
};

// The user's favourites as this window knows them. The file is the truth:
// each use reads it again, so that other running windows' changes count.
struct FavouritesBook {
    std::vector<Favourite> entries;
    // The last read worked: changes may be written (a file that could not be
    // read is never replaced).
    bool writable = false;
    bool loaded = false;  // read at least once
    // The menu on show: an entry item's id is its place here (the address).
    std::vector<std::string> menu_addresses;
    int32_t first_row = 0;  // the favourites window's first row
    std::string chosen;     // the window's chosen entry, by its address ("" none)
};

// The window's saved session as the program keeps it between saves.
// What a save of one tab depends on, as last seen.
struct SessionMark {
    bool sleeping = false;  // its entry is the saved one (TabRecord::pending)
    int32_t pinned = 0, muted = 0, busy = 0;
    std::string address, title;
};

// A sleeping tab's line in the session file, kept while its saved entry
// lives (the entry never changes in place): a save writes it again as it is.
struct SessionLine {
    std::shared_ptr<const SessionTab> entry;
    int32_t pinned = 0, muted = 0;
    std::string line;
};

struct SessionBook {
    bool active = false;             // a session is held: changes are saved
    std::vector<SessionTab> closed;  // recently closed tabs, oldest first
    std::string last_text;           // what was last handed to the store
    std::map<const SessionTab*, SessionLine> lines;
    // A cheap summary that tells when to save, compared after every event
    // in place: with a thousand tabs an event builds nothing.
    std::vector<SessionMark> marks;
    int32_t marked_current = -1;
    size_t marked_closed = 0;
};

// The window over the whole screen with a page alone in it: by the user's
// F11, by a page's element fullscreen, or both. What it covered comes back
// exactly as it was when it ends.
struct FullscreenState {
    bool active = false;
    bool by_user = false;     // F11: lasts until the user ends it
    ControlRef page;          // the web view whose page is in fullscreen; none: control 0
    Rect before;              // the window's own rectangle before
    Rect restore_rect;        // what a restore would have gone back to, as it was
    MaximisedSize maximised;  // the size taken as maximised, as it was
    // When a page's fullscreen last ended (now_seconds; kept across leaving):
    // for a while after, only a click on the page lets it back in.
    double page_left_at = -1e9;
};

struct AppSettings {
    int32_t tab_bar_position = 0;  // 0 headers above the page, 1 below
};

// The find strip's search: one per window, in the tab on show.
struct FindState {
    int32_t shown = 0;       // 1 while the strip shows
    ControlRef view;         // the view last searched ({} none)
    std::string text;        // what was looked for there
    int32_t matches = -1;    // as the engine counted them; -1 until it answers
    int32_t index = 0;       // the match selected, 1-based; 0 none
};

struct Program {
    explicit Program(Platform& platform) : ui(platform) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Platform& ui;

    // Records held from create_program_state to exit_cleanup.
    std::unique_ptr<MaximisedSize> maximised_size;
    std::unique_ptr<FrameInsets> frame_insets;
    std::unique_ptr<TabTable> tab_table;
    std::unique_ptr<AppSettings> app_settings;
    std::unique_ptr<Rect> restore_rect;
    std::unique_ptr<CrashKit> crash_kit;
    std::unique_ptr<DownloadBook> download_book;
    std::unique_ptr<FavouritesBook> favourites_book;  // made at the first use (favourites_book())
    std::unique_ptr<SuggestionList> suggestion_list;  // made when the drop-down first loads
    std::unique_ptr<HistoryPage> history_page;        // made when the history window first opens
    std::unique_ptr<SessionBook> session_book;  // made at start-up (start_session)  // made at the first download (download_book())

    int32_t window_margin = 0;
    int32_t caption_length = 0;
    int32_t current_tab = 0;
    HitZone hit_zone = HitZone::None;
    int32_t main_window_activated = 0;
    int32_t resize_in_progress = 0;
    int32_t suppress_tab_sync = 0;
    // 1 while the address box has the focus and the user changed its text:
    // the pages' own events then leave the box as typed.
    int32_t address_edited = 0;
    // 1 while the address box has the keyboard focus.
    int32_t address_focused = 0;
    int32_t fade_direction = 0;
    int32_t status_opacity = 0;
    int32_t status_opacity_max = 0;
    // A final status text that came while the status window was fading in:
    // the fade-out starts as soon as the fade-in ends.
    int32_t status_fade_out_pending = 0;
    // A message of the browser's own for the status window, shown once when
    // the page on show next finishes loading (empty: none waiting).
    std::string status_notice;
    // 1 while the tab strip keeps the selected header in view; the user's
    // scrolling of the strip sets it to 0 until the next selection, open,
    // close or resize.
    int32_t header_follows_selection = 1;
    // 1 from the exit button's click while the pages are asked whether they
    // may go; a second click exits without asking further.
    int32_t exit_requested = 0;
    // The web view whose hung page the status strip offers to stop; none ({}) while it offers nothing.
    ControlRef stop_offer;
    // The crash report the status strip offers to show (a start after a
    // crash), "" for none; and whether the strip says so now and takes clicks.
    std::string crash_report_path;
    bool crash_notice_on_strip = false;

    // Something in the page layer changed the window's rows (the find strip
    // came or went): the roof lays the window out again. (What follows the
    // tabs observes the tab table instead.)
    void (*rows_changed)(Program& p) = nullptr;
    // A tab is about to show one of the browser's own pages (by name): the
    // page layer writes its text afresh. False where the backend shows none.
    bool (*own_page_wanted)(Program& p, const std::string& name) = nullptr;

    FindState find;
    // What a private instance keeps of its sites (zoom, autoplay), by the
    // settings key a normal instance would write: gone when it ends.
    std::map<std::string, std::string> private_site_settings;
    // Site permissions and the questions pages wait on (page/site_permissions.h).
    PermissionBook permissions;
    // The keyring's logins as this window knows them (page/passwords.h).
    LoginBook logins;

    FullscreenState fullscreen;

    // The loaded windows.
    ControlRef main_window;
    ControlRef status_window;
    ControlRef settings_window;
    ControlRef downloads_window;
    ControlRef favourites_window;
    ControlRef suggestions_window;
    ControlRef history_window;
    ControlRef clear_data_window;
    ControlRef page_info_window;
    // The page the page info window tells about: its tab's view and the
    // address it committed under when the window opened.
    struct PageInfoSubject {
        ControlRef view;
        std::string address;
        int32_t identity = 0;
        int32_t connection = 0;
        std::vector<std::string> permission_rows;  // the permission each row shows, top first
    } page_info;
    ControlRef fullscreen_notice_window;

    // A control of the main window / status window / settings window.
    ControlRef main(uint32_t control) const { return {main_window.window, control}; }
    ControlRef status(uint32_t control) const { return {status_window.window, control}; }
    ControlRef settings(uint32_t control) const { return {settings_window.window, control}; }

    TabTable& tabs() { return *tab_table; }
    FrameInsets& insets() { return *frame_insets; }
};

}  // namespace tavrel
