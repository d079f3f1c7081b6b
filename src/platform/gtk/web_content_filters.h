// Content blocking through the engine's own content filters.
//
// Lists in the engine's content-blocker JSON format come from every *.json
// file of one folder (read at start and whenever the folder changes) and
// from addresses fetched in the background at most once a day. Each list is
// compiled by the engine into its filter store, once; a start only loads
// the compiled forms, so no list is parsed while the first page waits. The
// engine applies the filters itself: no request ever reaches this code.
// A list that does not compile is skipped with a line on stderr and its
// previous compiled form stays in use.
#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

struct ContentFilterSettings {
    std::string store_dir;               // the compiled forms (a cache folder)
    std::string lists_dir;               // the user's own *.json lists
    std::vector<std::string> addresses;  // lists fetched in the background
};

class ContentFilters {
public:
    // Starts loading the compiled forms at once; compiling and fetching wait
    // for start_background.
    explicit ContentFilters(const ContentFilterSettings& settings);
    ~ContentFilters();
    ContentFilters(const ContentFilters&) = delete;
    ContentFilters& operator=(const ContentFilters&) = delete;

    // Every view the browser makes, before its first load: filtered from
    // then on, including by filters that finish loading later.
    void attach(WebKitWebView* view);
    // Whether the view's next page is filtered (the switch and the site's
    // exception, as the core gave them while the navigation was decided).
    void set_blocking(WebKitWebView* view, bool on);
    // Compiles what changed, watches the folder, fetches what is due.
    void start_background();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tavrel
