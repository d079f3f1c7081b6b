// What `tavrel --help` and `tavrel --version` print. Both programs answer
// these two arguments in their entry routine, before any window, display or
// stored file is touched; every other first argument stays an address.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

enum class InfoRequest { None, Help, Version };

// Only the exact texts "--help" and "--version" as the first argument ask;
// "-h", "--help=x" or a second argument are left to the command line's
// usual rules (the first argument is the address, the rest is ignored).
InfoRequest info_request(int argc, const char* const* argv);

// "--private" in front of the address starts a private instance: the option
// is taken off the arguments, which then hold the address alone.
inline constexpr const char* kPrivateOption = "--private";
bool take_private_option(std::vector<std::string>& args);

enum class UsageFlavour { Linux, Windows };

// The program's version, as the build names it ("0.1").
const char* program_version();

// "tavrel 0.1\n".
std::string version_text();

// The short usage: the optional address, the environment a user may set,
// and where settings, web data and crash reports live.
std::string usage_text(UsageFlavour flavour);

}  // namespace tavrel
