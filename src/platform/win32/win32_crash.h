// The crash-reporting kit's Windows half: where the report goes, the
// process-wide fault filter, and writing the report with nothing but the
// system's own calls. No header of the system is needed to use it.
#pragma once

#include <string>

namespace tavrel::win32_crash {

// What the fault filter calls: a description of the fault and the exit
// code to end with. It must not return.
using FaultRoutine = void (*)(const char* what, unsigned exit_code);

// Keeps the system from showing its fault and error dialogs, installs the
// unhandled-exception filter, and returns the report directory
// (%LOCALAPPDATA%\tavrel, UTF-8). Nothing is created yet.
std::string install(FaultRoutine on_fault);
// Makes the report directory, quietly.
void make_report_dir(const std::string& dir);
// Writes the report: the description, the process id and the addresses on
// the stack, each with its module. Never throws; a failure leaves no report.
void write_report(const char* what);
// The last report, or the empty text.
std::string read_report();
[[noreturn]] void end_process(unsigned exit_code);

}  // namespace tavrel::win32_crash
