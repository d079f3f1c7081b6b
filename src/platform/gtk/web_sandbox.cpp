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

#include <webkit2/webkit2.h>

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

}  // namespace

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
    // No paths of ours go in: cookies, local storage, the cache and
    // downloads are the network process's, which the engine runs outside
    // the sandbox, and the web process reads only what the engine's own
    // rules bind (fonts, themes, the libraries).
    webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace tavrel
