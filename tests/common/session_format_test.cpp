// The saved-session file: what it keeps comes back exactly, and anything
// but a whole, well-formed file is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/common/session_format.h"

namespace tavrel {
namespace {

// Builds the session that the tests below write out and damage. Its page text holds spaces,
// percent and equals signs, tabs, line breaks and non-ASCII letters, so a writer that left the
// text raw would break the line or field layout.
SessionData sample() {
    SessionData s;
    s.current = 2;
    SessionTab a;
    a.address = "http://127.0.0.1/a b?x=%41\n";
    a.title = "标题 \t with \r\n lines and = signs";
    // The explicit length of 11 (three raw bytes, a space and seven letters) is needed because the
    // text starts with a zero byte, where a plain C string would end.
    a.history = std::string("\0\x01\xff history", 11);
    a.busy = 1;
    a.starts = 1;
    SessionTab b;
    b.address = "https://example.test/";
    s.tabs = {a, b};
    SessionTab c = b;
    c.place = 3;
    s.closed = {c};
    return s;
}

TEST(SessionFormat, KeepsEveryFieldAndPutsPageTextOnOneLine) {
    // The address and the title both contain line breaks, so the count of seven holds only if
    // these are escaped.
    const std::string text = format_session(sample());
    // Seven lines: header, clean, current, two tabs, one closed, end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
    SessionData back;
    ASSERT_TRUE(parse_session(text, back));
    EXPECT_EQ(back.current, 2);
    ASSERT_EQ(back.tabs.size(), 2u);
    EXPECT_EQ(back.tabs[0].address, sample().tabs[0].address);
    EXPECT_EQ(back.tabs[0].title, sample().tabs[0].title);
    EXPECT_EQ(back.tabs[0].history, sample().tabs[0].history);
    EXPECT_EQ(back.tabs[0].busy, 1);
    EXPECT_EQ(back.tabs[0].starts, 1);
    ASSERT_EQ(back.closed.size(), 1u);
    EXPECT_EQ(back.closed[0].place, 3);
}

TEST(SessionFormat, RefusesEveryCutOfAWholeFile) {
    const std::string text = format_session(sample());
    SessionData back;
    // Tries each proper prefix, from the empty text up to the one lacking only the final line
    // break, so even that last byte is required.
    for (size_t n = 0; n < text.size(); ++n) EXPECT_FALSE(parse_session(text.substr(0, n), back)) << n;
}

TEST(SessionFormat, RefusesDamage) {
    const std::string good = format_session(sample());
    struct Case {
        const char* what;
        std::string text;
    };
    // Changes the first match only. If the format changes and the piece is no longer found,
    // replace throws, so a case cannot silently test the undamaged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const Case cases[] = {
        {"empty", ""},
        {"zero bytes", std::string(64, '\0')},
        {"another header", replaced("tavrel-session 1", "tavrel-session 2")},
        {"a line too many", good + "tab 0 0 = = =\n"},
        {"counts that disagree", replaced("end 2 1", "end 3 1")},
        {"current beyond the tabs", replaced("current 2", "current 3")},
        {"no tabs", "tavrel-session 1\nclean 0\ncurrent 1\nend 0 0\n"},
        {"a bad escape", replaced("%20", "%2G")},
        {"raw byte in a field", replaced("=https://example.test/", "=https://ex\x01mple")},
        {"odd hex", replaced("=00", "=0")},
        {"unknown line", replaced("clean 0", "clean 0\nrun /bin/sh")},
        {"negative number", replaced("current 2", "current -2")},
    };
    for (const auto& c : cases) {
        SessionData back;
        EXPECT_FALSE(parse_session(c.text, back)) << c.what;
    }
}

}  // namespace
}  // namespace tavrel
