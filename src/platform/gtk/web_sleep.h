// What the engine and the user's input say about letting a page sleep, and
// the engine's own memory-pressure handling for its processes.
#pragma once

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebsiteDataManager WebKitWebsiteDataManager;
typedef struct _GdkEventKey GdkEventKey;

namespace tavrel {

// The key types text into a page (an input method's keys included).
bool is_text_key(const GdkEventKey* key);
// Notes text typed into the view's page until its next committed load.
void watch_page_typing(WebKitWebView* view);
// The page plays sound, or the user has typed into it since it loaded.
bool page_keeps_awake(WebKitWebView* view);

// Call before the first data manager is made: the network process's
// memory-pressure settings.
void set_network_memory_pressure();
// The engine's context over the data manager, its web processes set to give
// memory back as they grow.
WebKitWebContext* make_web_context(WebKitWebsiteDataManager* data);

}  // namespace tavrel
