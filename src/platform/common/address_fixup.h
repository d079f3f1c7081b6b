// What the web view loads for an address as the user typed it.
#pragma once

#include <string>

namespace tavrel {

struct AddressRules {
    // The search page for keywords; "%s" stands for the percent-encoded keyword.
    std::string search_template = "https://www.bing.com/search?q=%s";
};

// An address with a scheme loads as it is; a host or host/path without one
// gets "http://"; an absolute file path becomes a file URL; anything else is
// a keyword for the search page. Never throws; the result is valid UTF-8.
std::string fixup_address(const std::string& typed, const AddressRules& rules);

}  // namespace tavrel
