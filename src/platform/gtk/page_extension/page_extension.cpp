// Loaded by the engine into every web process of the browser. It counts the
// requests the engine's content filters stopped on each page and tells the
// page's view the total, a few times a second at most: a page whose script
// asks for a thousand blocked resources sends a handful of messages, not a
// thousand.
//
// The engine says nothing about a blocked load to the UI process; the web
// process only writes a console message of its own for it. That message is
// told apart from anything a page can write: the page's console calls come
// from the console API and its errors from script, while the engine's comes
// from neither, at the informational level, with its fixed opening words.
#include <webkit2/webkit-web-extension.h>

#include <cstring>

#include "platform/gtk/page_extension/page_messages.h"

namespace {

constexpr gint64 kSendEveryUs = 250 * 1000;
constexpr char kBlockedOpening[] = "Content blocker prevented frame displaying ";
constexpr char kCountKey[] = "tavrel-blocked-requests";

struct PageCount {
    WebKitWebPage* page = nullptr;  // owns this record
    guint32 count = 0;
    guint32 sent = 0;
    gint64 last_send = 0;
    guint timer = 0;
};

void drop_count(gpointer data) {
    auto* c = static_cast<PageCount*>(data);
    if (c->timer) g_source_remove(c->timer);
    delete c;
}

PageCount& count_of(WebKitWebPage* page) {
    auto* c = static_cast<PageCount*>(g_object_get_data(G_OBJECT(page), kCountKey));
    if (!c) {
        c = new PageCount;
        c->page = page;
        g_object_set_data_full(G_OBJECT(page), kCountKey, c, drop_count);
    }
    return *c;
}

void send_count(PageCount& c) {
    c.last_send = g_get_monotonic_time();
    if (c.count == c.sent) return;
    c.sent = c.count;
    // No answer is wanted; the view keeps the newest total.
    webkit_web_page_send_message_to_view(
        c.page, webkit_user_message_new(tavrel::page_messages::kRequestsBlocked, g_variant_new_uint32(c.count)),
        nullptr, nullptr, nullptr);
}

gboolean send_later(gpointer data) {
    auto* c = static_cast<PageCount*>(data);
    c->timer = 0;
    send_count(*c);
    return G_SOURCE_REMOVE;
}

bool is_blocked_load(WebKitConsoleMessage* message) {
    if (webkit_console_message_get_source(message) != WEBKIT_CONSOLE_MESSAGE_SOURCE_OTHER) return false;
    if (webkit_console_message_get_level(message) != WEBKIT_CONSOLE_MESSAGE_LEVEL_INFO) return false;
    const gchar* text = webkit_console_message_get_text(message);
    return text && std::strncmp(text, kBlockedOpening, sizeof kBlockedOpening - 1) == 0;
}

void on_console_message(WebKitWebPage* page, WebKitConsoleMessage* message, gpointer) {
    if (!is_blocked_load(message)) return;
    PageCount& c = count_of(page);
    if (c.count == G_MAXUINT32) return;
    ++c.count;
    if (c.timer) return;  // the waiting send takes this one along
    // The first block after a quiet spell goes at once, so the view has a
    // count by the end of a load; a burst after it goes as one total.
    const gint64 wait = c.last_send + kSendEveryUs - g_get_monotonic_time();
    if (wait <= 0) send_count(c);
    else c.timer = g_timeout_add(static_cast<guint>(wait / 1000) + 1, send_later, &c);
}

// A new document in the main frame (a load, a reload, going back) starts
// the count again; what waited for the old one is dropped, as the view has
// started again at the commit too.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    auto* c = static_cast<PageCount*>(g_object_get_data(G_OBJECT(page), kCountKey));
    if (!c) return;
    if (c->timer) g_source_remove(c->timer);
    c->timer = 0;
    c->count = c->sent = 0;
    c->last_send = 0;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "console-message-sent", G_CALLBACK(on_console_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
