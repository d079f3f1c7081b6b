#include "platform/common/handed_command_line.h"

#include "platform/common/usage.h"

namespace tavrel {

HandOverReading read_handed_command_line(const HandedCommandLine& given, const std::string& own_display) {
    HandOverReading out;
    // An instance on another compositor cannot show its window here.
    if (given.display != own_display) return out;
    // The options by the program's own rules: an unknown one, --help or
    // --version would have ended that start before it asked anybody.
    std::vector<const char*> argv{"tavrel"};
    for (const std::string& a : given.arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    if (option_request(int(argv.size()) - 1, argv.data()).request != InfoRequest::None) return out;
    std::vector<std::string> args = given.arguments;
    // A private start is a window apart; it has no business with this one.
    if (take_private_option(args)) return out;
    const bool new_window = take_new_window_option(args);
    args = program_arguments(std::move(args));
    // Started without an address the guard does not run.
    if (args.empty()) return out;
    if (new_window) {
        out.what = HandOverReading::What::PresentOnly;
        return out;
    }
    out.what = HandOverReading::What::OpenTab;
    out.address = args.front();
    return out;
}

}  // namespace tavrel
