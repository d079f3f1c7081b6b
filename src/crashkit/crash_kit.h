// The crash-reporting kit: catches fatal signals, uncaught exceptions and the
// runtime's own errors, composes a report with a backtrace, hands it to the
// program's report routine, keeps the last report in the user's cache
// directory, shows the user nothing, and ends the process.
//
// The kit is written once; what it needs of the operating system is its
// system half (CrashSystem). The POSIX half is part of the kit; a program on
// another system hands its own in with crash_kit_use_system before start-up,
// so the core links no backend.
#pragma once

#include <string>

namespace tavrel {

class Platform;

using CrashReportRoutine = void (*)(const std::string& report);

struct CrashKitOptions {
    CrashReportRoutine report_routine = nullptr;
    // The program asks for no message and for the whole process to end,
    // which is all this kit ever does: a user never sees a crash dialog, and
    // a process after a fault is in no state to go on with one thread less.
    // The kit keeps what it was asked; it acts on neither value.
    int show_message = 1;
    int end_thread_only = 1;
    bool hook_given = false;       // not given: the option routine hooks itself
    // Taken and kept, acted on by nothing: the kit owns no window (the
    // program passes an empty class), every report holds the backtrace, the
    // signal and the program's name, and the kit has no number option.
    std::string owner_class;
    bool with_backtrace = true;
    bool with_signal = true;
    bool with_program_info = true;
    int number_option = 0;
};

struct CrashKit {
    CrashKitOptions options;
    std::string report_dir;        // where the last report is kept
    int hook_count = 0;            // how often the runtime hook was registered
    bool started = false;

    CrashKit() = default;
    CrashKit& operator=(const CrashKit&) = default;
    ~CrashKit();  // the process has no crash reporter once its kit is gone
};

// What the system's fault handlers call: a description of the fault and the
// exit code to end with. It does not return.
using CrashFaultRoutine = void (*)(const char* what, unsigned exit_code);

// The system half of the kit. Everything but install and make_report_dir
// runs after a fault, on a possibly broken heap.
struct CrashSystem {
    // Installs the system's fault handlers, which call on_fault, and returns
    // the report directory (UTF-8). Nothing is created yet.
    std::string (*install)(CrashFaultRoutine on_fault);
    // Makes the report directory, quietly.
    void (*make_report_dir)(const std::string& dir);
    // Writes and keeps the report of a fault. Never throws; a failure leaves
    // no report.
    void (*write_report)(const char* what);
    // The last report, or the empty text.
    std::string (*read_report)();
    // Ends the process at once with the exit code.
    void (*end_process)(unsigned exit_code);
};

// The system half every kit of the process uses from its start-up on. On a
// POSIX system the kit's own is used unless another is given.
void crash_kit_use_system(const CrashSystem& system);

// Module start-up: prepares the state and its defaults, installs the fatal
// signal and terminate handlers.
void crash_kit_startup(CrashKit& kit);
// Stores the options; without a hook option it calls crash_kit_hook itself.
void crash_kit_set_options(CrashKit& kit, Platform& ui, const CrashKitOptions& options);
// Registers the kit's handler for the runtime's errors.
void crash_kit_hook(CrashKit& kit, Platform& ui);
// Composes the report for a fault, hands it on, keeps it, ends the process.
[[noreturn]] void crash_kit_fatal(const std::string& what);
// Where the kit keeps the last report, and that report ("" for none): the
// program's next start tells the user about a report it has not told of.
std::string crash_kit_report_path(const CrashKit& kit);
std::string crash_kit_kept_report();

}  // namespace tavrel
