#include "base/browsing_choices.h"

#include <iterator>

#include "base/program.h"
#include "platform/common/address_fixup.h"

namespace tavrel {

const SearchEngine kSearchEngines[] = {
    {"必应", "https://www.bing.com/search?q=%s"},
    {"百度", "https://www.baidu.com/s?wd=%s"},
    {"搜狗", "https://www.sogou.com/web?query=%s"},
    {"360搜索", "https://www.so.com/s?q=%s"},
};
const size_t kSearchEngineCount = std::size(kSearchEngines);

namespace {

constexpr std::string_view kOwnScheme = "tavrel://";
constexpr std::string_view kPrivateMark = "隐私浏览";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string search_template(Program& p) {
    std::string stored = p.ui.read_registry_text(RegistryRoot::CurrentUser, kSearchKey, "");
    if (valid_search_template(stored)) return stored;
    return kSearchEngines[0].search_template;
}

const SearchEngine* search_engine_of(std::string_view search_template) {
    for (const SearchEngine& e : kSearchEngines)
        if (search_template == e.search_template) return &e;
    return nullptr;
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
