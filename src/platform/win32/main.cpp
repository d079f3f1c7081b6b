// The browser's entry on Windows.
#include <memory>

#include "app/startup.h"
#include "base/program.h"
#include "crashkit/crash_kit.h"
#include "platform/runtime/runtime.h"
#include "platform/win32/win32_crash.h"
#include "platform/win32/win32_info.h"
#include "platform/win32/win32_toolkit.h"

int main(int argc, char** argv) {
    // --help and --version are answered before any window or stored setting.
    if (int code = 0; tavrel::answer_info_request(argc, argv, code)) return code;
    // The crash kit's Windows half: the core links none of the backend.
    tavrel::crash_kit_use_system({tavrel::win32_crash::install, tavrel::win32_crash::make_report_dir,
                                  tavrel::win32_crash::write_report, tavrel::win32_crash::read_report,
                                  tavrel::win32_crash::end_process});
    tavrel::Runtime ui(std::make_unique<tavrel::Win32Toolkit>());
    int code = 0;
    {
        tavrel::Program program(ui);
        code = tavrel::start_program(program);
    }
    if (auto recorded = ui.exit_code()) code = *recorded;
    return code;
}
