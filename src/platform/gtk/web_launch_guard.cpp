#include "platform/gtk/web_launch_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gio/gio.h>
#include <glib-unix.h>

namespace tavrel {

namespace {

// The engine spawns its helpers through GSubprocess, with the helper's
// argument list ending in: process kind, connection socket, PID socket.
// Nothing in its API reaches that socket, so the hook sits on the class:
// its argv property is noted as it is set, and its spawn (the GInitable
// init) keeps a copy of the PID socket's far end before the engine closes
// its own copy after the spawn.
GQuark g_argv_quark = 0;
GParamSpec* g_argv_spec = nullptr;
void (*g_base_set_property)(GObject*, guint, const GValue*, GParamSpec*) = nullptr;
gboolean (*g_base_init)(GInitable*, GCancellable*, GError**) = nullptr;

// How long a stand-in stays a zombie: its id is what the engine now holds
// for the helper, and an unreaped zombie cannot be mistaken for anyone
// else when the engine signals that id while it tears the helper down.
constexpr guint kStandInSeconds = 60;

bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

bool is_engine_helper(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const size_t n = std::strlen(base);
    return std::strncmp(base, "WebKit", 6) == 0 && n > 13 && std::strcmp(base + n - 7, "Process") == 0;
}

// The PID socket's far end, as the helper will get it, copied; -1 when the
// arguments are not an engine helper's or the descriptor is no such socket.
int copy_pid_socket(gchar** argv) {
    int n = 0;
    while (argv[n]) ++n;
    int helper = -1;
    for (int i = 0; i < n; ++i)
        if (is_engine_helper(argv[i])) helper = i;
    if (helper < 0 || helper + 3 != n - 1) return -1;
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(argv[n - 1], &end, 10);
    if (errno || end == argv[n - 1] || *end || fd < 0 || fd > 65535) return -1;
    int type = 0, domain = 0;
    socklen_t len = sizeof type;
    if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) return -1;
    len = sizeof domain;
    if (getsockopt(int(fd), SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0 || domain != AF_UNIX) return -1;
    return fcntl(int(fd), F_DUPFD_CLOEXEC, 3);
}

struct Launch {
    int peer = -1;   // our copy of the helper's end of the PID socket
    int pidfd = -1;  // the spawned process (the helper, or the sandbox launcher around it)
    guint peer_watch = 0;
    guint exit_watch = 0;
    std::string what;  // the helper's program, for the trace
};

void finish(Launch* l) {
    if (l->peer_watch) g_source_remove(l->peer_watch);
    if (l->exit_watch) g_source_remove(l->exit_watch);
    if (l->peer >= 0) close(l->peer);
    if (l->pidfd >= 0) close(l->pidfd);
    delete l;
}

gboolean reap_stand_in(gpointer data) {
    const pid_t pid = pid_t(GPOINTER_TO_INT(data));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return G_SOURCE_REMOVE;
}

// The helper ended before the engine heard from it: a child of ours sends
// the byte, so the engine's reader gets an id and goes on to find the
// helper's connection closed.
void stand_in(Launch* l) {
    // No fork handlers: libraries' handlers need not be safe in a child of
    // a process with threads, and this child only sends one byte.
    const pid_t pid = _Fork();
    if (pid == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        const char byte = 0;
        ssize_t sent;
        do sent = send(l->peer, &byte, 1, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        _exit(sent == 1 ? 0 : 1);
    }
    if (pid < 0) {
        std::fprintf(stderr, "tavrel: %s ended at its start, and no stand-in could be made: %s\n",
                     l->what.c_str(), std::strerror(errno));
        return;
    }
    std::fprintf(stderr, "tavrel: %s ended at its start; the engine treats it as crashed\n", l->what.c_str());
    g_timeout_add_seconds(kStandInSeconds, reap_stand_in, GINT_TO_POINTER(int(pid)));
}

bool peer_closed(int fd) {
    struct pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
}

// The engine closed its end: it has read the helper's id (or given up on
// it); our copy is of no further use.
gboolean on_engine_done(gint, GIOCondition, gpointer data) {
    auto* l = static_cast<Launch*>(data);
    l->peer_watch = 0;
    finish(l);
    return G_SOURCE_REMOVE;
}

gboolean on_spawned_exit(gint, GIOCondition, gpointer data) {
    auto* l = static_cast<Launch*>(data);
    l->exit_watch = 0;
    // A byte the helper sent may still wait unread in the socket: the
    // stand-in's then waits behind it and is never read, which is harmless.
    if (!peer_closed(l->peer)) stand_in(l);
    finish(l);
    return G_SOURCE_REMOVE;
}

void watch_launch(GSubprocess* process, int peer, const char* what) {
    auto* l = new Launch;
    l->peer = peer;
    l->what = what;
    errno = ESRCH;
    if (const char* id = g_subprocess_get_identifier(process))
        l->pidfd = int(syscall(SYS_pidfd_open, pid_t(std::atoi(id)), 0));
    if (l->pidfd < 0) {
        // Gone already (and reaped), or a kernel without pidfd_open: decide now.
        if (errno == ESRCH && !peer_closed(peer)) stand_in(l);
        if (errno != ESRCH && tracing())
            std::fprintf(stderr, "tavrel: cannot watch the start of %s: %s\n", what, std::strerror(errno));
        finish(l);
        return;
    }
    l->peer_watch = g_unix_fd_add(peer, GIOCondition(G_IO_HUP | G_IO_ERR), on_engine_done, l);
    l->exit_watch = g_unix_fd_add(l->pidfd, G_IO_IN, on_spawned_exit, l);
}

void note_argv(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    if (pspec == g_argv_spec) {
        auto* argv = static_cast<gchar**>(g_value_get_boxed(value));
        g_object_set_qdata_full(object, g_argv_quark, g_strdupv(argv), reinterpret_cast<GDestroyNotify>(g_strfreev));
    }
    g_base_set_property(object, id, value, pspec);
}

gboolean guarded_spawn(GInitable* initable, GCancellable* cancellable, GError** error) {
    auto* argv = static_cast<gchar**>(g_object_get_qdata(G_OBJECT(initable), g_argv_quark));
    const int peer = argv ? copy_pid_socket(argv) : -1;
    const gboolean ok = g_base_init(initable, cancellable, error);
    if (peer >= 0) {
        if (!ok) {
            close(peer);
        } else {
            int n = 0;
            while (argv[n + 1]) ++n;
            const char* helper = argv[n - 3];
            const char* base = std::strrchr(helper, '/');
            watch_launch(G_SUBPROCESS(initable), peer, base ? base + 1 : helper);
        }
    }
    return ok;
}

}  // namespace

void guard_web_process_launches() {
    if (g_base_init) return;
    // Kept for the life of the program: the hooks live in the class.
    auto* klass = static_cast<GObjectClass*>(g_type_class_ref(G_TYPE_SUBPROCESS));
    auto* initable = static_cast<GInitableIface*>(g_type_interface_peek(klass, G_TYPE_INITABLE));
    g_argv_spec = g_object_class_find_property(klass, "argv");
    if (!initable || !initable->init || !g_argv_spec || !klass->set_property) {
        std::fprintf(stderr, "tavrel: cannot watch the engine's process starts here\n");
        return;
    }
    g_argv_quark = g_quark_from_static_string("tavrel-launch-argv");
    g_base_set_property = klass->set_property;
    klass->set_property = note_argv;
    g_base_init = initable->init;
    initable->init = guarded_spawn;
}

}  // namespace tavrel
