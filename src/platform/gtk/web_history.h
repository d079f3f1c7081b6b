// The GTK program's history and the clearing of browsing data: the history
// database (platform/common/history_store.h) and the engine's website-data
// manager, behind the toolkit's history calls.
#pragma once

#include <cstdint>

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

// At the engine's start and end: the context whose website data the
// clearing reaches.
void note_context_for_clearing(WebKitWebContext* context);
void forget_context_for_clearing();

// Cookies and what sites store (ClearData::Cookies) and the cache
// (ClearData::Cache) from the last 'seconds' (0: all), through the engine.
// The engine removes cookies only with no time limit.
void clear_engine_data(int32_t what, int32_t seconds);

}  // namespace tavrel
