#include "crashkit/crash_kit.h"

#include <exception>
#include <string>

#include "platform/platform.h"

#if defined(__unix__)
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/common/xdg_dirs.h"
#elif defined(_WIN32)
// The system calls live in the Windows backend; its header includes none of them.
#include "platform/win32/win32_crash.h"
#endif

namespace tavrel {

namespace {

// A fatal signal handler cannot be handed state, so the kit that started
// last is kept here; it is the process's one crash reporter.
CrashKit* g_kit = nullptr;
char g_report_path[4096];
char g_report_tmp[4096];

#if defined(__unix__)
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

// Writes the report with async-signal-safe calls only; returns the fd of the
// finished temporary file (renamed into place), or -1.
void write_report(const char* what, int sig) {
    if (!g_report_path[0]) return;
    int fd = ::open(g_report_tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    put(fd, "Tavrel crash report\nwhat: ");
    put(fd, what);
    put(fd, "\n");
    if (sig) {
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

[[noreturn]] void finish(const char* what, int sig) {
    // Whatever happens below, the process ends within two seconds.
    ::alarm(2);
    write_report(what, sig);
    if (g_kit && g_kit->options.report_routine) g_kit->options.report_routine(read_report());
    ::_exit(sig ? 128 + sig : 70);
}

void on_fatal_signal(int sig) {
    const char* name = sig == SIGSEGV ? "segmentation fault"
                       : sig == SIGBUS ? "bus error"
                       : sig == SIGFPE ? "arithmetic fault"
                       : sig == SIGILL ? "illegal instruction"
                       : sig == SIGABRT ? "abort"
                                        : "fatal signal";
    finish(name, sig);
}

void on_terminate() {
    std::string what = "uncaught exception";
    if (auto ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what += ": ";
            what += e.what();
        } catch (...) {
        }
    }
    finish(what.c_str(), 0);
}

void report_paths(CrashKit& kit) {
    // Without any home the report still has a place, though a shared one.
    std::string dir = xdg::cache_home();
    if (dir.empty()) dir = "/tmp";
    dir += "/tavrel";
    kit.report_dir = dir;
    std::string path = dir + "/last-crash.txt";
    std::string tmp = path + ".tmp";
    if (path.size() < sizeof g_report_path) {
        std::memcpy(g_report_path, path.c_str(), path.size() + 1);
        std::memcpy(g_report_tmp, tmp.c_str(), tmp.size() + 1);
    }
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
    std::set_terminate(on_terminate);
}

void ensure_report_dir(const std::string& dir) {
    // mkdir -p, quietly: a directory that cannot be made just means no report.
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0700);
}
#elif defined(_WIN32)
// Exit code of a fault that is not a system exception (a runtime error, an
// uncaught C++ exception).
constexpr unsigned kSoftwareFaultCode = 70;

[[noreturn]] void finish(const char* what, unsigned code) {
    win32_crash::write_report(what);
    if (g_kit && g_kit->options.report_routine) g_kit->options.report_routine(win32_crash::read_report());
    win32_crash::end_process(code);
}

void on_fault(const char* what, unsigned code) { finish(what, code); }

void on_terminate() {
    std::string what = "uncaught exception";
    if (auto ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what += ": ";
            what += e.what();
        } catch (...) {
        }
    }
    finish(what.c_str(), kSoftwareFaultCode);
}
#endif

}  // namespace

CrashKit::~CrashKit() {
    if (g_kit == this) g_kit = nullptr;
}

void crash_kit_startup(CrashKit& kit) {
    kit = CrashKit{};
    kit.started = true;
    g_kit = &kit;
#if defined(__unix__)
    report_paths(kit);
    install_handlers();
#elif defined(_WIN32)
    kit.report_dir = win32_crash::install(on_fault);
    std::set_terminate(on_terminate);
#endif
}

void crash_kit_set_options(CrashKit& kit, Platform& ui, const CrashKitOptions& options) {
    std::string keep_class = kit.owner_class;
    kit.options = options;
    if (options.owner_class.empty()) kit.owner_class = keep_class;
    else kit.owner_class = options.owner_class;
#if defined(__unix__)
    ensure_report_dir(kit.report_dir);
#elif defined(_WIN32)
    win32_crash::make_report_dir(kit.report_dir);
#endif
    if (!options.hook_given) crash_kit_hook(kit, ui);
}

void crash_kit_hook(CrashKit& kit, Platform& ui) {
    ++kit.hook_count;
    ui.set_runtime_error_hook([](const std::string& what) { crash_kit_fatal("runtime error: " + what); });
}

void crash_kit_fatal(const std::string& what) {
#if defined(__unix__)
    finish(what.c_str(), 0);
#elif defined(_WIN32)
    finish(what.c_str(), kSoftwareFaultCode);
#else
    std::abort();
#endif
}

}  // namespace tavrel
