// The single-instance half of the native operations on X11: a per-user lock
// that dies with its process, window marks as X properties, the walk over
// the top-level windows from the top of the stacking order, and a restore
// that does not take the focus. On Wayland, where no client sees another's
// windows, the marked instance stands for its window on the session bus
// (gtk_instance_bus.h).
#include "platform/gtk/gtk_native.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/gtk/gtk_wayland.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {

namespace {

// Handles above this are the runtime's control handles, not X11 ids.
constexpr NativeHandle kLargestWindowId = (NativeHandle(1) << 32) - 1;

// How deep below a top-level window the client carrying our mark may lie:
// a window manager's frame holds the client one or two levels down.
constexpr int kClientSearchDepth = 3;

// _NET_WM_STATE request fields.
constexpr long kNetWmStateRemove = 0;
constexpr long kSourceApplication = 1;
// How long a restore waits for the window manager before mapping the window
// itself: at most 25 x 10 ms, once, at start-up.
constexpr int kRestoreWaitSteps = 25;
constexpr useconds_t kRestoreWaitStepUs = 10000;

GdkDisplay* x11_display() {
    GdkDisplay* d = gdk_display_get_default();
    return d && GDK_IS_X11_DISPLAY(d) ? d : nullptr;
}

Display* xdisplay() {
    GdkDisplay* d = x11_display();
    return d ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}

bool plausible_window(NativeHandle w) { return w > 0 && w <= kLargestWindowId; }

// Wayland: the walk over the windows finds one, the marked instance's, as
// the lock being held says there is one. Only that instance knows whether
// its window is minimised, so the guard's restore goes to it as a request
// it carries out only then. No X window has ids this small.
constexpr NativeHandle kWaylandDesktop = 1;
constexpr NativeHandle kWaylandMarkedWindow = 2;

// Other processes' windows can vanish at any moment; a request on a gone
// window must not end this program through Xlib's default error handler.
class ErrorTrap {
public:
    ErrorTrap() : display_(x11_display()) {
        if (display_) gdk_x11_display_error_trap_push(display_);
    }
    ~ErrorTrap() {
        if (display_ && !popped_) gdk_x11_display_error_trap_pop_ignored(display_);
    }
    // Waits for the server and tells whether any request inside failed.
    bool failed() {
        popped_ = true;
        return display_ && gdk_x11_display_error_trap_pop(display_) != 0;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    GdkDisplay* display_;
    bool popped_ = false;
};

// The 32-bit items of a window property, or nothing when it is missing or
// of another type. Call inside an ErrorTrap.
std::vector<unsigned long> read_cardinals(Display* dpy, Window w, Atom property, Atom type,
                                          long max_items) {
    std::vector<unsigned long> out;
    Atom actual_type = 0;
    int actual_format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, property, 0, max_items, False, type, &actual_type,
                           &actual_format, &count, &after, &data) != Success)
        return out;
    if (data && actual_type == type && actual_format == 32) {
        // Xlib hands format-32 items back as longs, whatever long's width.
        auto* items = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) out.push_back(items[i] & 0xffffffffUL);
    }
    if (data) XFree(data);
    return out;
}

// An atom only if some client created it already: a property nobody ever
// set cannot be on any window.
Atom existing_atom(Display* dpy, const char* name) { return XInternAtom(dpy, name, True); }

std::vector<Window> children_top_first(Display* dpy, Window parent) {
    std::vector<Window> out;
    Window root_ret = 0, parent_ret = 0;
    Window* kids = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, parent, &root_ret, &parent_ret, &kids, &n) && kids) {
        // XQueryTree lists the children bottom to top.
        for (unsigned int i = n; i-- > 0;) out.push_back(kids[i]);
    }
    if (kids) XFree(kids);
    return out;
}

// The application window inside a top-level window: itself when no window
// manager wraps it, else the descendant the manager marked with WM_STATE.
Window client_of(Display* dpy, Window top, Atom wm_state) {
    if (wm_state == 0) return top;
    if (!read_cardinals(dpy, top, wm_state, wm_state, 1).empty()) return top;
    std::deque<std::pair<Window, int>> queue{{top, 0}};
    while (!queue.empty()) {
        auto [w, depth] = queue.front();
        queue.pop_front();
        if (depth >= kClientSearchDepth) continue;
        for (Window child : children_top_first(dpy, w)) {
            if (!read_cardinals(dpy, child, wm_state, wm_state, 1).empty()) return child;
            queue.push_back({child, depth + 1});
        }
    }
    return top;
}

// --- the lock -------------------------------------------------------------------

bool private_directory(const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// A directory only this user can write to, so that nobody else can plant or
// hold the lock file: the session's runtime directory, or our own under /tmp.
std::string lock_directory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (private_directory(runtime)) return runtime;
    }
    const std::string dir = "/tmp/tavrel-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
    return dir;
}

std::string plain_file_part(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.';
        out.push_back(plain ? char(c) : '_');
    }
    return out;
}

// One lock per name and display: like a session's named objects, instances
// on another X display or another compositor (a second login, a test
// server) neither see nor restore each other's windows, so they must not
// share the lock either. A Wayland display's name is its socket's.
std::string lock_file_name(const std::string& name) {
    GdkDisplay* d = gdk_display_get_default();
    const char* display = d ? gdk_display_get_name(d) : nullptr;
    return "tavrel-" + plain_file_part(name) + "-display" + plain_file_part(display ? display : "") +
           ".lock";
}

}  // namespace

GtkNative::~GtkNative() {
    for (auto& [handle, fd] : locks_) ::close(fd);
}

// flock is released by the kernel when the last descriptor goes, however the
// process ends; close-on-exec keeps the engine's child processes from
// inheriting it and outliving us with the lock.
NativeOps::MutexResult GtkNative::create_named_mutex(const std::string& name) {
    const std::string dir = lock_directory();
    if (dir.empty()) return {};
    const std::string path = dir + "/" + lock_file_name(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    bool held_elsewhere = rc != 0 && errno == EWOULDBLOCK;
    if (rc != 0 && !held_elsewhere) {
        ::close(fd);
        return {};
    }
    uint64_t handle = next_id_++;
    locks_[handle] = fd;
    return {handle, held_elsewhere};
}

void GtkNative::close_handle(uint64_t handle) {
    auto it = locks_.find(handle);
    if (it == locks_.end()) return;
    ::close(it->second);
    locks_.erase(it);
}

bool GtkNative::set_window_mark(NativeHandle window, const std::string& name, int64_t value) {
    // A Wayland window carries no marks another client could read: the
    // marked instance owns a name on the session bus instead.
    if (display_is_wayland()) {
        if (value != 1 || name.empty()) return false;
        platform_.own_instance_name(window);
        return true;
    }
    Display* dpy = xdisplay();
    if (!dpy || !plausible_window(window) || name.empty()) return false;
    ErrorTrap trap;
    Atom atom = XInternAtom(dpy, name.c_str(), False);
    unsigned long item = static_cast<unsigned long>(value) & 0xffffffffUL;
    XChangeProperty(dpy, Window(window), atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&item), 1);
    return !trap.failed();
}

int64_t GtkNative::get_window_mark(NativeHandle window, const std::string& name) {
    if (display_is_wayland()) return window == kWaylandMarkedWindow && !name.empty() ? 1 : 0;
    Display* dpy = xdisplay();
    if (!dpy || !plausible_window(window) || name.empty()) return 0;
    ErrorTrap trap;
    Atom atom = existing_atom(dpy, name.c_str());
    if (atom == 0) return 0;
    auto items = read_cardinals(dpy, Window(window), atom, XA_CARDINAL, 1);
    return items.empty() ? 0 : int64_t(items[0]);
}

NativeHandle GtkNative::desktop_window() {
    if (display_is_wayland()) return kWaylandDesktop;
    Display* dpy = xdisplay();
    return dpy ? NativeHandle(DefaultRootWindow(dpy)) : 0;
}

// The walk is taken once, as a snapshot: the next_window calls that follow
// step through it, so windows appearing meanwhile cannot loop the scan.
NativeHandle GtkNative::first_child_window(NativeHandle parent) {
    walk_.clear();
    if (display_is_wayland()) {
        if (parent != kWaylandDesktop) return 0;
        walk_.push_back(Window(kWaylandMarkedWindow));
        return kWaylandMarkedWindow;
    }
    Display* dpy = xdisplay();
    if (!dpy || !plausible_window(parent)) return 0;
    ErrorTrap trap;
    const bool from_root = Window(parent) == DefaultRootWindow(dpy);
    const Atom wm_state = existing_atom(dpy, "WM_STATE");
    for (Window w : children_top_first(dpy, Window(parent)))
        walk_.push_back(from_root ? client_of(dpy, w, wm_state) : w);
    return walk_.empty() ? 0 : NativeHandle(walk_.front());
}

NativeHandle GtkNative::next_window(NativeHandle window) {
    for (size_t i = 0; i + 1 < walk_.size(); ++i)
        if (NativeHandle(walk_[i]) == window) return NativeHandle(walk_[i + 1]);
    return 0;
}

bool GtkNative::is_minimised(NativeHandle window) {
    // The marked instance checks for itself when asked to restore.
    if (display_is_wayland()) return window == kWaylandMarkedWindow;
    Display* dpy = xdisplay();
    if (!dpy || !plausible_window(window)) return false;
    ErrorTrap trap;
    if (Atom wm_state = existing_atom(dpy, "WM_STATE")) {
        auto state = read_cardinals(dpy, Window(window), wm_state, wm_state, 2);
        if (!state.empty() && state[0] == IconicState) return true;
    }
    Atom net_state = existing_atom(dpy, "_NET_WM_STATE");
    Atom hidden = existing_atom(dpy, "_NET_WM_STATE_HIDDEN");
    if (net_state && hidden) {
        for (unsigned long a : read_cardinals(dpy, Window(window), net_state, XA_ATOM, 64))
            if (a == hidden) return true;
    }
    return false;
}

void GtkNative::restore_window(NativeHandle window) {
    if (display_is_wayland()) {
        if (window == kWaylandMarkedWindow) platform_.ask_marked_instance_to_restore();
        return;
    }
    Display* dpy = xdisplay();
    if (!dpy || !plausible_window(window)) return;
    {
        // Asking the window manager to clear the hidden state de-iconifies
        // the window where it was in the stacking order and leaves the focus
        // alone; mapping it, the other way to leave the iconic state, makes
        // managers activate and raise it.
        ErrorTrap trap;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Window(window);
        e.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = kNetWmStateRemove;
        e.xclient.data.l[1] = long(XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False));
        e.xclient.data.l[2] = 0;
        e.xclient.data.l[3] = kSourceApplication;
        XSendEvent(dpy, DefaultRootWindow(dpy), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(dpy);
    }
    // A manager may ignore that request; then mapping is the only way left.
    for (int i = 0; i < kRestoreWaitSteps; ++i) {
        XSync(dpy, False);
        if (!is_minimised(window)) return;
        ::usleep(kRestoreWaitStepUs);
    }
    ErrorTrap trap;
    XMapWindow(dpy, Window(window));
    XFlush(dpy);
}

}  // namespace tavrel
