/*
 * Finds the XDG base folders from the environment, with the standard defaults below the home
 * folder. Relative paths are ignored, as the XDG standard asks. Nothing is cached, so each call
 * reads the environment again.
 */
#include "platform/common/xdg_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tavrel::xdg {

namespace {

bool is_absolute(const char* path) { return path && path[0] == '/'; }

// With HOME=/home/u and XDG_CONFIG_HOME=conf the result is /home/u/.config. Without a home folder
// it is empty, which callers must check before adding to it.
std::string base_dir(const char* variable, const char* below_home) {
    if (const char* v = std::getenv(variable); is_absolute(v)) return v;
    std::string home = home_dir();
    return home.empty() ? std::string() : home + "/" + below_home;
}

std::vector<std::string> dir_list(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    const std::string text = (v && *v) ? v : fallback;
    std::vector<std::string> out;
    size_t start = 0;
    // "/a::b:/c" gives /a and /c in that order: the empty and the relative piece are dropped.
    while (start <= text.size()) {
        size_t end = text.find(':', start);
        if (end == std::string::npos) end = text.size();
        std::string dir = text.substr(start, end - start);
        if (is_absolute(dir.c_str())) out.push_back(dir);
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string home_dir() {
    if (const char* h = std::getenv("HOME"); is_absolute(h)) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && is_absolute(pw->pw_dir)) return pw->pw_dir;
    return {};
}

std::string config_home() { return base_dir("XDG_CONFIG_HOME", ".config"); }
std::string data_home() { return base_dir("XDG_DATA_HOME", ".local/share"); }
std::string cache_home() { return base_dir("XDG_CACHE_HOME", ".cache"); }
std::vector<std::string> config_dirs() { return dir_list("XDG_CONFIG_DIRS", "/etc/xdg"); }
std::vector<std::string> data_dirs() { return dir_list("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }

}  // namespace tavrel::xdg
