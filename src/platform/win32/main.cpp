// The browser's entry on Windows.
#include <memory>

#include "app/program.h"
#include "app/startup.h"
#include "platform/runtime/runtime.h"
#include "platform/win32/win32_toolkit.h"

int main() {
    tavrel::Runtime ui(std::make_unique<tavrel::Win32Toolkit>());
    int code = 0;
    {
        tavrel::Program program(ui);
        code = tavrel::start_program(program);
    }
    if (auto recorded = ui.exit_code()) code = *recorded;
    return code;
}
