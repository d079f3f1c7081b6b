// The browser's entry on Linux.
#include <cstdio>
#include <exception>
#include <memory>

#include "app/program.h"
#include "app/startup.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/runtime/runtime.h"

int main(int argc, char** argv) {
    std::unique_ptr<tavrel::Runtime> ui;
    try {
        ui = std::make_unique<tavrel::Runtime>(std::make_unique<tavrel::GtkToolkit>(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel: %s\n", e.what());
        return 1;
    }
    int code = 0;
    {
        tavrel::Program program(*ui);
        code = tavrel::start_program(program);
    }
    if (auto recorded = ui->exit_code()) code = *recorded;
    return code;
}
