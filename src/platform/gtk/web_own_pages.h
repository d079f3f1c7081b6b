// The browser's own pages at tavrel://<name>/: served from memory, never
// from the network or a file, and out of reach of the web's pages.
#pragma once

#include <map>
#include <string>

#include <webkit2/webkit2.h>

namespace tavrel {

using OwnPages = std::map<std::string, std::string>;

// Serves the pages for the context's views; pages outlives the context.
void register_own_pages(WebKitWebContext* context, OwnPages* pages);

}  // namespace tavrel
