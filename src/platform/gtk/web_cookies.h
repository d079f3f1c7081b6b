// Keeps the engine's cookie store within the limits browsers use, so a page
// cannot make its site unusable (a request too large for any server) by
// setting huge or countless cookies: a cookie of more than 4 KB is removed,
// and a site keeps at most 180 cookies, the oldest going first. Checked
// shortly after the store changes, and once at start, which also mends a
// store filled before.
#pragma once

#include <memory>

typedef struct _WebKitCookieManager WebKitCookieManager;

namespace tavrel {

class CookieLimits {
public:
    explicit CookieLimits(WebKitCookieManager* manager);
    ~CookieLimits();
    CookieLimits(const CookieLimits&) = delete;
    CookieLimits& operator=(const CookieLimits&) = delete;

    // A page has just loaded or failed: the store may have changed without
    // the engine saying so (it stays silent about large bursts).
    void check_soon();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace tavrel
