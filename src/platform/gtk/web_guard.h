// What stands between a page and the user for one view: the question before
// a form is sent again, the browser's own error pages (with their retry,
// certificate, clear-site-data and clear-cookies actions) for every load
// that fails, is refused or is cancelled with nothing else on show. Links
// for the desktop's programs never get here: web_permissions.h takes them
// over first.
//
// The guard connects its own decide-policy handler ahead of the view's, so a
// navigation it takes over never reaches the view's bookkeeping.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

class LoadGuard {
public:
    // Connect before the view's own handlers. settle runs when a load the
    // view may have announced as started will not happen after all (the
    // user declined to send a form again).
    LoadGuard(WebKitWebContext* context, WebKitWebView* view, std::function<void()> settle);
    ~LoadGuard();
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;

    // Back (delta -1) or Forward (+1) onto the answer to a form asks first;
    // true when the question took the step over.
    bool ask_before_history_step(int delta);

    // Whether the page that committed last is one of the browser's own
    // standing under a page's address: the error page this guard put up
    // for a failed load, or one announced with expect_own_page just before
    // it is loaded. Read at the commit, after the guard's own handler,
    // which runs first.
    bool own_page_committed() const;
    void expect_own_page(const std::string& uri);

    // The user asked the view for uri (it is about to load it): a refusal
    // of it is said on a page, even over a page on show.
    void user_asks(const std::string& uri);
    // The user stops the load under way: its cancel is no failure.
    void user_stops();
    // A link for a program was not handed out: said on a page where the
    // user asked for it, or where the view has no page to show otherwise.
    void link_refused(const std::string& uri);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Registers the scheme of the error pages' buttons on the context; once per context.
void register_error_page_scheme(WebKitWebContext* context);

}  // namespace tavrel
