// The crash-reporting kit: catches fatal signals, uncaught exceptions and the
// runtime's own errors, composes a report with a backtrace, hands it to the
// program's report routine, keeps the last report in the user's cache
// directory, shows the user nothing, and ends the process.
#pragma once

#include <functional>
#include <string>

namespace tavrel {

class Platform;

using CrashReportRoutine = void (*)(const std::string& report);

struct CrashKitOptions {
    CrashReportRoutine report_routine = nullptr;
    int show_message = 1;          // given 0: never show the user anything
    int end_thread_only = 1;       // given 0: a fault ends the whole process
    bool hook_given = false;       // not given: the option routine hooks itself
    std::string owner_class;       // empty: keep the default
    bool with_backtrace = true;    // the three report switches, on when not given
    bool with_signal = true;
    bool with_program_info = true;
    int number_option = 0;         // 0: keep the default
};

struct CrashKit {
    CrashKitOptions options;
    std::string owner_class = "TavrelCrashKit";
    std::string report_dir;        // where the last report is kept
    int hook_count = 0;            // how often the runtime hook was registered
    bool started = false;

    CrashKit() = default;
    CrashKit& operator=(const CrashKit&) = default;
    ~CrashKit();  // the process has no crash reporter once its kit is gone
};

// Module start-up: prepares the state and its defaults, installs the fatal
// signal and terminate handlers.
void crash_kit_startup(CrashKit& kit);
// Stores the options; without a hook option it calls crash_kit_hook itself.
void crash_kit_set_options(CrashKit& kit, Platform& ui, const CrashKitOptions& options);
// Registers the kit's handler for the runtime's errors.
void crash_kit_hook(CrashKit& kit, Platform& ui);
// Composes the report for a fault, hands it on, keeps it, ends the process.
[[noreturn]] void crash_kit_fatal(const std::string& what);

}  // namespace tavrel
