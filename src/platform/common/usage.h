// The command line's options and what `tavrel --help` and `tavrel --version`
// print. Both programs read the options in their entry routine, before any
// window, display or stored file is touched.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

enum class InfoRequest { None, Help, Version, UnknownOption };

// An argument that starts with "-" is an option, never an address or a
// search: a mistyped option must not go out to a search engine. Only the
// exact texts "--help" and "--version" are options of ours; the first option
// decides. After "--" nothing is an option, so "tavrel -- -x" opens "-x".
struct OptionRequest {
    InfoRequest request = InfoRequest::None;
    std::string option;  // the unknown option, as given
};
OptionRequest option_request(int argc, const char* const* argv);
InfoRequest info_request(int argc, const char* const* argv);

// The arguments the program goes on with (the first is the address): all
// of them but the first "--".
std::vector<std::string> program_arguments(std::vector<std::string> arguments);

// What goes to the error output for an unknown option: the option named,
// then the usage. The program then ends with kUsageExitCode.
enum class UsageFlavour { Linux, Windows };
std::string unknown_option_text(const std::string& option, UsageFlavour flavour);
inline constexpr int kUsageExitCode = 2;

// The program's version, as the build names it ("0.1").
const char* program_version();

// "tavrel 0.1\n".
std::string version_text();

// The short usage: the optional address, the environment a user may set,
// and where settings, web data and crash reports live.
std::string usage_text(UsageFlavour flavour);

}  // namespace tavrel
