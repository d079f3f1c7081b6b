// A view's back/forward list kept across a restart, and the page the
// browser shows in place of one it did not load again.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

// The engine's own serialised back/forward list; "" when it has none.
std::string engine_history_bytes(WebKitWebView* view);
// Gives the view the list back and loads its current entry, or address
// when that is not the entry's (a tab saved while it was loading another
// page); false when the bytes are no list the engine takes (the caller then
// loads the address).
bool restore_engine_history(WebKitWebView* view, const std::string& bytes, const std::string& address);
// The browser's own page: the address was loading twice in a row when the
// program died, so it is not loaded again by itself; a link loads it.
void load_held_page(WebKitWebView* view, const std::string& address);

}  // namespace tavrel
