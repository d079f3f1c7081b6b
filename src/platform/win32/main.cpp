// The browser's entry on Windows.
#include <memory>

#include "app/program.h"
#include "app/startup.h"
#include "platform/win32/win32_info.h"
#include "platform/win32/win32_platform.h"

int main(int argc, char** argv) {
    // --help and --version are answered before any window or stored setting.
    if (int code = 0; tavrel::answer_info_request(argc, argv, code)) return code;
    auto ui = std::make_unique<tavrel::Win32Platform>();
    int code = 0;
    {
        tavrel::Program program(*ui);
        code = tavrel::start_program(program);
    }
    if (auto recorded = ui->exit_code()) code = *recorded;
    return code;
}
