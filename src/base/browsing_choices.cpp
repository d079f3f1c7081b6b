/*
 * Turns the stored search choice, own-page names and page titles into the addresses and captions
 * the browser uses. The search template is read from the registry on each call, so a changed
 * choice applies to the next search.
 */
#include "base/browsing_choices.h"

#include <iterator>

#include "base/program.h"
#include "platform/common/address_fixup.h"

namespace tavrel {

namespace {

constexpr std::string_view kOwnScheme = "tavrel://";
constexpr std::string_view kPrivateMark = "隐私浏览";

// substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string search_template(Program& p) {
    std::string stored = p.ui.read_registry_text(RegistryRoot::CurrentUser, kSearchKey, "");
    if (valid_search_template(stored)) return stored;
    return kSearchEngines[0].search_template;
}

std::string search_address_for(Program& p, const std::string& keyword) {
    AddressRules rules;
    rules.search_template = search_template(p);
    return search_address(keyword, rules);
}

std::string own_page_address(std::string_view name) { return std::string(kOwnScheme) + std::string(name) + "/"; }

std::string own_page_name(std::string_view address) {
    if (!starts_with(address, kOwnScheme)) return {};
    std::string_view rest = address.substr(kOwnScheme.size());
    const size_t end = rest.find_first_of("/?#");
    return std::string(rest.substr(0, end));
}

std::string window_caption(Program& p, const std::string& title) {
    if (!p.ui.private_browsing()) return title;
    if (title.empty()) return std::string(kPrivateMark);
    return std::string(kPrivateMark) + " - " + title;
}

}  // namespace tavrel
