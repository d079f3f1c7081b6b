#include "platform/gtk/web_reader.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/common/html_escape.h"
#include "platform/gtk/web_site.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

constexpr const char* kWorld = "tavrel-reader";
constexpr const char* kChannel = "tavrelReader";
// An article of more than this is not made into a page: far beyond any
// real one, well short of what would stall the browser.
constexpr size_t kArticleBytes = 16u << 20;
// Reader pages a view keeps for its history entries, newest last: Back and
// Forward through a few articles find theirs again.
constexpr size_t kKeptPages = 8;

bool tracing() { return Runtime::tracing(); }

const std::string& resource_text(const char* name) {
    // The resources never change while the program runs; read each once.
    static std::string texts[4];
    static const char* const names[] = {"Readability.js", "Readability-readerable.js", "reader.js", "reader.css"};
    for (size_t i = 0; i < std::size(names); ++i) {
        if (std::strcmp(names[i], name) != 0) continue;
        if (texts[i].empty()) {
            const std::string path = std::string("/tavrel/reader/") + name;
            if (GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                texts[i].assign(data ? data : "", size);
                g_bytes_unref(bytes);
            } else {
                std::fprintf(stderr, "tavrel: the reader view's %s is missing from the program\n", name);
            }
        }
        return texts[i];
    }
    static const std::string none;
    return none;
}

// A text property of the answer, made valid UTF-8; "" when it is missing,
// not a text or longer than `limit` bytes.
std::string text_of(JSCValue* object, const char* name, size_t limit) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    std::string out;
    if (v && jsc_value_is_string(v)) {
        gchar* text = jsc_value_to_string(v);
        if (text && std::strlen(text) <= limit) {
            gchar* valid = g_utf8_make_valid(text, -1);
            out = valid;
            g_free(valid);
        }
        g_free(text);
    }
    if (v) g_object_unref(v);
    return out;
}

bool flag_of(JSCValue* object, const char* name) {
    JSCValue* v = jsc_value_object_get_property(object, name);
    const bool on = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
    if (v) g_object_unref(v);
    return on;
}

bool checkable(const std::string& uri) {
    const char* scheme = g_uri_peek_scheme(uri.c_str());
    if (!scheme) return false;
    return std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0 || std::strcmp(scheme, "file") == 0;
}

// A language tag or a direction as the page gave it, only where it is one.
std::string tag_or_nothing(const std::string& text) {
    if (text.empty() || text.size() > 35) return {};
    for (char c : text)
        if (!g_ascii_isalnum(c) && c != '-') return {};
    return text;
}

}  // namespace

constexpr const char* kReaderScheme = "tavrel-reader";
constexpr const char* kReaderPolicy =
    "default-src 'none'; img-src http: https: data:; style-src 'unsafe-inline'; form-action 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";
constexpr const char* kReaderPrefix = "tavrel-reader://page?url=";

constexpr const char* kReaderOfView = "tavrel-page-reader";

// Each view's reader page comes from the view's own reader, and only while
// it is the one made last; any other (a history entry of an earlier one) is
// an empty page, which the view replaces with its article.
void on_reader_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* reader = view ? static_cast<PageReader*>(g_object_get_data(G_OBJECT(view), kReaderOfView)) : nullptr;
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    GBytes* bytes = reader ? reader->page_for(uri ? uri : "") : nullptr;
    if (!bytes) bytes = g_bytes_new_static("<!DOCTYPE html><title></title>", 30);
    const gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    // No script of any kind, no frames, no forms, no plug-ins; pictures from
    // the web and the page's own style only.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kReaderPolicy);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes them
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void register_reader_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kReaderScheme, on_reader_request, nullptr, nullptr);
    // No page of the web may link to, load or show one: only the browser
    // makes them. Not secure, so the article's pictures from plain http load.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_local(security, kReaderScheme);
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kReaderScheme);
}

std::string reader_address(const std::string& article) {
    gchar* escaped = g_uri_escape_string(article.c_str(), nullptr, FALSE);
    std::string out = std::string(kReaderPrefix) + (escaped ? escaped : "");
    g_free(escaped);
    return out;
}

std::string article_of_reader_address(const std::string& uri) {
    if (uri.rfind(kReaderPrefix, 0) != 0) return {};
    gchar* article = g_uri_unescape_string(uri.c_str() + std::strlen(kReaderPrefix), nullptr);
    std::string out = article && checkable(article) ? article : "";
    g_free(article);
    return out;
}

std::string reader_page_html(const ReaderArticle& a, const std::string& style) {
    std::string page = "<!DOCTYPE html>\n<html";
    if (const std::string lang = tag_or_nothing(a.lang); !lang.empty()) page += " lang=\"" + lang + "\"";
    if (a.dir == "rtl" || a.dir == "ltr") page += " dir=\"" + a.dir + "\"";
    // The scheme's answer carries the same policy as a header.
    page += "><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src http: https: data:; "
            "style-src 'unsafe-inline'; form-action 'none'; base-uri 'none'\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>";
    append_html_escaped(page, a.title);
    page += "</title><style>";
    page += style;
    page += "</style></head><body";
    if (a.dense) page += " class=\"dense\"";
    page += "><main><header>";
    if (!a.site.empty()) {
        page += "<p class=\"site\">";
        append_html_escaped(page, a.site);
        page += "</p>";
    }
    page += "<h1>";
    append_html_escaped(page, a.title);
    page += "</h1>";
    if (!a.byline.empty()) {
        page += "<p class=\"byline\">";
        append_html_escaped(page, a.byline);
        page += "</p>";
    }
    page += "</header><article>";
    page += a.html;  // cleaned in the browser's world before it left the page
    page += "</article></main></body></html>\n";
    return page;
}

PageReader::PageReader(WebKitWebView* view, std::function<bool(Event)> raise) : view_(view), raise_(std::move(raise)) {
    manager_ = view ? webkit_web_view_get_user_content_manager(view) : nullptr;
    if (!manager_) return;
    g_object_ref(manager_);
    g_object_set_data(G_OBJECT(view_), kReaderOfView, this);
    // Registered in the browser's world only: the page's own world has no
    // such channel to post to. A manager shared by views registers it once.
    if (!g_object_get_data(G_OBJECT(manager_), kWorld)) {
        webkit_user_content_manager_register_script_message_handler_in_world(manager_, kChannel, kWorld);
        g_object_set_data(G_OBJECT(manager_), kWorld, GINT_TO_POINTER(1));
    }
    g_signal_connect(manager_, "script-message-received::tavrelReader", G_CALLBACK(on_message), this);
}

PageReader::~PageReader() {
    if (!manager_) return;
    if (g_object_get_data(G_OBJECT(view_), kReaderOfView) == this) g_object_set_data(G_OBJECT(view_), kReaderOfView, nullptr);
    g_signal_handlers_disconnect_by_data(manager_, this);
    g_object_unref(manager_);
}

void PageReader::run(const char* library, const char* call) {
    gchar* token = g_uuid_string_random();
    token_ = token;
    g_free(token);
    std::string script = resource_text(library);
    script += "\n;\n";
    script += resource_text("reader.js");
    script += "\n;";
    script += call;
    script += "(\"" + token_ + "\");";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), kWorld, nullptr, nullptr,
                                        nullptr, nullptr);
}

std::string PageReader::committed(const std::string& uri) {
    // Whatever was asked of the page before is no longer worth an answer.
    token_.clear();
    const bool was = on_show_;
    const Kept* kept = page_of(uri);
    on_show_ = kept != nullptr;
    if (kept) article_connection_ = kept->connection;
    report_ = on_show_ || was;
    stale_ = false;
    const std::string article = article_of_reader_address(uri);
    if (on_show_) {
        article_uri_ = article;
        return article_uri_;
    }
    // A reader page this view no longer keeps (a history entry from before
    // the tab slept) has nothing in it: its article instead.
    stale_ = !article.empty();
    if (stale_) article_uri_ = article;
    return uri;
}

void PageReader::report_commit() {
    if (stale_) {
        stale_ = false;
        webkit_web_view_load_uri(view_, article_uri_.c_str());
        return;
    }
    if (!std::exchange(report_, false)) return;
    if (tracing()) std::fprintf(stderr, "tavrel: reader view %s\n", on_show_ ? "shown" : "left");
    Event ev;
    ev.kind = EventKind::ReaderViewChanged;
    ev.a = on_show_ ? 1 : 0;
    raise_(std::move(ev));
}

void PageReader::load_finished(bool error_page) {
    if (on_show_ || error_page) return;
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (!uri || !checkable(uri)) return;
    run("Readability-readerable.js", "tavrelReaderCheck");
}

void PageReader::show() {
    if (on_show_ || !token_.empty()) return;
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (!uri || !checkable(uri)) return;
    article_uri_ = uri;
    run("Readability.js", "tavrelReaderExtract");
}

const PageReader::Kept* PageReader::page_of(const std::string& uri) const {
    for (const Kept& kept : pages_)
        if (kept.address == uri) return &kept;
    return nullptr;
}

GBytes* PageReader::page_for(const std::string& uri) const {
    const Kept* kept = page_of(uri);
    return kept ? g_bytes_new(kept->page.data(), kept->page.size()) : nullptr;
}

void PageReader::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<PageReader*>(data);
    self->message(result ? webkit_javascript_result_get_js_value(result) : nullptr);
}

void PageReader::message(JSCValue* value) {
    if (!value || !jsc_value_is_object(value)) return;
    // Another view's answer on a shared channel, or one that is no longer awaited.
    const std::string token = text_of(value, "token", 64);
    if (token_.empty() || token != token_) {
        if (tracing()) std::fprintf(stderr, "tavrel: reader answer not awaited, left\n");
        return;
    }
    token_.clear();
    const std::string kind = text_of(value, "kind", 16);
    if (kind == "checked") {
        const bool article = flag_of(value, "article");
        if (tracing())
            std::fprintf(stderr, "tavrel: reader check %s %s\n", article ? "article" : "not",
                         webkit_web_view_get_uri(view_));
        Event ev;
        ev.kind = EventKind::ArticleChecked;
        ev.a = article ? 1 : 0;
        raise_(std::move(ev));
        return;
    }
    if (kind != "article") return;
    ReaderArticle a;
    a.html = text_of(value, "html", kArticleBytes);
    const gchar* uri = webkit_web_view_get_uri(view_);
    if (a.html.empty() || !uri || article_uri_ != uri) {
        if (tracing()) std::fprintf(stderr, "tavrel: reader found no article\n");
        // Not offered again for this page.
        Event ev;
        ev.kind = EventKind::ArticleChecked;
        raise_(std::move(ev));
        return;
    }
    a.title = text_of(value, "title", 4096);
    a.byline = text_of(value, "byline", 4096);
    a.site = text_of(value, "site", 4096);
    a.lang = text_of(value, "lang", 64);
    a.dir = text_of(value, "dir", 8);
    a.dense = flag_of(value, "dense");
    const std::string page = reader_page_html(a, resource_text("reader.css"));
    if (tracing()) std::fprintf(stderr, "tavrel: reader page %zu bytes of %s\n", page.size(), uri);
    // A page of its own in the view's history: Back is the way to the page
    // as it was, kept by the engine; the address box shows the article's.
    const std::string reader_uri = reader_address(article_uri_);
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (it->address == reader_uri) {
            pages_.erase(it);
            break;
        }
    if (pages_.size() >= kKeptPages) pages_.pop_front();
    pages_.push_back({reader_uri, page, page_connection(view_)});
    webkit_web_view_load_uri(view_, reader_uri.c_str());
}

}  // namespace tavrel
