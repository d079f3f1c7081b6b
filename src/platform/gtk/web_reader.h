// The reader view of a view's page: after each load, the extraction
// library's check in a script world of the browser's own says whether the
// page reads as an article; on request the article is taken out, cleaned
// of everything but its text, links and pictures, and shown in a page of
// the browser's own style that runs no script. The page's scripts can see
// neither the library nor the channel its answers come back on, and every
// answer must carry the token given for that one request.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>

#include <webkit2/webkit2.h>

#include "platform/types.h"

namespace tavrel {

class PageReader {
public:
    PageReader(WebKitWebView* view, std::function<bool(Event)> raise);
    ~PageReader();
    PageReader(const PageReader&) = delete;
    PageReader& operator=(const PageReader&) = delete;

    // The view's load events: a page committed under `uri` (answers the
    // address the page is known by: the article's, for its reader page),
    // and told once the commit's other reports are out; a load ended
    // (error_page: a page of the browser's own stands for a failed load).
    std::string committed(const std::string& uri);
    void report_commit();
    void load_finished(bool error_page);
    // The address the page on show is known by.
    std::string address(const std::string& uri) const { return on_show_ ? article_uri_ : uri; }
    // The article of the page on show, in a reader page of its own.
    void show();
    // The reader page under this address, for the scheme to answer with;
    // null for one this view does not keep.
    GBytes* page_for(const std::string& uri) const;
    // Its reader page is on show: a way back is the view's Back.
    bool on_show() const { return on_show_; }
    // The connection the page on show is known by: for a reader page the
    // article's, since the page of the browser's own came over none.
    int32_t connection(int32_t engine_says) const { return on_show_ ? article_connection_ : engine_says; }

private:
    struct Kept {
        std::string address, page;
        int32_t connection;  // the article's, when its reader page was made
    };
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data);
    void message(JSCValue* value);
    void run(const char* library, const char* call);
    const Kept* page_of(const std::string& uri) const;

    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* manager_ = nullptr;
    std::function<bool(Event)> raise_;
    std::string token_;         // the one answer awaited; empty: none
    std::string article_uri_;   // the page the reader page is being made of
    // The reader pages made in this view, by their addresses, oldest first.
    std::deque<Kept> pages_;
    int32_t article_connection_ = 0;  // of the reader page on show
    bool on_show_ = false;
    bool report_ = false;  // the commit changed on_show_
    bool stale_ = false;   // the commit was of a reader page not made now
};

// The reader page for an article, as the view loads it (exposed for its test).
struct ReaderArticle {
    std::string title, byline, site, lang, dir, html;
    bool dense = false;  // Chinese, Japanese or Korean text
};
// The scheme reader pages live under, once per web context.
void register_reader_scheme(WebKitWebContext* context);
// The reader page's own address, tavrel-reader://page?url=<the article's>, and back.
std::string reader_address(const std::string& article);
std::string article_of_reader_address(const std::string& uri);
std::string reader_page_html(const ReaderArticle& article, const std::string& style);

}  // namespace tavrel
