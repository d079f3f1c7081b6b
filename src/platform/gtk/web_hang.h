// Watches one view's web process for a page that stops answering. While the
// view is on the screen the watch sends its page a message kHangPingMs
// after its last answer, which the web process answers from the thread that
// runs the page's scripts; one left unanswered for kHangAfterMs (kHangWhileLoadingMs
// during a load) means the page is hung, and the watch reports it, and
// again once an answer comes back.
//
// The engine's own is-web-process-responsive is no use for this: it is
// found out only when the process fails to answer an input event or a load
// (a hung page nobody touches stays "responsive"), and it turns back to
// responsive while the view is hidden, so a hung page looked well again
// after a tab switch.
#pragma once

#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

inline constexpr unsigned kHangPingMs = 1000;
// How often an unanswered message is looked at, and a view waiting for its
// process: silence is seen within this of passing its limit.
inline constexpr unsigned kHangLookMs = 250;
// Once its load has ended a page answers within milliseconds: two seconds
// of silence offer the way out within about three seconds of the page
// hanging (at most kHangPingMs until it is asked, then the silence).
inline constexpr unsigned kHangAfterMs = 2000;
// While it loads, a large page keeps its process from answering for
// seconds at a time as it is parsed and laid out (over 4 s measured for
// 5 MB of table), which is no hang.
inline constexpr unsigned kHangWhileLoadingMs = 10000;

class HangWatch {
public:
    // report(true) when the page has hung, report(false) when a page reported
    // hung answers again or its process goes. report may destroy the watch.
    HangWatch(WebKitWebView* view, std::function<void(bool)> report);
    ~HangWatch();
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;

    // The page's process has ended: a hang reported is over.
    void process_gone();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tavrel
