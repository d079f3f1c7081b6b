#include "platform/gtk/web_session.h"

#include <webkit2/webkit2.h>

#include "platform/common/html_escape.h"

namespace tavrel {

namespace {

bool is_web_address(const std::string& address) {
    const char* scheme = g_uri_peek_scheme(address.c_str());
    if (!scheme) return false;
    return g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
}

}  // namespace

std::string engine_history_bytes(WebKitWebView* view) {
    WebKitWebViewSessionState* state = webkit_web_view_get_session_state(view);
    if (!state) return {};
    GBytes* bytes = webkit_web_view_session_state_serialize(state);
    webkit_web_view_session_state_unref(state);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string out = data ? std::string(data, size) : std::string();
    g_bytes_unref(bytes);
    return out;
}

bool restore_engine_history(WebKitWebView* view, const std::string& bytes, const std::string& address) {
    if (bytes.empty()) return false;
    GBytes* b = g_bytes_new(bytes.data(), bytes.size());
    WebKitWebViewSessionState* state = webkit_web_view_session_state_new(b);
    g_bytes_unref(b);
    if (!state) return false;
    webkit_web_view_restore_session_state(view, state);
    webkit_web_view_session_state_unref(state);
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view);
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(list);
    if (!item) return false;
    // The list is saved as the engine has it, and the engine adds a page to
    // it only once the page commits: a tab saved while it loaded a new page
    // has that page's address but the page before as its current entry.
    const gchar* uri = webkit_back_forward_list_item_get_uri(item);
    if (!address.empty() && (!uri || address != uri))
        webkit_web_view_load_uri(view, address.c_str());
    else
        webkit_web_view_go_to_back_forward_list_item(view, item);
    return true;
}

void load_held_page(WebKitWebView* view, const std::string& address) {
    const std::string shown = html_escaped(address);
    std::string html =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>未载入的页面</title><style>"
        "body{font-family:sans-serif;background:#f6f6f6;color:#222;margin:0}"
        "main{max-width:40em;margin:12vh auto;padding:0 1.5em}h1{font-size:1.4em;font-weight:normal}"
        ".addr{color:#555;word-break:break-all;margin:1em 0}"
        "a.button{display:inline-block;padding:.5em 1.4em;background:#2a6ad8;color:#fff;border-radius:3px;"
        "text-decoration:none}</style></head><body><main><h1>这个页面没有自动载入</h1>"
        "<p>浏览器连续两次在载入这个页面时意外退出，因此这次没有再自动载入它。</p>"
        "<div class=addr>" + shown + "</div>";
    if (is_web_address(address)) html += "<a class=button id=load href=\"" + shown + "\">载入此页面</a>";
    html += "</main></body></html>";
    // Shown under the address it stands for, so the address box and the
    // saved session keep naming it.
    webkit_web_view_load_alternate_html(view, html.c_str(), address.c_str(), nullptr);
}

}  // namespace tavrel
