// Links the way users open them: a middle or Ctrl+click asks for a new tab,
// and the engine's context menu speaks Chinese and offers the browser's tabs
// where the engine would open a window.
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

namespace tavrel {

// A link the user wants in a new tab: where it leads, and whether the tab
// shows at once (Shift held) or waits behind the one on show.
struct NewTabLink {
    std::string address;
    bool show = false;
};

// Whether the click behind a navigation asks for a new tab: a link clicked
// with the middle button, or with the first one and Ctrl. page_uri is the
// address of the page clicked in. Only addresses a page may lead to in a
// tab of its own qualify (see new_tab_allowed); other clicks stay the
// engine's.
bool link_wants_new_tab(WebKitNavigationAction* action, const char* page_uri, NewTabLink& out);

// An address a page's link may open in a new tab: the web's own schemes,
// or the scheme of the page itself (a local page's local links). The new
// tab loads it as the user's own request, which the engine does not check
// against the page's origin, so nothing else qualifies.
bool new_tab_allowed(const char* address, const char* page_uri);

// Rewrites the engine's menu in place before it shows: Chinese labels, the
// engine's "new window" entries turned into the browser's new tab (through
// open_in_new_tab, called with the address when chosen), entries that mean
// nothing here left out.
// An entry that searches for the selected text in a new tab (none: empty label).
struct SearchEntry {
    std::string label;
    std::string address;
};
void rework_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, const char* page_uri,
                         const SearchEntry& search, std::function<void(const std::string&)> open_in_new_tab);

}  // namespace tavrel
