/*
 * Compares what fixup_address makes of typed text with exact expected addresses. Except in the
 * last test, calls go through fix with one shared rule set, so expected search addresses share the
 * same text around the keyword. The tests go from choosing between address, host, path and keyword
 * to input that has to be cleaned or cut first. They share no changing state, so their order does
 * not matter.
 */
#include "platform/common/address_fixup.h"
#include "utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

// Text follows the placeholder so that the cases also show it surviving the substitution.
const AddressRules kRules{"https://search.test/s?q=%s&src=box"};

std::string fix(const std::string& typed) { return fixup_address(typed, kRules); }

struct Case {
    const char* typed;
    const char* expected;
};

TEST(AddressFixup, ClassifiesWhatWasTyped) {
    const Case cases[] = {
        // With a scheme: untouched.
        {"http://x/", "http://x/"},
        {"https://x", "https://x"},
        {"HTTPS://Example.com/A?b=c#d", "HTTPS://Example.com/A?b=c#d"},
        {"about:blank", "about:blank"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"data:text/html,<p>a b</p>", "data:text/html,<p>a b</p>"},
        // Hosts, with or without port and path: plain http.
        {"example.com", "http://example.com"},
        {"www.example.com/a/b?c=d#e", "http://www.example.com/a/b?c=d#e"},
        {"127.0.0.1:8080/page", "http://127.0.0.1:8080/page"},
        {"localhost:3000", "http://localhost:3000"},
        {"localhost", "http://localhost"},
        {"example.com:8080", "http://example.com:8080"},
        {"[::1]:8080/x", "http://[::1]:8080/x"},
        {"例子.中国/页", "http://例子.中国/页"},
        {"example.com/a b", "http://example.com/a%20b"},
        {"  example.com  ", "http://example.com"},
        // Absolute paths: file URLs with the path encoded.
        {"/tmp/a b.html", "file:///tmp/a%20b.html"},
        {"/tmp/100%#?.html", "file:///tmp/100%25%23%3F.html"},
        {"/tmp/你", "file:///tmp/%E4%BD%A0"},
        // Keywords: the search page, the keyword fully encoded.
        {"hello world", "https://search.test/s?q=hello%20world&src=box"},
        {"hello", "https://search.test/s?q=hello&src=box"},
        {"你好", "https://search.test/s?q=%E4%BD%A0%E5%A5%BD&src=box"},
        {"a&b=c#d", "https://search.test/s?q=a%26b%3Dc%23d&src=box"},
        {"3.14", "https://search.test/s?q=3.14&src=box"},
        {"1.2.3.999", "https://search.test/s?q=1.2.3.999&src=box"},
        {"foo/bar", "https://search.test/s?q=foo%2Fbar&src=box"},
        {"me@example.com", "https://search.test/s?q=me%40example.com&src=box"},
        {"hello world.com", "https://search.test/s?q=hello%20world.com&src=box"},
        {"note: buy milk", "https://search.test/s?q=note%3A%20buy%20milk&src=box"},
        {"100%", "https://search.test/s?q=100%25&src=box"},
        {"", "https://search.test/s?q=&src=box"},
        {"   ", "https://search.test/s?q=&src=box"},
        {"\xE3\x80\x80你\xE3\x80\x80", "https://search.test/s?q=%E4%BD%A0&src=box"},
    };
    for (const Case& c : cases) EXPECT_EQ(fix(c.typed), c.expected) << "typed: " << c.typed;
}

// URL parsers drop tabs and newlines, so "java\tscript:" would still act as a script scheme. The
// check therefore has to see through inner control characters, leading spaces and mixed case.
TEST(AddressFixup, ScriptAddressesNeverRun) {
    for (const char* typed : {"javascript:alert(1)", "JavaScript:alert(document.cookie)",
                              "  javascript:void(0)", "java\tscript:alert(1)", "java\nscript:x",
                              "vbscript:msgbox(1)"})
        EXPECT_EQ(fix(typed), "about:blank") << "typed: " << typed;
}

TEST(AddressFixup, ControlCharactersAreDropped) {
    // The length is passed because a plain literal would end at the NUL and test only "exam".
    EXPECT_EQ(fix(std::string("exam\0ple.com", 12)), "http://example.com");
    EXPECT_EQ(fix("example.com/a\r\nb"), "http://example.com/ab");
    // The literal is split because b is a hex digit and would be taken into the \x85 escape.
    EXPECT_EQ(fix("a\x7f\xC2\x85" "b"), "https://search.test/s?q=ab&src=box");  // DEL and NEL
}

TEST(AddressFixup, BrokenUtf8BecomesReplacementCharacters) {
    // In order: bytes UTF-8 never uses, two cut sequences, an overlong slash, a surrogate and a
    // code point above U+10FFFF.
    for (const std::string& typed : {std::string("\xff\xfe"), std::string("ab\xC3"),
                                    std::string("\xE4\xBD"), std::string("\xC0\xAF"),
                                    std::string("\xED\xA0\x80"), std::string("\xF4\x90\x80\x80")}) {
        std::string out = fix(typed);
        EXPECT_TRUE(valid_utf8(out)) << out;
        EXPECT_NE(out.find("%EF%BF%BD"), std::string::npos) << out;
    }
    // A broken byte inside a host cannot be a host any more.
    EXPECT_EQ(fix("ex\xffple.com").rfind("https://search.test/", 0), 0u);
}

TEST(AddressFixup, HugeInputIsCappedAndStaysWhole) {
    const std::string keyword(100 * 1024, 'a');
    std::string out = fix(keyword);
    EXPECT_EQ(out, "https://search.test/s?q=" + std::string(64 * 1024, 'a') + "&src=box");

    // The cut never splits a character.
    std::string chinese;
    while (chinese.size() < 100 * 1024) chinese += "你";
    // 65536 is not a multiple of 3: 21845 characters fill 65535 bytes, so a plain cut at the cap
    // would leave one byte of the next character.
    out = fix(chinese);
    EXPECT_TRUE(valid_utf8(out));
    const std::string prefix = "https://search.test/s?q=";
    const size_t encoded = out.size() - prefix.size() - std::string("&src=box").size();
    EXPECT_EQ(encoded % 9, 0u);      // whole characters only, nine bytes each once encoded
    // Each input byte becomes three when encoded, so a third of the encoded size is the input that
    // was kept.
    EXPECT_LE(encoded / 3, 64u * 1024);

    const std::string path = "/" + std::string(100 * 1024, 'p');
    // The letters need no encoding, and the leading slash counts towards the cap.
    EXPECT_EQ(fix(path).size(), std::string("file://").size() + 64 * 1024);
}

TEST(AddressFixup, TemplateWithoutPlaceholderGetsKeywordAppended) {
    EXPECT_EQ(fixup_address("a b", AddressRules{"https://s.test/?q="}), "https://s.test/?q=a%20b");
    // Without a template the result must still be an https address; which one is left open.
    EXPECT_EQ(fixup_address("x", AddressRules{}).rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace tavrel
