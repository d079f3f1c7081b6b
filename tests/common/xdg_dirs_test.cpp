/*
 * Checks how the xdg functions turn environment variables into folders. Each case sets its
 * variables through a ScopedEnv, calls the functions and compares the paths, and the old
 * environment returns when the case ends. Single folders fall back to a place below home, and home
 * itself falls back to the password entry. The search lists are split at colons and have their own
 * defaults.
 */
#include "platform/common/xdg_dirs.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrel {
namespace {

// Sets (or, with nullopt, unsets) environment variables for one scope.
class ScopedEnv {
public:
    // Records the present value before changing it. The value is copied into a string because a
    // later setenv may invalidate the pointer that getenv returned.
    void set(const char* name, std::optional<std::string> value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        apply(name, value);
    }
    ~ScopedEnv() {
        // Undoes the changes newest first, so a name set twice ends at its first value: with A
        // changed to B and then C, the saved A and B are put back as B, then A.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first.c_str(), it->second);
    }

private:
    // Unset and empty are kept apart here: nullopt removes the variable, while an empty string
    // leaves it set to nothing.
    static void apply(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Gives the home folder from the user database without looking at HOME, or an empty string if
// there is no entry or it names no folder.
std::string password_home() {
    const passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

// Ties a variable to its default below home and to the function that resolves it, so one set of
// cases serves all three folders.
struct BaseDir {
    const char* variable;
    const char* below_home;
    std::function<std::string()> resolve;
};

const BaseDir kBaseDirs[] = {
    {"XDG_CONFIG_HOME", "/.config", xdg::config_home},
    {"XDG_DATA_HOME", "/.local/share", xdg::data_home},
    {"XDG_CACHE_HOME", "/.cache", xdg::cache_home},
};

TEST(XdgDirs, BaseDirectoryIsTheVariableOnlyWhenAbsolute) {
    struct Case {
        const char* what;
        std::optional<std::string> value;
        bool taken;  // the value itself, rather than the default below home
    };
    const Case cases[] = {
        {"set", "/srv/u/place", true},
        {"set with a trailing slash", "/srv/u/place/", true},
        {"unset", std::nullopt, false},
        {"empty", "", false},
        {"relative", "rel/place", false},
        {"dot-relative", "./place", false},
        {"tilde, which no shell expanded", "~/place", false},
    };
    for (const auto& dir : kBaseDirs)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(dir.variable) + " " + c.what);
            // Declared inside the loop, so each case's variables are restored before the next case
            // starts.
            ScopedEnv env;
            env.set("HOME", "/home/tester");
            env.set(dir.variable, c.value);
            // A taken value must come back unchanged, trailing slash included. Otherwise the
            // default applies: "rel/place" in XDG_DATA_HOME gives /home/tester/.local/share. The
            // value is dereferenced only when taken, so the unset case is never read.
            EXPECT_EQ(dir.resolve(), c.taken ? *c.value : std::string("/home/tester") + dir.below_home);
        }
}

TEST(XdgDirs, HomeIsAnAbsoluteHomeVariableElseThePasswordEntry) {
    // Looked up at run time because it depends on the account that runs the tests, and it may be
    // empty.
    const std::string fallback = password_home();
    struct Case {
        const char* what;
        std::optional<std::string> home;
        std::string expected;
    };
    const Case cases[] = {
        {"set", "/home/tester", "/home/tester"},
        {"unset", std::nullopt, fallback},
        {"empty", "", fallback},
        {"relative", "tester", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.set("HOME", c.home);
        // Cleared so that cache_home has to build on the home found, whatever the surrounding
        // environment holds.
        env.set("XDG_CACHE_HOME", std::nullopt);
        EXPECT_EQ(xdg::home_dir(), c.expected);
        // The defaults hang below whichever home was found, or are empty without one.
        EXPECT_EQ(xdg::cache_home(), c.expected.empty() ? "" : c.expected + "/.cache");
    }
}

TEST(XdgDirs, SearchListsDropRelativeEntriesAndDefaultWhenUnsetOrEmpty) {
    struct Case {
        const char* what;
        std::optional<std::string> value;
        // The two lists are separate because their defaults differ, though both variables get the
        // same value in each case.
        std::vector<std::string> data, config;
    };
    const Case cases[] = {
        {"unset", std::nullopt, {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
        {"empty", "", {"/usr/local/share", "/usr/share"}, {"/etc/xdg"}},
        {"set", "/a:/b/c", {"/a", "/b/c"}, {"/a", "/b/c"}},
        {"relative and empty entries", "rel::/a:./b:", {"/a"}, {"/a"}},
        // Set but with nothing usable: the user asked for no system folders.
        {"only relative", "rel", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        env.set("XDG_DATA_DIRS", c.value);
        env.set("XDG_CONFIG_DIRS", c.value);
        // "rel::/a:./b:" splits into rel, an empty entry, /a, ./b and another empty entry, and
        // only /a is absolute. Dropping every entry leaves an empty list and does not bring the
        // defaults back.
        EXPECT_EQ(xdg::data_dirs(), c.data);
        EXPECT_EQ(xdg::config_dirs(), c.config);
    }
}

}  // namespace
}  // namespace tavrel
