#include "platform/gtk/web_own_pages.h"

#include <cstring>

#include <libsoup/soup.h>

namespace tavrel {

namespace {

constexpr const char* kOwnScheme = "tavrel";

void refuse(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void on_own_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto* pages = static_cast<const OwnPages*>(data);
    // tavrel://newtab/ names the page by its host.
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string name;
    if (uri && std::strncmp(uri, "tavrel://", 9) == 0) {
        const char* start = uri + 9;
        name.assign(start, std::strcspn(start, "/?#"));
    }
    const auto page = pages->find(name);
    if (page == pages->end()) {
        refuse(request);
        return;
    }
    const std::string& html = page->second;
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(html.data(), html.size()),
                                                               gssize(html.size()), g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(html.size()));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    // No page of the web may frame ours (the meta policy in the page cannot
    // say so; only a header can).
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", "frame-ancestors 'none'");
    soup_message_headers_append(headers, "X-Frame-Options", "DENY");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes them
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

void register_own_pages(WebKitWebContext* context, OwnPages* pages) {
    webkit_web_context_register_uri_scheme(context, kOwnScheme, on_own_page, pages, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Local: no page of the web may link to, load or show it; display
    // isolated: only our own pages may show one another; no access: what one
    // of them runs reaches no other origin's data.
    webkit_security_manager_register_uri_scheme_as_local(security, kOwnScheme);
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kOwnScheme);
    webkit_security_manager_register_uri_scheme_as_no_access(security, kOwnScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kOwnScheme);
}

}  // namespace tavrel
