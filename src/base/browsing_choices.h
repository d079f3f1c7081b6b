// What the user chose for searching and for the home page, the addresses of
// the browser's own pages, and how a private instance names its window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/common/search_engines.h"

namespace tavrel {

struct Program;

// The stored choices: the search page's template and the home page's address
// (absent or empty: the default home page).
inline constexpr const char* kSearchKey = "kst\\search\\";
inline constexpr const char* kHomePageKey = "kst\\homepage\\";
inline constexpr const char* kBlankPage = "about:blank";

// The stored template when it is valid, else the default engine's.
std::string search_template(Program& p);
// The search page for the keyword with the user's engine.
std::string search_address_for(Program& p, const std::string& keyword);

// "tavrel://newtab/" for "newtab"; the browser's own pages live there.
std::string own_page_address(std::string_view name);
// The name of the own page the address shows ("" when it is none of ours).
std::string own_page_name(std::string_view address);

// The window's caption for a page's title: a private instance says so first.
std::string window_caption(Program& p, const std::string& title);

}  // namespace tavrel
