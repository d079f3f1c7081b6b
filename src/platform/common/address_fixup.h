// What the web view loads for an address as the user typed it.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

struct AddressRules {
    // The search page for keywords; "%s" stands for the percent-encoded keyword.
    std::string search_template = "https://www.bing.com/search?q=%s";
};

// An address with a scheme loads as it is; a host or host/path without one
// gets "http://"; an absolute file path becomes a file URL; anything else is
// a keyword for the search page. Never throws; the result is valid UTF-8.
std::string fixup_address(const std::string& typed, const AddressRules& rules);

// The search page for the keyword as it stands, whatever it looks like
// (selected text that reads like an address is still searched for).
std::string search_address(const std::string& keyword, const AddressRules& rules);

// A template the browser will send keywords to: http or https, a host, and
// "%s" where the keyword goes; no spaces or control characters.
bool valid_search_template(std::string_view text);
// A home page of the user's: an http or https address with a host, no
// spaces or control characters.
bool valid_home_address(std::string_view text);

}  // namespace tavrel
