// Watches one view's web process for a page that stops answering: the engine
// says so (is-web-process-responsive) a few seconds after the process fails
// to answer an input event or a load; once that has lasted kHangDelayMs the
// page counts as hung and the watch reports it, and again when it answers.
// The engine asks only while the view is shown, and says the page answers
// when it is hidden: a page hung before is reported at once when found out
// again after the user comes back to it.
#pragma once

#include <functional>
#include <memory>

typedef struct _WebKitWebView WebKitWebView;

namespace tavrel {

// How long the engine's "not responding" must last before the user is told.
inline constexpr unsigned kHangDelayMs = 5000;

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
