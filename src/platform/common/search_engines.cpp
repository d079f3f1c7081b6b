/*
 * Keeps the fixed table of search engines and finds an entry by exact match of its template; the
 * pointer returned points into the table, so it stays valid.
 */
#include "platform/common/search_engines.h"

#include <iterator>

namespace tavrel {

const SearchEngine kSearchEngines[] = {
    {"必应", "https://www.bing.com/search?q=%s"},
    {"百度", "https://www.baidu.com/s?wd=%s"},
    {"搜狗", "https://www.sogou.com/web?query=%s"},
    {"360搜索", "https://www.so.com/s?q=%s"},
};
const size_t kSearchEngineCount = std::size(kSearchEngines);

const SearchEngine* search_engine_of(std::string_view search_template) {
    for (const SearchEngine& e : kSearchEngines)
        if (search_template == e.search_template) return &e;
    return nullptr;
}

}  // namespace tavrel
