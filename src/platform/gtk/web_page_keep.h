// The page as its author sees it, through the engine's own means: its web
// inspector, the page's source shown as a page of the browser's own, and
// the page kept as a file (one MHTML file, or its HTML alone).
#pragma once

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

namespace tavrel {

// The engine's inspector for the view, attached below its page (the
// inspector's own button detaches it into a window).
void show_web_inspector(WebKitWebView* view);
// Closes the inspector of a view that is going, attached or not.
void close_web_inspector(WebKitWebView* view);

// Loads into `into` the source of the page `page` shows, from the engine's
// copy of its main resource; the page is not asked for again. Nothing of
// the page runs there: its text is escaped into a page of our own.
void load_page_source(WebKitWebView* into, WebKitWebView* page);
// The same for a page no view holds: the page at `address` is asked for
// again through the engine (its cookies, its network), as a download into
// a file of our own that goes once read, and shown as load_page_source shows
// it. A failed fetch shows an empty source and says why in stderr.
void fetch_page_source(WebKitWebView* into, const std::string& address);

// The source page's HTML for a resource's bytes (any encoding the bytes
// are in: UTF-8, else GB18030, else UTF-8 with the bad bytes replaced).
std::string page_source_html(const std::string& address, const std::string& bytes);

// The desktop's file chooser, offered the page's title as the name; then
// the page written there. done(written, file name shown) follows unless the
// user cancelled.
void save_web_page(WebKitWebView* view, std::function<void(bool written, const std::string& name)> done);

// The context menu's entry for the page's source, chosen() when picked; only
// in the page's own menu, not on a link, a picture, a video or a text box.
void add_view_source_entry(WebKitContextMenu* menu, WebKitHitTestResult* hit, std::function<void()> chosen);

}  // namespace tavrel
