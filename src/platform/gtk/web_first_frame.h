// A new view is not drawn by the engine before its first page has arrived.
//
// With compositing off, the engine answers a request to draw a view that has
// no picture yet by asking its web process for one and holding the whole UI
// thread until it comes, for up to half a second. While the page's first
// load is still provisional the web process draws nothing, and it may itself
// be waiting for this thread to let the response through: the load then
// stands still until the wait runs out. Anything that redraws the window in
// that stretch (the toolbar's looks changing as the load starts, the window
// appearing) would cost the user that half second. Until the view's first
// page commits, its own draws paint the page's background instead; the
// engine draws as soon as it has a picture, as it asks for that draw itself.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

class FirstFrameGuard {
public:
    // For a view that has never shown a page; lifts itself when one commits,
    // when the load ends without one, or when the web process goes.
    explicit FirstFrameGuard(WebKitWebView* view);
    ~FirstFrameGuard();
    FirstFrameGuard(const FirstFrameGuard&) = delete;
    FirstFrameGuard& operator=(const FirstFrameGuard&) = delete;

    bool holding() const { return view_ != nullptr; }
    void lift();

private:
    WebKitWebView* view_;
};

}  // namespace tavrel
