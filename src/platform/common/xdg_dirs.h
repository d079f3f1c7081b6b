// Where the user's files belong on a freedesktop.org system: the XDG base
// directories, resolved by one rule for the whole program.
//
// A base directory is its variable when that holds an absolute path, and
// otherwise $HOME/<default>: an unset or empty variable takes the default,
// and so does a relative one, which the base-directory rules call invalid
// (it would name a different folder for every working directory). The home
// directory is $HOME when it is absolute, else this user's entry in the
// password database. When neither gives one, every base directory is empty
// and the caller decides what to do without (no file, or a place of its own).
//
// The search lists (XDG_DATA_DIRS, XDG_CONFIG_DIRS) are the variable's
// colon-separated entries when it is set and not empty, else the default
// list; relative entries are dropped. The user's own directory is not in
// them: searching callers put it first themselves.
//
// Everything is read afresh from the environment on each call, so a test
// (or a caller) that changes a variable sees the change at once.
//
// POSIX only: the Windows program keeps its files where Windows says.
#pragma once

#include <string>
#include <vector>

namespace tavrel::xdg {

std::string home_dir();
std::string config_home();  // XDG_CONFIG_HOME, ~/.config
std::string data_home();    // XDG_DATA_HOME,   ~/.local/share
std::string cache_home();   // XDG_CACHE_HOME,  ~/.cache
std::vector<std::string> config_dirs();  // XDG_CONFIG_DIRS, /etc/xdg
std::vector<std::string> data_dirs();    // XDG_DATA_DIRS,   /usr/local/share:/usr/share

}  // namespace tavrel::xdg
