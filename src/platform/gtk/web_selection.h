// What the user has selected on the page, as the context menu needs it: a
// script in a world of the browser's own reports each change, so a page
// cannot see the report or send a false one.
#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

namespace tavrel {

// Puts the reporting script into the view's pages from its next load on;
// called before a view's first load (once per view is enough).
void add_selection_script(WebKitWebView* view);

class SelectionWatch {
public:
    explicit SelectionWatch(WebKitWebView* view);
    ~SelectionWatch();
    SelectionWatch(const SelectionWatch&) = delete;
    SelectionWatch& operator=(const SelectionWatch&) = delete;

    // The text selected last (cut at the script's limit); "" none.
    const std::string& text() const { return text_; }

private:
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    WebKitUserContentManager* manager_ = nullptr;
    std::string text_;
};

// The context menu's "用 … 搜索 “…”" label for the selected text: the text
// on one line, cut to a menu's width in whole characters.
std::string search_menu_label(const std::string& engine, const std::string& selected);

}  // namespace tavrel
