// Who a view's page is and what its site may do: the connection it came
// over and its certificate, the site's autoplay policy given with each
// navigation, and the page's desktop notifications, which wait for the
// core's answer before they reach the desktop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/types.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace tavrel {

// The Connection of the page the view has committed.
int32_t page_connection(WebKitWebView* view);
// Its certificate, as the engine checked it.
Platform::PageCertificate page_certificate(WebKitWebView* view);

class SiteWatch {
public:
    // raise hands an event to the view's handlers; false once the view is gone.
    SiteWatch(WebKitWebView* view, std::function<bool(Event)> raise);
    ~SiteWatch();
    SiteWatch(const SiteWatch&) = delete;
    SiteWatch& operator=(const SiteWatch&) = delete;

    // The policy the core gave while PagePoliciesAsked was handled.
    void set_autoplay(int32_t policy);

    // The page committed: what it had taken over a plain connection was its
    // predecessor's.
    void page_committed();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The context whose data count_site_data and clear_site_data look at.
void note_context_for_site_data(WebKitWebContext* context);

// The core's answer to NotificationAsked.
void show_page_notification(uint64_t id, const std::string& site);
void drop_page_notification(uint64_t id);

}  // namespace tavrel
