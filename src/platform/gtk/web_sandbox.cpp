#include "platform/gtk/web_sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "platform/common/xdg_dirs.h"

extern char** environ;

namespace tavrel {

namespace {

// Where the engine looks for its helpers; it runs them from these places.
const char* const kBwrap = "/usr/bin/bwrap";
const char* const kDbusProxy = "/usr/bin/xdg-dbus-proxy";

pid_t g_check = -1;         // the running check, or -1
const char* g_reason = nullptr;  // why the sandbox cannot run, once known

// The engine hands folders below these to the sandbox (its own data and
// cache, the desktop's font, sound and configuration folders). bubblewrap
// refuses to start when one of them lies below something that is not a
// folder, and the engine then ends the whole program: an absent folder is
// fine, a file in a folder's place is not.
bool blocks_sandbox(const std::string& path) {
    if (path.empty()) return false;
    struct stat st{};
    if (stat(path.c_str(), &st) == 0) return !S_ISDIR(st.st_mode);
    return errno == ENOTDIR;
}

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The browser's own folder in the user's cache: the only part of it a web
// process may write to.
std::string own_cache_folder() {
    const std::string root = xdg::cache_home();
    return root.empty() ? std::string() : root + "/tavrel";
}

// The socket folders a D-Bus address names (its "path=" entries; an
// abstract socket has none).
std::vector<std::string> socket_folders(const std::string& address) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = address.find("path=", at)) != std::string::npos) {
        const bool key_start = at == 0 || address[at - 1] == ':' || address[at - 1] == ',';
        at += 5;
        if (!key_start) continue;
        const size_t end = address.find_first_of(",;", at);
        gchar* path = g_uri_unescape_segment(address.c_str() + at,
                                             end == std::string::npos ? nullptr : address.c_str() + end, nullptr);
        if (path && path[0] == '/') {
            gchar* dir = g_path_get_dirname(path);
            out.push_back(dir);
            g_free(dir);
        }
        g_free(path);
    }
    return out;
}

// The accessibility bus address the engine will hand to its D-Bus proxy:
// the variable when set, else the session bus's accessibility service.
std::string accessibility_bus_address() {
    if (const char* v = std::getenv("AT_SPI_BUS_ADDRESS"); v && *v) return v;
    // Only an existing session bus is asked: asking for one that is not
    // configured could start a bus of its own.
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!(session && *session) &&
        !(runtime && *runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS)))
        return {};
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return {};
    std::string address;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                  nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000,
                                                  nullptr, nullptr);
    if (reply) {
        const gchar* a = nullptr;
        g_variant_get(reply, "(&s)", &a);
        if (a) address = a;
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return address;
}

// Points the variable at a socket in an empty folder of ours when the
// address's socket folder is gone, and says so; true when it did. The
// engine binds the socket folders of the session and accessibility buses
// into the sandbox of its D-Bus proxy, and a bind that fails ends the whole
// program at its first page. A bus whose folder is gone cannot be reached by
// anyone, so nothing is lost: the proxy starts, finds no bus behind the new
// address, and pages run without it.
bool replace_gone_bus(const char* variable, const std::string& address, const char* what) {
    for (const std::string& dir : socket_folders(address)) {
        if (g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) continue;
        const std::string own = own_cache_folder();
        if (own.empty()) return false;
        const std::string stand_in = own + "/no-bus";
        g_mkdir_with_parents(stand_in.c_str(), 0700);
        g_setenv(variable, ("unix:path=" + stand_in + "/" + what).c_str(), TRUE);
        std::fprintf(stderr, "tavrel: the %s bus %s cannot be reached (its folder %s does not exist); pages run "
                             "without it\n", what, address.c_str(), dir.c_str());
        return true;
    }
    return false;
}

void keep_bus_folders_bindable() {
    // With the session bus gone there is no accessibility bus to ask about.
    if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"); session && *session)
        if (replace_gone_bus("DBUS_SESSION_BUS_ADDRESS", session, "session")) return;
    replace_gone_bus("AT_SPI_BUS_ADDRESS", accessibility_bus_address(), "accessibility");
}

}  // namespace

void prepare_sandbox_environment() {
    // The user's own choice stands; the engine binds its folder as given.
    if (std::getenv("GST_REGISTRY")) return;
    const std::string own = own_cache_folder();
    if (own.empty()) return;
    const std::string folder = own + "/gstreamer-1.0";
    // Made now, so GStreamer in the web process finds a folder to keep its
    // registry in.
    g_mkdir_with_parents(folder.c_str(), 0700);
    g_setenv("GST_REGISTRY", (folder + "/registry.bin").c_str(), TRUE);
}

void start_sandbox_check() {
    if (g_check > 0 || g_reason) return;
    // The user has said no; the engine honours that on its own.
    if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) return;
    if (access(kBwrap, X_OK) != 0 || access(kDbusProxy, X_OK) != 0) {
        g_reason = "bubblewrap or xdg-dbus-proxy is not installed";
        return;
    }
    // The namespaces the engine's sandbox asks for, tried on an empty
    // command. It runs while the toolkit starts, so it costs no wait.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(kBwrap), const_cast<char*>("--unshare-all"),
                    const_cast<char*>("--die-with-parent"), const_cast<char*>("--ro-bind"),
                    const_cast<char*>("/"), const_cast<char*>("/"), const_cast<char*>("/bin/true"), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kBwrap, &actions, nullptr, argv, environ) == 0) g_check = pid;
    else g_reason = "bubblewrap could not be started";
    posix_spawn_file_actions_destroy(&actions);
}

void apply_web_sandbox(WebKitWebContext* context, const std::string& data_dir, const std::string& cache_dir) {
    if (std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")) return;
    if (g_check < 0 && !g_reason) start_sandbox_check();
    if (g_check > 0) {
        int status = 0;
        pid_t got;
        do got = waitpid(g_check, &status, 0);
        while (got < 0 && errno == EINTR);
        g_check = -1;
        if (got < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            g_reason = "this system does not let bubblewrap create the namespaces it needs";
    }
    if (!g_reason) {
        const std::string home = env_or("HOME", "");
        for (const std::string& dir : {data_dir, cache_dir, home, env_or("XDG_CONFIG_HOME", home + "/.config"),
                                       env_or("XDG_DATA_HOME", home + "/.local/share"),
                                       env_or("XDG_CACHE_HOME", home + "/.cache"), env_or("XDG_RUNTIME_DIR", "")})
            if (blocks_sandbox(dir)) {
                g_reason = "a file stands where one of its folders goes";
                break;
            }
    }
    if (g_reason) {
        static bool said = false;
        if (!said) std::fprintf(stderr, "tavrel: web pages run without the engine's sandbox: %s\n", g_reason);
        said = true;
        return;
    }
    // No paths of ours go in beyond the media cache folder
    // (prepare_sandbox_environment): cookies, local storage, the cache and
    // downloads are the network process's, which the engine runs outside
    // the sandbox, and the web process reads only what the engine's own
    // rules bind (fonts, themes, the libraries).
    keep_bus_folders_bindable();
    webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace tavrel
