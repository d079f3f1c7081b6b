#include "platform/gtk/web_selection.h"

#include "platform/common/gbk.h"

namespace tavrel {

namespace {

constexpr const char* kWorld = "tavrel-selection";
constexpr const char* kChannel = "tavrelSelection";
// What the label shows of the text, in GBK bytes (a Chinese character is two).
constexpr int32_t kLabelBytes = 24;

// Reports the top page's selection as it changes and again as a context
// menu is asked for (its message reaches the browser before the menu does);
// a selection of megabytes is cut before it crosses to the browser.
constexpr const char* kScript =
    "(function () {"
    "  function report() {"
    "    var s = String(window.getSelection() || '');"
    "    window.webkit.messageHandlers.tavrelSelection.postMessage(s.length > 4096 ? s.slice(0, 4096) : s);"
    "  }"
    "  document.addEventListener('selectionchange', report);"
    "  window.addEventListener('contextmenu', report, true);"
    "})();";

}  // namespace

void add_selection_script(WebKitWebView* view) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    if (!manager || g_object_get_data(G_OBJECT(manager), kWorld)) return;
    g_object_set_data(G_OBJECT(manager), kWorld, GINT_TO_POINTER(1));
    webkit_user_content_manager_register_script_message_handler_in_world(manager, kChannel, kWorld);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr,
        nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

SelectionWatch::SelectionWatch(WebKitWebView* view) {
    add_selection_script(view);
    manager_ = webkit_web_view_get_user_content_manager(view);
    if (!manager_) return;
    g_object_ref(manager_);
    g_signal_connect(manager_, "script-message-received::tavrelSelection", G_CALLBACK(on_message), this);
}

SelectionWatch::~SelectionWatch() {
    if (!manager_) return;
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_object_unref(manager_);
}

void SelectionWatch::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<SelectionWatch*>(data);
    JSCValue* value = result ? webkit_javascript_result_get_js_value(result) : nullptr;
    if (!value || !jsc_value_is_string(value)) return;
    gchar* text = jsc_value_to_string(value);
    gchar* valid = g_utf8_make_valid(text ? text : "", -1);
    self->text_ = valid;
    g_free(valid);
    g_free(text);
}

std::string search_menu_label(const std::string& engine, const std::string& selected) {
    // One line, with nothing that could reorder the menu's own text.
    std::string flat;
    bool space = false;
    for (const char* p = selected.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const bool blank = g_unichar_isspace(c) || g_unichar_iscntrl(c) || (c >= 0x202A && c <= 0x202E) ||
                           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
        if (blank) {
            space = !flat.empty();
            continue;
        }
        if (space) flat += ' ';
        space = false;
        flat.append(p, size_t(g_utf8_next_char(p) - p));
    }
    std::string shown = gbk_length(flat) > kLabelBytes ? gbk_left(flat, kLabelBytes - 2) + "…" : flat;
    return "用 " + engine + " 搜索 “" + shown + "”";
}

}  // namespace tavrel
