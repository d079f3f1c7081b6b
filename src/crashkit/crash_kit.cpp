/*
 * Funnels system faults, std::terminate and runtime errors into finish, which writes the report,
 * passes it to the program's routine and ends the process. The system half and the current kit are
 * process-wide pointers. Start-up comes first: it resets the kit and gets the report directory
 * that crash_kit_set_options then creates.
 */
#include "crashkit/crash_kit.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "crashkit/crash_system.h"
#include "platform/platform.h"

namespace tavrel {

namespace {

// Exit code of a fault that is not a system fault (a runtime error, an
// uncaught C++ exception).
constexpr unsigned kSoftwareFaultCode = 70;

// A fault handler cannot be handed state, so the kit that started last is
// kept here; it is the process's one crash reporter.
CrashKit* g_kit = nullptr;

#if defined(__unix__)
const CrashSystem* g_system = &posix_crash_system;
#else
const CrashSystem* g_system = nullptr;
#endif

[[noreturn]] void finish(const char* what, unsigned code) {
    // The routine below is handed what read_report returns, so the write must come first.
    if (g_system) g_system->write_report(what);
    if (g_kit && g_kit->options.report_routine)
        g_kit->options.report_routine(g_system ? g_system->read_report() : std::string());
    if (g_system) g_system->end_process(code);
    std::_Exit(int(code));
}

void on_fault(const char* what, unsigned code) { finish(what, code); }

void on_terminate() {
    std::string what = "uncaught exception";
    // Null when terminate was called with no exception in flight; the bare text is then reported.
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

}  // namespace

void crash_kit_use_system(const CrashSystem& system) {
    // A static copy, so the caller's table need not outlive this call.
    static CrashSystem given;
    given = system;
    g_system = &given;
}

CrashKit::~CrashKit() {
    // Destroying an older kit leaves a later one registered.
    if (g_kit == this) g_kit = nullptr;
}

void crash_kit_startup(CrashKit& kit) {
    kit = CrashKit{};
    kit.started = true;
    g_kit = &kit;
    if (g_system) kit.report_dir = g_system->install(on_fault);
    std::set_terminate(on_terminate);
}

void crash_kit_set_options(CrashKit& kit, Platform& ui, const CrashKitOptions& options) {
    kit.options = options;
    if (g_system) g_system->make_report_dir(kit.report_dir);
    // With hook_given set, the caller must run crash_kit_hook itself to have runtime errors
    // reported.
    if (!options.hook_given) crash_kit_hook(kit, ui);
}

void crash_kit_hook(CrashKit& kit, Platform& ui) {
    ++kit.hook_count;
    ui.set_runtime_error_hook([](const std::string& what) { crash_kit_fatal("runtime error: " + what); });
}

void crash_kit_fatal(const std::string& what) { finish(what.c_str(), kSoftwareFaultCode); }

std::string crash_kit_report_path(const CrashKit& kit) {
    // Empty before start-up, and still empty after it without a system half.
    if (kit.report_dir.empty()) return {};
#if defined(_WIN32)
    return kit.report_dir + "\\last-crash.txt";
#else
    return kit.report_dir + "/last-crash.txt";
#endif
}

std::string crash_kit_kept_report() { return g_system ? g_system->read_report() : std::string(); }

}  // namespace tavrel
