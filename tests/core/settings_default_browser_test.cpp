/*
 * Checks how the program registers itself as default browser, hands the role back and tells
 * whether it holds it, against the headless platform's registry. The trace shows which writes were
 * made and in what order, while the registry map holds the resulting values and can be edited to
 * set up a state. The rig is never booted, as these functions need only the program's directory
 * and file name.
 */
#include <gtest/gtest.h>

#include "settings/default_browser.h"
#include "rig.h"

namespace tavrel::testing {
namespace {

// Nothing follows the last backslash, so these paths mean the default value of the key: the verb
// for the first, the command line for the second.
const std::string kHtmlVerb = "HKCR\\htmlfile\\shell\\";
const std::string kHtmlCommand = "HKCR\\htmlfile\\shell\\e\\command\\";

struct BrowserRig : Rig {
    BrowserRig(std::string dir = "C:\\Apps", std::string exe = "kb.exe") {
        ui.run_dir = std::move(dir);
        ui.exe_name = std::move(exe);
    }
    // Keeps the writes in trace order. The prefix "write_registry_value " is 21 characters long,
    // so each entry is left as path=value.
    std::vector<std::string> classes_root_writes() const {
        std::vector<std::string> out;
        for (const auto& t : ui.trace)
            if (t.rfind("write_registry_value HKCR\\", 0) == 0) out.push_back(t.substr(21));
        return out;
    }
};

// Without the quotes a path such as C:\Program Files would break at its space when the command
// line is split into arguments.
TEST(DefaultBrowser, CommandQuotesTheProgramAndTheDocument) {
    BrowserRig r;
    EXPECT_EQ(browser_command(r.p), "\"C:\\Apps\\kb.exe\" \"%1\"");
    BrowserRig spaced("C:\\Program Files\\My Apps", "kb.exe");
    EXPECT_EQ(browser_command(spaced.p), "\"C:\\Program Files\\My Apps\\kb.exe\" \"%1\"");
}

// Five classes with two values each, the verb before its command, give the ten writes.
TEST(DefaultBrowser, RegistersTenValuesInOrder) {
    BrowserRig r;
    register_as_default_browser(r.p);
    const std::string cmd = "\"C:\\Apps\\kb.exe\" \"%1\"";
    const std::vector<std::string> expected = {
        "HKCR\\htmlfile\\shell\\=e",         "HKCR\\htmlfile\\shell\\e\\command\\=" + cmd,
        "HKCR\\HTTP\\shell\\=e",             "HKCR\\HTTP\\shell\\e\\command\\=" + cmd,
        "HKCR\\https\\shell\\=e",            "HKCR\\https\\shell\\e\\command\\=" + cmd,
        "HKCR\\InternetShortcut\\shell\\=e", "HKCR\\InternetShortcut\\shell\\e\\command\\=" + cmd,
        "HKCR\\mhtmlfile\\shell\\=e",        "HKCR\\mhtmlfile\\shell\\e\\command\\=" + cmd,
    };
    EXPECT_EQ(r.classes_root_writes(), expected);
    EXPECT_TRUE(is_default_browser(r.p));
}

TEST(DefaultBrowser, HandBackOnlyResetsTheDefaultVerb) {
    BrowserRig r;
    register_as_default_browser(r.p);
    // Drops the ten registration writes, so that only those of the hand-back are compared.
    r.ui.trace.clear();
    hand_back_default_browser(r.p);
    const std::vector<std::string> expected = {
        "HKCR\\htmlfile\\shell\\=open", "HKCR\\HTTP\\shell\\=open", "HKCR\\https\\shell\\=open",
        "HKCR\\InternetShortcut\\shell\\=open", "HKCR\\mhtmlfile\\shell\\=open",
    };
    EXPECT_EQ(r.classes_root_writes(), expected);
    EXPECT_EQ(r.ui.registry[kHtmlCommand], "\"C:\\Apps\\kb.exe\" \"%1\"");  // stays
    EXPECT_FALSE(is_default_browser(r.p));
}

TEST(DefaultBrowser, IsDefaultComparesExactly) {
    const std::string cmd = "\"C:\\Apps\\kb.exe\" \"%1\"";
    struct Case {
        const char* what;
        // An empty optional leaves the value out of the registry altogether, which is a different
        // case from storing an empty string.
        std::optional<std::string> verb, command;
        bool expected;
    };
    const Case cases[] = {
        {"registered", "e", cmd, true},
        {"default verb handed back", "open", cmd, false},
        {"verb in another case", "E", cmd, false},
        {"command in another case", "e", "\"C:\\APPS\\KB.EXE\" \"%1\"", false},
        {"program moved", "e", "\"D:\\Old\\kb.exe\" \"%1\"", false},
        {"document not quoted", "e", "\"C:\\Apps\\kb.exe\" %1", false},
        {"command missing", "e", std::nullopt, false},
        {"class missing", std::nullopt, std::nullopt, false},
    };
    // Each row starts from an empty rig, so a value left out is truly missing and not left over
    // from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowserRig r;
        if (c.verb) r.ui.registry[kHtmlVerb] = *c.verb;
        if (c.command) r.ui.registry[kHtmlCommand] = *c.command;
        EXPECT_EQ(is_default_browser(r.p), c.expected);
    }
}

// Losing the verbs of the other four classes changes nothing, while losing the html command alone
// is enough to lose the role.
TEST(DefaultBrowser, OnlyTheHtmlClassIsConsulted) {
    BrowserRig r;
    register_as_default_browser(r.p);
    for (const char* cls : {"HTTP", "https", "InternetShortcut", "mhtmlfile"})
        r.ui.registry.erase(std::string("HKCR\\") + cls + "\\shell\\");
    EXPECT_TRUE(is_default_browser(r.p));
    r.ui.registry.erase(kHtmlVerb);
    // Writes the erased verb back, so the last check fails for the missing command and not for the
    // verb.
    register_as_default_browser(r.p);
    r.ui.registry.erase(kHtmlCommand);
    EXPECT_FALSE(is_default_browser(r.p));
}

TEST(DefaultBrowser, AMovedProgramIsNotTheDefaultUntilItRegistersAgain) {
    BrowserRig r("/opt/tavrel", "tavrel");
    register_as_default_browser(r.p);
    ASSERT_TRUE(is_default_browser(r.p));
    // Changing the directory stands for a move: the registry still holds the old path, and the
    // comparison uses the directory as it is at the time of the call.
    r.ui.run_dir = "/home/u/tavrel copy";
    EXPECT_FALSE(is_default_browser(r.p));
    register_as_default_browser(r.p);
    EXPECT_TRUE(is_default_browser(r.p));
    // The directory and the file name are joined by a backslash even when the directory itself is
    // written with forward slashes.
    EXPECT_EQ(r.ui.registry["HKCR\\mhtmlfile\\shell\\e\\command\\"],
              "\"/home/u/tavrel copy\\tavrel\" \"%1\"");
}

}  // namespace
}  // namespace tavrel::testing
