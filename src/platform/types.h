// Value types shared by the core and every platform backend.
// Nothing here knows about a toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tavrel {

// Names one window or control instance: (window id, control id).
// A window names itself with control id 0; form controls keep their form ids;
// clones get fresh ids from the backend.
struct ControlRef {
    uint32_t window = 0;
    uint32_t control = 0;
    friend bool operator==(const ControlRef&, const ControlRef&) = default;
    bool is_window() const { return control == 0; }
    ControlRef window_ref() const { return {window, 0}; }
};

// Opaque handle of the platform's native window (HWND on Windows, an X11
// window id on Linux). Signed so that "greater than 0" tests read naturally.
using NativeHandle = int64_t;

enum class Prop {
    Left, Top, Width, Height,   // window: outer rectangle on screen; control: place in client area
    Visible, Enabled,
    Tag,                        // text, every control
    Caption,                    // text: window, label, transparent label, button
    Text,                       // text: edit box
    TextColour,                 // rgb value: edit box, labels
    PenColour,                  // rgb value: canvas
    TimerPeriod,                // milliseconds, 0 stops
    WindowState,                // 0 normal, 2 minimised
    WindowClassName,            // text
    SelectedItem,               // combo box, 0-based (-1 none)
    HeaderSide,                 // tab strip: 0 headers above the page, 1 below
    SelectedTab,                // tab strip, 0-based
    HeaderHeight, PageWidth, PageHeight,  // tab strip, read only
    LocationAddress, LocationTitle,       // web view, read only
    HeaderScroll,               // tab strip: first header shown, 0-based; the strip keeps it
                                // within what its headers need (0 while they all fit)
    HeaderReserve,              // tab strip: pixels at the end of the header row kept clear
                                // of headers and scroll arrows, for controls laid over it
    SecureMark,                 // edit box: the page's identity mark at its left end (a PageIdentity:
                                // 0 none, 1 secure, 2 not secure, 3 certificate let through, 4 the
                                // browser's own page); a click on it raises IdentityClicked
    Fullscreen,                 // window: 1 shows its web views alone, its other controls hidden
                                // without their Visible changing; the program sizes it to the screen
    Picture,                    // text: a picture button's set of pictures by name (the form's at load)
    AccessibleName,             // text: what a screen reader calls the control (the form's at load);
                                // a live control's change is announced
    AccessibleHint,             // text: what a screen reader adds about it (the key that does the same)
    ReaderMark,                 // edit box: the reader view's button at its right end (0 none, 1 the
                                // page on show reads as an article, 2 its reader page is on show);
                                // a click on it raises ReaderClicked
};

using PropValue = std::variant<int32_t, std::string>;

constexpr int32_t rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }
constexpr int rgb_red(int32_t c) { return c & 0xff; }
constexpr int rgb_green(int32_t c) { return (c >> 8) & 0xff; }
constexpr int rgb_blue(int32_t c) { return (c >> 16) & 0xff; }

struct Rect {  // left, top, width, height
    int32_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeRect {  // left, top, right, bottom (the native rectangle form)
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const EdgeRect&, const EdgeRect&) = default;
};

enum class RegistryRoot { CurrentUser, ClassesRoot };

enum class FormId : uint32_t {
    None = 0, Main = 1, Status = 2, Settings = 3, Downloads = 4,
    Favourites = 5, Suggestions = 6, History = 7, ClearData = 8,
    PageInfo = 9, FullscreenNotice = 10,
};

enum class EventKind {
    // windows
    Created, SizeChanged, PositionChanged, FirstActivated, Destroyed,
    // controls
    Clicked, GotFocus, LostFocus,
    KeyPressed,       // a = key code, b = modifier state (1 = Ctrl, 2 = Shift, 4 = Alt)
    CharInput,        // a = character code
    DoubleClicked,    // a = x, b = y, c = modifiers
    MouseDown,        // a = x, b = y, c = modifiers
    MouseMove,        // a = x, b = y, c = modifiers
    TimerTick,
    ListItemSelected, // a = selected index
    TabSelected,      // a = selected position
    TabClose,         // a = 0-based position
    // web view
    BeforeNavigate,       // text = address
    NewWindowRequested,   // request = the engine's pending request
    NavigateComplete,     // text = address; a = 1: a page of the browser's own under it (a failed load's, a held one)
    DownloadBegin, DownloadComplete,
    ProgressChange,       // a = progress, b = maximum
    StatusTextChange,     // text
    TitleChange,          // text
    CommandStateChange,   // a = command (1 forward, 2 back), b = enabled
    // program
    EndRequested,         // the system asks the program to end (a signal): raised on the start window
    // tab strip, again
    TabsScrolled,         // the user scrolled the headers; a = first header shown
    // downloads (raised on the main window; request = the download's id)
    DownloadStarted,      // a = 1 if the user's click asked for it, b = the page it came from (0 none),
                          //   text = the file name; the download waits until take_download
    DownloadProgress,     // a = percent (-1 unknown), b = total KiB (0 unknown), c = received KiB,
                          //   text = the name the file will have
    DownloadFinished,     // text = the file's final name
    DownloadFailed,       // a = 1 cancelled, 2 the file could not be written, 0 any other failure
    // a key of the shortcut table (see set_shortcut_keys): a = key code, b = modifiers as KeyPressed
    ShortcutKey,
    SecurityChange,       // a = the Connection of the page just committed; again with Mixed when it
                          //   takes parts of itself over a plain one later
    CloseAnswered,        // the page's answer to try_close: a = 1 it may close, 0 it stays
    PopupsBlocked,        // a = the popups of the page blocked so far
    RequestsBlocked,      // web view: a = the requests the content filters stopped on its page so far
                          //   (its frames' included); counted from 0 again after each commit
    CloseRequested,       // the desktop's close command on the start window (a window manager's
                          //   close, Alt+F4): the program decides; it stays open until then
    FindMatches,          // a = the matches of the text last looked for in the view's page (0 none)
    PageUnresponsive,     // a = 1: the page has not answered for seconds; 0: it answers again (or is gone)
    PageFullscreen,       // web view: a = 1 its page put an element in fullscreen, 0 it left fullscreen;
                          //   entering, b = the user's input on the view that led to it (PageInput), c = the
                          //   milliseconds since the view's last click (-1 none); the core may refuse the
                          //   entry from inside the event with leave_page_fullscreen
    OpenLinkInNewTab,     // web view: the user asked for a link in a new tab (a middle or Ctrl+click,
                          //   the context menu): text = the address, a = 1 show the tab at once
    PageClosed,           // web view: the page's own script closed its window (window.close())
    // raised on the window of the control a menu was shown below (Platform::show_menu)
    MenuChosen,           // a = the id of the item the user picked
    // the file chooser's outcome, raised on the start window; nothing when the user cancels
    UserFileOpened,       // a = purpose, b = 1 read (text = the bytes) or 0 could not be read
    UserFileSaved,        // a = purpose, b = 1 written or 0 not, text = the file's name
    // tab strip: the user's hand on a header
    TabMoved,             // a header dragged and dropped on the strip: a = from, b = to (0-based)
    TabMenuRequested,     // a right-click on a header: a = its position
    TabSoundClicked,      // a click on a header's speaker: a = its position
    TabHovered,           // the pointer came over a header: a = its position, -1 none
    AudioStateChange,     // web view: a = 1 its page plays sound, 0 it stopped
    // web view: its page asks for a permission, or would hand an address of a scheme the
    // browser does not show to a program (Platform::permission_request tells which);
    // request = the question's id, a = 1 when a user gesture started it, b = that gesture's
    // number (one number for everything one click or key press started; 0 none)
    PermissionRequested,
    // web view: its page asks what it may do (navigator.permissions.query); request = the
    // query's id, answered at once with Platform::answer_permission_query
    PermissionQueried,
    // the page's identity
    IdentityClicked,      // edit box: the user clicked the identity mark at its left end
    PagePoliciesAsked,    // web view: a page is about to load (text = its address); the handler gives
                          //   the site's policies (Platform::set_page_autoplay) before it returns
    NotificationAsked,    // web view: its page wants to show a desktop notification (request = its id,
                          //   text = the page's address); the handler shows or drops it
    NotificationClicked,  // web view: the user clicked a notification of its page
    SiteDataCounted,      // start window: what Platform::count_site_data found (text = the host,
                          //   a = 1 it keeps cookies, b = 1 it keeps other data)
    // raised on the start window by any backend whose launch of a desktop program failed
    NoProgram,            // a = what (0 a link, 1 a file, 2 a folder), b = 1: a program was found
                          //   but did not start; text = the link's scheme or the file's name
    // saved logins
    LoginSubmitted,       // web view: its page sent a login form (request = the offer's id,
                          //   Platform::login_offer); a = 1 over a secure connection
    LoginFormSeen,        // web view: its page shows a login form (text = its origin, as the
                          //   engine names it); a = 1 over a secure connection, b = 1 the
                          //   keyring keeps a login for the origin
    LoginStoreNews,       // start window: a = 1 the keyring's list was read (Platform::saved_logins),
                          //   0 the keyring refused to keep a login, 2 no keyring answers
    // web view: the user asked for its page's source from the context menu
    ViewSourceAsked,
    PageSaved,            // web view: Platform::save_page wrote the page (a = 1) or could not (a = 0);
                          //   text = the file's name
    // the reader view
    ArticleChecked,       // web view: its page, loaded to the end, reads as an article (a = 1) or not (a = 0)
    ReaderViewChanged,    // web view: a = 1 it now shows the reader page of its article, 0 it left it
    ReaderClicked,        // edit box: the user clicked the reader view's button at its right end
};

// What the user last did to a web view, as PageFullscreen tells it.
namespace PageInput {
inline constexpr int32_t Unknown = 0;    // the backend cannot tell
inline constexpr int32_t Key = 1;        // a key press
inline constexpr int32_t Click = 2;      // a mouse button press
inline constexpr int32_t BareKey = 3;    // a key that asks the page for nothing: a modifier alone, Esc, F11
}  // namespace PageInput

struct Event {
    EventKind kind{};
    FormId form = FormId::None;  // form of the window the sender lives on
    ControlRef sender;           // the instance that raised it (a clone, for clones)
    uint32_t handler = 0;        // form control id whose handlers serve it (the template, for clones)
    int32_t a = 0, b = 0, c = 0;
    std::string text;
    uint64_t request = 0;        // NewWindowRequested: the pending request
};

}  // namespace tavrel

namespace tavrel {

// What clear_browsing_data clears.
namespace ClearData {
inline constexpr int32_t History = 1;
inline constexpr int32_t Cookies = 2;  // cookies and what sites store
inline constexpr int32_t Cache = 4;
}  // namespace ClearData

// What the engine found wrong with a page's certificate (PageCertificate::problems).
namespace CertificateProblem {
inline constexpr int32_t UnknownIssuer = 1;  // not signed by an authority the system trusts
inline constexpr int32_t WrongHost = 2;      // made out for another site
inline constexpr int32_t NotYetValid = 4;
inline constexpr int32_t Expired = 8;
inline constexpr int32_t Revoked = 16;
inline constexpr int32_t Insecure = 32;      // signed by a method no longer safe
inline constexpr int32_t Other = 64;
}  // namespace CertificateProblem

// The connection a view reports with SecurityChange (its a).
namespace Connection {
inline constexpr int32_t Plain = 0;     // no secure connection (or none the engine tells of)
inline constexpr int32_t Valid = 1;     // secure, with a certificate the engine trusts
inline constexpr int32_t Accepted = 2;  // secure, with a certificate the user let through
inline constexpr int32_t Mixed = 3;     // secure, but parts of the page came over a plain one
}  // namespace Connection

// A site's autoplay policy, as the engine takes it.
namespace Autoplay {
inline constexpr int32_t Allow = 0;
inline constexpr int32_t WithoutSound = 1;
inline constexpr int32_t Never = 2;
}  // namespace Autoplay

// A visited page as the history keeps it.
struct HistoryEntry {
    std::string address;
    std::string title;
    int64_t last_visit_ms = 0;  // milliseconds since the epoch
    int32_t visits = 0;
};

}  // namespace tavrel
