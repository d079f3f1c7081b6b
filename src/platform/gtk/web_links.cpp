/*
 * Decides which clicks and menu choices end in a new tab, and rebuilds the engine's context menu
 * to match. A navigation is judged by its mouse button and modifiers, then by its address; a menu
 * goes through a constant table that says for each known action whether it is relabelled,
 * redirected to a tab or left out. Both paths share one address rule, so a link refused on a
 * middle click is also missing from the menu. Chosen entries reach the browser through a callback
 * copied into each menu action. While the menu is rebuilt, its labels are gathered into one line
 * for the trace.
 */
#include "platform/gtk/web_links.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavrel {

namespace {

// Unset, empty and exactly "0" mean off; other values, even "00" or "no", turn it on.
bool tracing() {
    const char* v = std::getenv("TAVREL_TRACE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// Null equals nothing, not even another null, so an address without a scheme cannot match a page
// without one. Only ASCII letters are folded, whatever the locale.
bool same_text(const char* a, const char* b) { return a && b && g_ascii_strcasecmp(a, b) == 0; }

// What becomes of an entry of the engine's menu.
enum class Fate { Relabel, NewTab, Drop };

// One row per engine action. A NewTab row also needs a case in target_of: without one the address
// comes back null and rework leaves the entry out. The label is not read for Drop, so it may be
// null there.
struct Entry {
    WebKitContextMenuAction action;
    Fate fate;
    const char* label;
};

// Entries not named here (a spelling suggestion, whatever a later engine
// adds) stay as the engine made them.
const Entry kEntries[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, Fate::Relabel, "打开链接"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, Fate::NewTab, "在新标签页中打开链接"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, Fate::Relabel, "链接另存为…"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, Fate::Relabel, "复制链接地址"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, Fate::NewTab, "在新标签页中打开图片"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, Fate::Relabel, "图片另存为…"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, Fate::Relabel, "复制图片"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, Fate::Relabel, "复制图片地址"},
    // A frame's own window has no place in a tabbed browser, and its address
    // is not in the hit test to open it as a tab.
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW, Fate::Drop, nullptr},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, Fate::Relabel, "后退"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, Fate::Relabel, "前进"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, Fate::Relabel, "停止"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, Fate::Relabel, "刷新"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, Fate::Relabel, "复制"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, Fate::Relabel, "剪切"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, Fate::Relabel, "粘贴"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, Fate::Relabel, "粘贴为纯文本"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, Fate::Relabel, "删除"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, Fate::Relabel, "全选"},
    {WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS, Fate::Relabel, "输入法"},
    {WEBKIT_CONTEXT_MENU_ACTION_UNICODE, Fate::Relabel, "插入 Unicode 控制字符"},
    {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, Fate::Relabel, "插入表情符号"},
    {WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND, Fate::Relabel, "没有拼写建议"},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING, Fate::Relabel, "忽略拼写"},
    {WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING, Fate::Relabel, "添加到词典"},
    {WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR, Fate::Relabel, "忽略语法"},
    {WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, Fate::Relabel, "字体"},
    {WEBKIT_CONTEXT_MENU_ACTION_BOLD, Fate::Relabel, "粗体"},
    {WEBKIT_CONTEXT_MENU_ACTION_ITALIC, Fate::Relabel, "斜体"},
    {WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE, Fate::Relabel, "下划线"},
    {WEBKIT_CONTEXT_MENU_ACTION_OUTLINE, Fate::Relabel, "轮廓"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, Fate::NewTab, "在新标签页中打开视频"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, Fate::NewTab, "在新标签页中打开音频"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD, Fate::Relabel, "复制视频地址"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD, Fate::Relabel, "复制音频地址"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, Fate::Relabel, "视频另存为…"},
    {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, Fate::Relabel, "音频另存为…"},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS, Fate::Relabel, "显示控件"},
    {WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP, Fate::Relabel, "循环播放"},
    {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, Fate::Relabel, "全屏"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY, Fate::Relabel, "播放"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE, Fate::Relabel, "暂停"},
    {WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE, Fate::Relabel, "静音"},
    // The engine offers it only while the developer tools are on.
    {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, Fate::Relabel, "检查元素"},
};

// Null is a normal answer: it tells rework to keep the engine's item as it is.
const Entry* entry_for(WebKitContextMenuAction action) {
    for (const Entry& e : kEntries)
        if (e.action == action) return &e;
    return nullptr;
}

// The address a "new window" entry of the engine would have opened.
const char* target_of(WebKitContextMenuAction action, WebKitHitTestResult* hit) {
    // Without a hit test no address is known, so the NewTab entries all vanish from the menu. The
    // strings returned belong to the hit test result and must be copied to outlast it.
    if (!hit) return nullptr;
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW: return webkit_hit_test_result_get_link_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW: return webkit_hit_test_result_get_image_uri(hit);
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        // Video and audio share one media address in the hit test.
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW: return webkit_hit_test_result_get_media_uri(hit);
        default: return nullptr;
    }
}

using OpenInNewTab = std::function<void(const std::string&)>;

// Runs when a new-tab entry is activated; the address arrives as the action's string parameter,
// the target set in new_tab_item.
void on_new_tab_chosen(GSimpleAction*, GVariant* parameter, gpointer data) {
    if (!parameter || !g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING)) return;
    const std::string address = g_variant_get_string(parameter, nullptr);
    // A copy: the call may take the menu, and this action with it, away.
    OpenInNewTab open = *static_cast<OpenInNewTab*>(data);
    if (open) open(address);
}

// GLib calls this when the signal's closure goes, so the heap copy of the callback lives as long
// as the connection that uses it.
void free_callback(gpointer data, GClosure*) { delete static_cast<OpenInNewTab*>(data); }

// Returns a floating reference: the caller sinks it or hands it to a menu, which does. The address
// must not be null; it is copied into the variant, so the hit test may go before the user chooses.
WebKitContextMenuItem* new_tab_item(const char* label, const char* address, const OpenInNewTab& open) {
    GSimpleAction* action = g_simple_action_new("tavrel-open-in-new-tab", G_VARIANT_TYPE_STRING);
    g_signal_connect_data(action, "activate", G_CALLBACK(on_new_tab_chosen), new OpenInNewTab(open),
                          free_callback, GConnectFlags(0));
    WebKitContextMenuItem* item =
        webkit_context_menu_item_new_from_gaction(G_ACTION(action), label, g_variant_new_string(address));
    g_object_unref(action);  // the item keeps it
    return item;
}

std::string label_of(WebKitContextMenuItem* item) {
    // GtkAction is deprecated in GTK 3; the macros silence the warnings for these calls only.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(item);
    const gchar* label = action ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return label ? label : "";
}

// Works in two passes: first the wanted items are collected in order, then the menu is emptied and
// refilled. The menu's own list is thus not changed while it is walked. For example, separator,
// Back, separator, frame entry, separator ends as Back alone: the first separator finds no item
// before it, the last finds a separator, and the remaining one is trimmed at the end.
void rework(WebKitContextMenu* menu, WebKitHitTestResult* hit, const char* page_uri, const OpenInNewTab& open,
            std::string& said) {
    std::vector<WebKitContextMenuItem*> items;  // each holds a reference of ours
    for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (webkit_context_menu_item_is_separator(item)) {
            // Two in a row, or one at either end, once entries are left out.
            if (!items.empty() && !webkit_context_menu_item_is_separator(items.back()))
                items.push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref_sink(webkit_context_menu_item_new_separator())));
            continue;
        }
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        const Entry* e = entry_for(action);
        WebKitContextMenuItem* made = nullptr;
        if (!e) {
            // An extra reference keeps the engine's item alive through remove_all below. If it has
            // a submenu, that stays untouched too.
            made = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
        } else if (e->fate == Fate::Drop) {
            continue;
        } else if (e->fate == Fate::NewTab) {
            const char* address = target_of(action, hit);
            // An image with a data: address on an https page, for example, gets no new-tab entry,
            // since its scheme is neither the web's nor the page's.
            if (!address || !new_tab_allowed(address, page_uri)) continue;
            made = new_tab_item(e->label, address, open);
        } else if (WebKitContextMenu* sub = webkit_context_menu_item_get_submenu(item)) {
            // The engine's submenus (input methods, spelling, fonts) keep
            // their entries, each reworked the same way.
            g_object_ref(sub);
            // A submenu can hang from only one item, so it leaves the old one before the new one
            // takes it; the reference taken above keeps it alive in between.
            webkit_context_menu_item_set_submenu(item, nullptr);
            // The submenu's labels are collected here and dropped; the trace shows the top level
            // only.
            std::string inner;
            rework(sub, hit, page_uri, open, inner);
            made = webkit_context_menu_item_new_with_submenu(e->label, sub);
            g_object_unref(sub);
            g_object_ref_sink(made);
        } else {
            // The stock action stays, so the engine still carries out the entry; only the text
            // changes.
            made = webkit_context_menu_item_new_from_stock_action_with_label(action, e->label);
            g_object_ref_sink(made);
        }
        // new_tab_item gives a floating reference, the other branches an owned one. Sinking it
        // here makes the items alike for the single unref after the append.
        if (e && e->fate == Fate::NewTab) g_object_ref_sink(made);
        items.push_back(made);
    }
    while (!items.empty() && webkit_context_menu_item_is_separator(items.back())) {
        g_object_unref(items.back());
        items.pop_back();
    }
    // Drops the menu's references; the kept items survive on ours, which are released one by one
    // once the menu holds them again.
    webkit_context_menu_remove_all(menu);
    for (WebKitContextMenuItem* item : items) {
        if (!said.empty()) said += "|";
        said += webkit_context_menu_item_is_separator(item) ? "-" : label_of(item);
        webkit_context_menu_append(menu, item);
        g_object_unref(item);
    }
}

}  // namespace

bool new_tab_allowed(const char* address, const char* page_uri) {
    if (!address || !*address) return false;
    const char* scheme = g_uri_peek_scheme(address);
    if (!scheme) return false;
    if (same_text(scheme, "http") || same_text(scheme, "https")) return true;
    return page_uri && same_text(scheme, g_uri_peek_scheme(page_uri));
}

// Fills out only when it returns true. Ctrl+Shift and the first button gives a tab shown at once,
// a plain middle click one that waits, and Shift with the first button alone is refused.
bool link_wants_new_tab(WebKitNavigationAction* action, const char* page_uri, NewTabLink& out) {
    if (!action || webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
        return false;
    const guint button = webkit_navigation_action_get_mouse_button(action);
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    const bool ctrl = (modifiers & GDK_CONTROL_MASK) != 0;
    if (!(button == 2 || (button == 1 && ctrl))) return false;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!new_tab_allowed(address, page_uri)) return false;
    out.address = address;
    out.show = (modifiers & GDK_SHIFT_MASK) != 0;
    return true;
}

// The search entry has to be added after rework, which empties the menu.
void rework_context_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, const char* page_uri,
                         const SearchEntry& search, std::function<void(const std::string&)> open_in_new_tab) {
    std::string said;
    rework(menu, hit, page_uri, open_in_new_tab, said);
    if (!search.label.empty() && !search.address.empty()) {
        // With nothing gathered, the search entry goes in without a separator before it, so the
        // menu does not open with a line.
        if (!said.empty()) {
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            said += "|-|";
        }
        WebKitContextMenuItem* item = new_tab_item(search.label.c_str(), search.address.c_str(), open_in_new_tab);
        webkit_context_menu_append(menu, item);
        said += search.label;
    }
    // The tests read the entries from the trace: a menu's text is not in
    // the X server's properties.
    if (tracing()) std::fprintf(stderr, "tavrel: context menu: %s\n", said.c_str());
}

}  // namespace tavrel
