// The crash kit's POSIX half: fatal signals, the report under the user's
// cache directory, written with async-signal-safe calls only.
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crashkit/crash_system.h"
#include "platform/common/xdg_dirs.h"

namespace tavrel {

namespace {

char g_report_path[4096];
char g_report_tmp[4096];
CrashFaultRoutine g_on_fault = nullptr;
// The fatal signal being handled, 0 for a fault that is not a signal.
volatile sig_atomic_t g_signal = 0;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

void put(int fd, const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            return;
        }
        s += w;
        n -= size_t(w);
    }
}

void put_number(int fd, long v) {
    char buf[32];
    int i = 31;
    buf[i] = 0;
    bool neg = v < 0;
    unsigned long u = neg ? 0ul - (unsigned long)v : (unsigned long)v;
    do {
        buf[--i] = char('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (neg) buf[--i] = '-';
    put(fd, buf + i);
}

// Writes the report into a temporary file beside the kept one and renames it
// into place; nothing is returned: a failure at any step leaves no report.
void write_report(const char* what) {
    // Whatever happens from here on, the process ends within two seconds.
    ::alarm(2);
    if (!g_report_path[0]) return;
    int fd = ::open(g_report_tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    put(fd, "Tavrel crash report\nwhat: ");
    put(fd, what);
    put(fd, "\n");
    if (const int sig = g_signal) {
        put(fd, "signal: ");
        put_number(fd, sig);
        put(fd, "\n");
    }
    put(fd, "pid: ");
    put_number(fd, long(::getpid()));
    put(fd, "\nbacktrace:\n");
    void* frames[64];
    int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, fd);
    ::fsync(fd);
    ::close(fd);
    ::rename(g_report_tmp, g_report_path);
}

std::string read_report() {
    std::string text;
    int fd = ::open(g_report_path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buf[4096];
    ssize_t r;
    while ((r = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, size_t(r));
    ::close(fd);
    return text;
}

void end_process(unsigned exit_code) { ::_exit(int(exit_code)); }

void on_fatal_signal(int sig) {
    const char* name = sig == SIGSEGV ? "segmentation fault"
                       : sig == SIGBUS ? "bus error"
                       : sig == SIGFPE ? "arithmetic fault"
                       : sig == SIGILL ? "illegal instruction"
                       : sig == SIGABRT ? "abort"
                                        : "fatal signal";
    g_signal = sig;
    if (g_on_fault) g_on_fault(name, 128u + unsigned(sig));
    ::_exit(128 + sig);
}

std::string report_paths() {
    // Without any home the report still has a place, though a shared one.
    std::string dir = xdg::cache_home();
    if (dir.empty()) dir = "/tmp";
    dir += "/tavrel";
    std::string path = dir + "/last-crash.txt";
    std::string tmp = path + ".tmp";
    if (path.size() < sizeof g_report_path) {
        std::memcpy(g_report_path, path.c_str(), path.size() + 1);
        std::memcpy(g_report_tmp, tmp.c_str(), tmp.size() + 1);
    }
    return dir;
}

void install_handlers() {
    static char alt_stack[64 * 1024];
    stack_t ss{};
    ss.ss_sp = alt_stack;
    ss.ss_size = sizeof alt_stack;
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
}

std::string install(CrashFaultRoutine on_fault) {
    g_on_fault = on_fault;
    std::string dir = report_paths();
    install_handlers();
    return dir;
}

void make_report_dir(const std::string& dir) {
    // mkdir -p, quietly: a directory that cannot be made just means no report.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
}

}  // namespace

const CrashSystem posix_crash_system = {install, make_report_dir, write_report, read_report, end_process};

}  // namespace tavrel
