#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/handed_command_line.h"

namespace tavrel {
namespace {

using What = HandOverReading::What;

TEST(HandedCommandLine, ReadByTheProgramsOwnRules) {
    struct Case {
        std::vector<std::string> args;
        std::string display;
        What what;
        std::string address;
    };
    const Case cases[] = {
        {{"http://a.test/"}, "wl-0", What::OpenTab, "http://a.test/"},
        // Only the first address counts, as on the program's own command line.
        {{"http://a.test/", "http://b.test/"}, "wl-0", What::OpenTab, "http://a.test/"},
        {{"keyword search"}, "wl-0", What::OpenTab, "keyword search"},
        {{""}, "wl-0", What::OpenTab, ""},
        {{"--", "-x"}, "wl-0", What::OpenTab, "-x"},
        // A window of its own: the earlier instance only comes forward.
        {{"--new-window", "http://a.test/"}, "wl-0", What::PresentOnly, ""},
        // Nothing for this instance.
        {{}, "wl-0", What::Refuse, ""},
        {{"--new-window"}, "wl-0", What::Refuse, ""},
        {{"--private", "http://a.test/"}, "wl-0", What::Refuse, ""},
        {{"--private", "--new-window", "http://a.test/"}, "wl-0", What::Refuse, ""},
        {{"http://a.test/"}, "wl-1", What::Refuse, ""},
        {{"http://a.test/"}, "", What::Refuse, ""},
        // Options that would have ended that start before it asked anybody.
        {{"--bogus", "http://a.test/"}, "wl-0", What::Refuse, ""},
        {{"http://a.test/", "--help"}, "wl-0", What::Refuse, ""},
        {{"--version"}, "wl-0", What::Refuse, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? std::string("(none)") : c.args.front()) + " on " + c.display);
        const HandOverReading r = read_handed_command_line({c.args, c.display, "token"}, "wl-0");
        EXPECT_EQ(r.what, c.what);
        EXPECT_EQ(r.address, c.address);
    }
}

}  // namespace
}  // namespace tavrel
