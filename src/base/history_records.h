// What the address box's suggestions and the history window show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

namespace tavrel {

// One candidate under the address box.
struct Suggestion {
    std::string address;
    std::string title;
    bool from_history = true;  // Delete removes only what the history holds
};

struct SuggestionList {
    std::vector<Suggestion> items;  // in the order shown
    int32_t chosen = -1;            // the highlighted row, -1 none
    std::string text;               // the typed text they match ("" none yet)
};

struct HistoryPage {
    std::vector<HistoryEntry> rows;  // the rows on show
    int32_t page = 0;                // 0: the newest
    bool more = false;               // older rows follow
    std::string search;              // what the rows hold ("" all)
};

}  // namespace tavrel
