// The search engines the browser offers, the default first. The settings
// dialog lists them; the context menu names the one in use.
#pragma once

#include <cstddef>
#include <string_view>

namespace tavrel {

struct SearchEngine {
    const char* name;             // as the settings dialog and the context menu name it
    const char* search_template;  // "%s" stands for the keyword
};

extern const SearchEngine kSearchEngines[];
extern const size_t kSearchEngineCount;

// The entry of the template; nullptr for a template of the user's own.
const SearchEngine* search_engine_of(std::string_view search_template);

}  // namespace tavrel
