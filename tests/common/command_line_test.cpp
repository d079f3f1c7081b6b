// The command line's options: an argument that starts with "-" never
// becomes an address or a search, unless it follows "--".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/usage.h"

namespace tavrel {
namespace {

// The tests list only the arguments. The program's name goes in at index 0, giving option_request
// the layout main gets, and args is a copy, so the case's own list stays as it was. The array has
// no closing null pointer, so the count is its only bound.
OptionRequest read(std::vector<const char*> args) {
    args.insert(args.begin(), "tavrel");
    return option_request(int(args.size()), args.data());
}

TEST(CommandLine, OptionsAreOursOrRefusedAndNeverAddresses) {
    struct Case {
        std::vector<const char*> args;
        InfoRequest request;
        std::string option;
    };
    // An option has to match whole: "--help=all" is refused though it starts like "--help". A lone
    // "-" counts as an unknown option.
    const Case cases[] = {
        {{}, InfoRequest::None, ""},
        {{"http://127.0.0.1/"}, InfoRequest::None, ""},
        {{"keyword with spaces"}, InfoRequest::None, ""},
        {{"--help"}, InfoRequest::Help, ""},
        {{"--version", "http://127.0.0.1/"}, InfoRequest::Version, ""},
        {{"--bogus-flag"}, InfoRequest::UnknownOption, "--bogus-flag"},
        {{"-h"}, InfoRequest::UnknownOption, "-h"},
        {{"--help=all"}, InfoRequest::UnknownOption, "--help=all"},
        {{"-"}, InfoRequest::UnknownOption, "-"},
        {{"http://127.0.0.1/", "--bogus"}, InfoRequest::UnknownOption, "--bogus"},  // anywhere
        {{"--bogus", "--help"}, InfoRequest::UnknownOption, "--bogus"},           // the first decides
        {{"--", "--bogus-flag"}, InfoRequest::None, ""},                           // after "--": an address
        {{"a", "--", "--help"}, InfoRequest::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        const OptionRequest got = read(c.args);
        EXPECT_EQ(got.request, c.request);
        EXPECT_EQ(got.option, c.option);
    }
}

TEST(CommandLine, TheFirstSeparatorIsDroppedFromTheArguments) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(program_arguments({"--", "--bogus-flag"}), (Args{"--bogus-flag"}));
    // Only one "--" goes. The second is an ordinary argument by then and has to reach the program.
    EXPECT_EQ(program_arguments({"--", "--", "x"}), (Args{"--", "x"}));
    EXPECT_EQ(program_arguments({"http://a/", "--", "x"}), (Args{"http://a/", "x"}));
    EXPECT_EQ(program_arguments({"--"}), Args{});
    EXPECT_EQ(program_arguments({"http://a/"}), (Args{"http://a/"}));
}

TEST(CommandLine, AnUnknownOptionIsNamedBeforeTheUsage) {
    const std::string text = unknown_option_text("--bogus-flag", UsageFlavour::Linux);
    // The name has to start right behind the first opening quote. That quote takes three bytes in
    // UTF-8, hence size() and not 1.
    EXPECT_EQ(text.find("--bogus-flag"), text.find("“") + std::string("“").size());
    EXPECT_NE(text.find(usage_text(UsageFlavour::Linux)), std::string::npos);
}

}  // namespace
}  // namespace tavrel
