// The browser's entry on Linux.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "app/startup.h"
#include "base/program.h"
#include "crashkit/crash_kit.h"
#include "platform/common/usage.h"
#include "platform/gtk/gtk_app_icon.h"
#include "platform/gtk/gtk_fatal_log.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/runtime/runtime.h"

namespace {

// --help and --version are answered before the display or any stored file
// is touched; a failed write (a closed output) is the only failure.
int answer(const std::string& text) {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    return std::fflush(stdout) == 0 && ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const tavrel::OptionRequest options = tavrel::option_request(argc, argv);
    switch (options.request) {
        case tavrel::InfoRequest::Help: return answer(tavrel::usage_text(tavrel::UsageFlavour::Linux));
        case tavrel::InfoRequest::Version: return answer(tavrel::version_text());
        case tavrel::InfoRequest::UnknownOption: {
            const std::string text = tavrel::unknown_option_text(options.option, tavrel::UsageFlavour::Linux);
            std::fwrite(text.data(), 1, text.size(), stderr);
            return tavrel::kUsageExitCode;
        }
        case tavrel::InfoRequest::None: break;
    }
    // The toolkit starts the engine and its first web process while it is
    // made, long before the program's own crash kit: a fault or a fatal
    // engine error in that stretch leaves its report too. The program's kit
    // takes over once it starts.
    tavrel::CrashKit early_kit;
    tavrel::crash_kit_startup(early_kit);
    tavrel::report_fatal_log_messages([](const std::string& what) { tavrel::crash_kit_fatal(what); });
    std::unique_ptr<tavrel::Runtime> ui;
    try {
        ui = std::make_unique<tavrel::Runtime>(std::make_unique<tavrel::GtkToolkit>(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavrel: %s\n", e.what());
        return 1;
    }
    // Every window of the program carries the icon: the task list and the
    // window switchers show it.
    tavrel::set_default_window_icon();
    int code = 0;
    {
        tavrel::Program program(*ui);
        code = tavrel::start_program(program);
    }
    if (auto recorded = ui->exit_code()) code = *recorded;
    return code;
}
