/*
 * Checks how a leading --private is recognised on the command line. One test passes argument lists
 * to take_private_option, which reports whether the option came first and removes it from the list
 * it was given. The other passes a full argv to option_request, which must let --private through
 * and still name an unknown option after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/common/usage.h"

namespace tavrel {
namespace {

TEST(PrivateOption, OnlyInFrontOfTheAddressAndTakenOff) {
    struct Case {
        std::vector<std::string> args;
        bool taken;
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {{"--private"}, true, {}},
        {{"--private", "http://a.test/"}, true, {"http://a.test/"}},
        // An address that happens to read like the option stays an address.
        {{"http://a.test/", "--private"}, false, {"http://a.test/", "--private"}},
        {{"--private=1"}, false, {"--private=1"}},
        {{}, false, {}},
    };
    // Each case is copied because take_private_option edits the list in place, and the cases are
    // const.
    for (Case c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.front());
        EXPECT_EQ(take_private_option(c.args), c.taken);
        EXPECT_EQ(c.args, c.left);
    }
    EXPECT_NE(usage_text(UsageFlavour::Linux).find("--private"), std::string::npos);
}

TEST(PrivateOption, IsAnOptionOfOursNotAnUnknownOne) {
    const char* plain[] = {"tavrel", "--private", "http://a.test/"};
    // The count includes the program name, so the option sits at index 1.
    EXPECT_EQ(option_request(3, plain).request, InfoRequest::None);
    const char* more[] = {"tavrel", "--private", "--bogus"};
    const OptionRequest r = option_request(3, more);
    EXPECT_EQ(r.request, InfoRequest::UnknownOption);
    EXPECT_EQ(r.option, "--bogus");
}

}  // namespace
}  // namespace tavrel
