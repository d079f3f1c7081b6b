// What the user does with a page through the engine's own means: find in
// page (its find controller, matches highlighted and counted), the page's
// zoom, and the print dialog.
//
// The print dialog is the toolkit's, run without a loop of its own and
// without holding the other windows: the tab, the browser and the window
// manager's close stay usable while it is up, and it goes with its tab.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

class PageTools {
public:
    // raise: sends one event to the browser; false when the browser
    // destroyed the view (and these tools) meanwhile.
    explicit PageTools(std::function<bool(Event)> raise);
    ~PageTools();
    PageTools(const PageTools&) = delete;
    PageTools& operator=(const PageTools&) = delete;

    // The view exists: a zoom asked for before is given to it now.
    void attach(WebKitWebView* view);
    void detach();

    // As Platform::find_in_page, end_find, set_zoom, print_page.
    void find(const std::string& text, int32_t step);
    void end_find();
    void set_zoom(int32_t percent);
    void print();
    // Opens the print dialog for the page; false (and the dialog on show
    // raised) when one is up already.
    bool open_print();
    // Told when the print dialog closes: printed, or cancelled.
    void on_print_closed(std::function<void(bool printed)> done);

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace tavrel
