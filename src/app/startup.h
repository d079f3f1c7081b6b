// The spine: start-up in its fixed order, the main window's created
// handling, and the orderly end.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

// The whole life of the program; returns the exit code.
int start_program(Program& p);
// start_program's steps before the message loop (state, exit routine,
// module start-ups, the main window). Tests drive the program from here.
void boot_program(Program& p);

void create_program_state(Program& p);
void exit_cleanup(Program& p);
void on_main_window_created(Program& p);
void crash_report_callback(const std::string& report);
// The system asks the program to end (the backend turns a signal into this).
void on_end_requested(Program& p);
void set_toolbar_tooltips(Program& p);

}  // namespace tavrel
