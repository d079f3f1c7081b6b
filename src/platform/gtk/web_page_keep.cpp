/*
 * Provides the page tools of a tab on WebKitGTK: the web inspector, a numbered listing of a page's
 * source, saving as MHTML or plain HTML, and the context menu entry for the source. The source is
 * read either from the loaded main resource or from a new download into a temporary file, and both
 * callbacks hand the bytes to show_source_text. Saving goes from the file chooser through
 * on_save_response to one of two asynchronous writers, which both end in finish_save. Each
 * asynchronous step carries a heap record that its last callback frees. The records hold views by
 * weak reference only, so a tab may close while work is pending.
 */
#include "platform/gtk/web_page_keep.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/common/atomic_file.h"
#include "platform/common/download_names.h"
#include "platform/common/html_escape.h"
#include "platform/gtk/web_downloads.h"
#include "platform/gtk/gtk_toolkit.h"
#include "platform/gtk/web_view.h"
#include "platform/runtime/runtime.h"

namespace tavrel {

namespace {

// --- the inspector ------------------------------------------------------------------

gboolean on_inspector_attach(WebKitWebInspector*, gpointer) {
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: inspector attached\n");
    return FALSE;  // the engine places it below the page itself
}

// FALSE leaves the engine to open its own window; the handler only traces.
gboolean on_inspector_window(WebKitWebInspector*, gpointer) {
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: inspector in a window\n");
    return FALSE;
}

void on_inspector_closed(WebKitWebInspector*, gpointer) {
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: inspector closed\n");
}

// --- the page's source ----------------------------------------------------------------

std::string as_utf8(const std::string& bytes) {
    // Bytes that already are UTF-8 pass through untouched, so the guess below is made only for the
    // rest. Empty input counts as valid.
    if (g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr)) return bytes;
    // A page that is not UTF-8 here is nearly always in a Chinese legacy
    // encoding; GB18030 reads GBK and GB2312 alike.
    gsize written = 0;
    if (gchar* converted = g_convert(bytes.data(), gssize(bytes.size()), "UTF-8", "GB18030", nullptr, &written,
                                     nullptr)) {
        // The length comes from written and not from a terminator, so a NUL in the page does not
        // cut the text short.
        std::string out(converted, written);
        g_free(converted);
        return out;
    }
    // Reached when the bytes are not GB18030 either: invalid parts become U+FFFD, so the caller
    // gets valid UTF-8 whatever came in.
    gchar* valid = g_utf8_make_valid(bytes.data(), gssize(bytes.size()));
    std::string out = valid;
    g_free(valid);
    return out;
}

// Empty bytes are allowed and give a listing without lines, titled with the address. That is also
// what the user sees when a read or fetch failed.
void show_source_text(WebKitWebView* into, const std::string& address, const std::string& bytes) {
    const std::string html = page_source_html(address, bytes);
    // Under an address of its own, never the page's: the source tab has
    // none of the page's origin, cookies or storage.
    webkit_web_view_load_alternate_html(into, html.c_str(), ("view-source:" + address).c_str(), nullptr);
}

// Made by load_page_source and freed by on_source_data. A GWeakRef is tracked by its own address,
// so the record must not be copied or moved once the reference is initialised, and needs
// g_weak_ref_clear before it is deleted.
struct SourceAsk {
    GWeakRef into;
    std::string address;
};

void on_source_data(GObject* resource, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SourceAsk> ask(static_cast<SourceAsk*>(data));
    gsize length = 0;
    GError* error = nullptr;
    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
    std::string text;
    // A failed read is only logged; text stays empty and the tab still gets its page.
    if (bytes) {
        text.assign(reinterpret_cast<const char*>(bytes), length);
        g_free(bytes);
    } else {
        std::fprintf(stderr, "tavrel: the page's source could not be read: %s\n",
                     error ? error->message : "no data");
        g_clear_error(&error);
    }
    // g_weak_ref_get returns a strong reference or null. It keeps the view alive through the load
    // and is given back at the end.
    auto* into = static_cast<WebKitWebView*>(g_weak_ref_get(&ask->into));
    // Cleared before the early return, because deleting the record does not do it: GWeakRef is a
    // plain C struct without a destructor.
    g_weak_ref_clear(&ask->into);
    if (!into) return;  // the source's tab closed meanwhile
    if (Runtime::tracing())
        std::fprintf(stderr, "tavrel: page source %zu bytes of %s\n", text.size(), ask->address.c_str());
    show_source_text(into, ask->address, text);
    g_object_unref(into);
}

// Shared by the three download handlers. Only on_fetch_finished frees it, and failed carries the
// outcome from on_fetch_failed to there.
struct SourceFetch {
    GWeakRef into;
    std::string address;
    std::string path;  // the file of our own the bytes go to
    bool failed = false;
};

gboolean on_fetch_destination(WebKitDownload* download, gchar*, gpointer data) {
    auto* fetch = static_cast<SourceFetch*>(data);
    // The file was made for this fetch just now: the engine may write over it.
    webkit_download_set_allow_overwrite(download, TRUE);
    // The destination is given as a URI, and g_filename_to_uri accepts only absolute paths, which
    // g_file_open_tmp delivers.
    gchar* uri = g_filename_to_uri(fetch->path.c_str(), nullptr, nullptr);
    webkit_download_set_destination(download, uri ? uri : "");
    g_free(uri);
    // TRUE marks the destination as decided, so the signal goes to no further handler.
    return TRUE;
}

// Only notes the failure. The record and the temporary file must stay, since "finished" still
// follows and cleans up both.
void on_fetch_failed(WebKitDownload*, GError* error, gpointer data) {
    auto* fetch = static_cast<SourceFetch*>(data);
    fetch->failed = true;
    std::fprintf(stderr, "tavrel: the page's source could not be fetched again from %s: %s\n",
                 fetch->address.c_str(), error ? error->message : "no reason given");
}

// Comes after a failure too, once.
void on_fetch_finished(WebKitDownload* download, gpointer data) {
    std::unique_ptr<SourceFetch> fetch(static_cast<SourceFetch*>(data));
    // All three handlers have fetch as their data, so they are cut off before the record is freed,
    // in case the download outlives this call.
    g_signal_handlers_disconnect_by_data(download, data);
    std::string text;
    // After a failure the file is not read, so a partly fetched page is never shown as if it were
    // whole.
    if (!fetch->failed) {
        gchar* bytes = nullptr;
        gsize length = 0;
        if (g_file_get_contents(fetch->path.c_str(), &bytes, &length, nullptr)) {
            text.assign(bytes, length);
            g_free(bytes);
        }
    }
    // Stands before the check for a closed tab, so the temporary file goes away on every path.
    g_unlink(fetch->path.c_str());
    auto* into = static_cast<WebKitWebView*>(g_weak_ref_get(&fetch->into));
    g_weak_ref_clear(&fetch->into);
    g_object_unref(download);
    if (!into) return;  // the source's tab closed meanwhile
    if (Runtime::tracing())
        std::fprintf(stderr, "tavrel: page source fetched again, %zu bytes of %s\n", text.size(),
                     fetch->address.c_str());
    show_source_text(into, fetch->address, text);
    g_object_unref(into);
}

// --- saving the page -----------------------------------------------------------------

constexpr const char* kHtmlFilter = "tavrel-html-filter";

// Looks at the last dot of the whole path, ignoring case: "/tmp/a.HTM" matches, while "a.html.bak"
// and "/x.html/page" do not.
bool ends_with_html(const std::string& path) {
    const gchar* dot = std::strrchr(path.c_str(), '.');
    return dot && (g_ascii_strcasecmp(dot, ".html") == 0 || g_ascii_strcasecmp(dot, ".htm") == 0);
}

// The file's name with the extension of the chosen kind, when the user
// switches between them in the chooser.
void on_filter_changed(GObject* dialog, GParamSpec*, gpointer) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The filters are told apart by pointer: save_web_page stored the HTML one on the dialog under
    // kHtmlFilter.
    const bool html = gtk_file_chooser_get_filter(chooser) == g_object_get_data(dialog, kHtmlFilter);
    gchar* current = gtk_file_chooser_get_current_name(chooser);
    if (!current) return;
    std::string name = current;
    g_free(current);
    const size_t dot = name.rfind('.');
    // A dot in first place belongs to the name and is no extension. With the HTML kind,
    // "news.v2.mhtml" becomes "news.v2.html", "news" becomes "news.html" and ".notes" becomes
    // ".notes.html".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    name += html ? ".html" : ".mhtml";
    gtk_file_chooser_set_current_name(chooser, name.c_str());
}

// Lives from save_web_page through the chooser's response to the end of the write. path and shown
// are filled in only once the user has accepted.
struct SaveAsk {
    GWeakRef view;
    std::string path;   // as chosen
    std::string shown;  // the file's name as the user reads it
    std::function<void(bool, const std::string&)> done;
};

// The common end of a save that was accepted: it takes the record over, clears its weak reference
// and reports to done, if there is one. why is read only when written is false.
void finish_save(std::unique_ptr<SaveAsk> ask, bool written, const char* why) {
    if (written) {
        if (Runtime::tracing()) std::fprintf(stderr, "tavrel: page saved to %s\n", ask->path.c_str());
    } else {
        std::fprintf(stderr, "tavrel: the page could not be saved to %s: %s\n", ask->path.c_str(), why);
    }
    g_weak_ref_clear(&ask->view);
    if (ask->done) ask->done(written, ask->shown);
}

void on_mhtml_saved(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SaveAsk> ask(static_cast<SaveAsk*>(data));
    GError* error = nullptr;
    const bool written = webkit_web_view_save_to_file_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Copied out before g_clear_error frees the message it comes from.
    const std::string why = error ? error->message : "";
    g_clear_error(&error);
    finish_save(std::move(ask), written, why.c_str());
}

void on_html_data(GObject* resource, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SaveAsk> ask(static_cast<SaveAsk*>(data));
    gsize length = 0;
    GError* error = nullptr;
    guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
    if (!bytes) {
        const std::string why = error ? error->message : "no data";
        g_clear_error(&error);
        finish_save(std::move(ask), false, why.c_str());
        return;
    }
    // The user chose the name: a link there is followed to the file it names.
    std::string target = ask->path;
    // realpath gives null when the file does not exist yet, and the chosen path is then used as it
    // is. If a.html links to b.html, target is b.html, while the messages still name a.html. The
    // result comes from malloc, hence std::free and not g_free.
    if (char* real = realpath(ask->path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // The string_view borrows bytes without copying, so they are freed only after the write.
    const bool written =
        write_file_atomically(target, std::string_view(reinterpret_cast<const char*>(bytes), length), 0644);
    g_free(bytes);
    finish_save(std::move(ask), written, written ? "" : "not written");
}

void on_save_response(GtkDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<SaveAsk> ask(static_cast<SaveAsk*>(data));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The file name and the filter are both read from the chooser, so this must come before the
    // dialog is destroyed.
    gchar* path = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(chooser) : nullptr;
    const bool html_kind = gtk_file_chooser_get_filter(chooser) == g_object_get_data(G_OBJECT(dialog), kHtmlFilter);
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Covers Cancel, a closed dialog and an accepted choice without a local file name. done is not
    // called then, so the caller hears nothing of a save that was not begun.
    if (!path) {
        g_weak_ref_clear(&ask->view);
        return;
    }
    ask->path = path;
    // The display name is valid UTF-8 for the user to read, while path keeps the bytes the file
    // system knows.
    gchar* shown = g_filename_display_basename(path);
    ask->shown = shown;
    g_free(shown);
    g_free(path);
    auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&ask->view));
    if (!view) {
        finish_save(std::move(ask), false, "the tab closed");
        return;
    }
    // Either sign is enough for HTML: the chosen filter, or a typed name such as "page.htm" while
    // the MHTML filter is still set.
    if (html_kind || ends_with_html(ask->path)) {
        WebKitWebResource* main = webkit_web_view_get_main_resource(view);
        if (!main) {
            g_object_unref(view);
            finish_save(std::move(ask), false, "the page has no content");
            return;
        }
        // release() hands the record to the callback, which wraps it in a unique_ptr again; the
        // same holds for the MHTML call below.
        webkit_web_resource_get_data(main, nullptr, on_html_data, ask.release());
    } else {
        GFile* file = g_file_new_for_path(ask->path.c_str());
        webkit_web_view_save_to_file(view, file, WEBKIT_SAVE_MODE_MHTML, nullptr, on_mhtml_saved, ask.release());
        g_object_unref(file);
    }
    g_object_unref(view);
}

// data is the heap copy made in add_view_source_entry, which is deleted together with the signal's
// closure.
void on_view_source_chosen(GSimpleAction*, GVariant*, gpointer data) {
    // A copy: the call may take the menu, and this action with it, away.
    std::function<void()> chosen = *static_cast<std::function<void()>*>(data);
    if (chosen) chosen();
}

}  // namespace

void show_web_inspector(WebKitWebView* view) {
    if (!view) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    // The mark on the inspector keeps the handlers from being connected again at each showing.
    // close_web_inspector reads it too.
    if (!g_object_get_data(G_OBJECT(inspector), "tavrel-traced")) {
        g_object_set_data(G_OBJECT(inspector), "tavrel-traced", GINT_TO_POINTER(1));
        g_signal_connect(inspector, "attach", G_CALLBACK(on_inspector_attach), nullptr);
        g_signal_connect(inspector, "open-window", G_CALLBACK(on_inspector_window), nullptr);
        g_signal_connect(inspector, "closed", G_CALLBACK(on_inspector_closed), nullptr);
    }
    webkit_web_inspector_show(inspector);
    // Below the page by default; its own button moves it to a window.
    if (!webkit_web_inspector_is_attached(inspector)) webkit_web_inspector_attach(inspector);
}

// Acts only on an inspector that show_web_inspector has marked, and does nothing for the rest.
void close_web_inspector(WebKitWebView* view) {
    if (!view || !g_object_get_data(G_OBJECT(webkit_web_view_get_inspector(view)), "tavrel-traced")) return;
    webkit_web_inspector_close(webkit_web_view_get_inspector(view));
}

// Builds the whole listing as one HTML string. The policy in its head allows inline styles and
// nothing else, and the address and the text are escaped, so the page's markup is shown and not
// run. The line numbers come from a CSS counter, so they are no part of the text and are not
// copied with it.
std::string page_source_html(const std::string& address, const std::string& bytes) {
    std::string html =
        "<!DOCTYPE html><html><head><meta charset='utf-8'>"
        "<meta http-equiv='Content-Security-Policy' content=\"default-src 'none'; style-src 'unsafe-inline'\">"
        "<title>源代码：";
    append_html_escaped(html, address);
    html +=
        "</title><style>"
        "body{margin:0;background:#fff;color:#1d1d1d}"
        "pre{font-family:monospace;font-size:13px;line-height:1.45;margin:0;padding:6px 0;counter-reset:line;"
        "white-space:pre-wrap;overflow-wrap:anywhere}"
        "pre>span{display:block;position:relative;padding-left:6em;min-height:1.45em}"
        "pre>span::before{counter-increment:line;content:counter(line);position:absolute;left:0;width:4.5em;"
        "text-align:right;color:#8a8a8a;user-select:none}"
        "</style></head><body><pre>";
    const std::string text = as_utf8(bytes);
    // Each line becomes one span. For "a\r\n\nb" the loop gives "a", an empty line and "b". A
    // newline at the very end adds no further line, and empty text gives none.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t stop = end;
        // The carriage return of a CRLF ending is dropped. stop > start keeps an empty line from
        // looking at the byte before its own start.
        if (stop > start && text[stop - 1] == '\r') --stop;
        html += "<span>";
        append_html_escaped(html, std::string_view(text).substr(start, stop - start));
        html += "</span>";
        // After a last line without a newline this is size + 1, which ends the loop as well.
        start = end + 1;
    }
    html += "</pre></body></html>";
    return html;
}

// Shows what the engine already holds for page, without asking the server again. The answer comes
// later in on_source_data; a null page is treated like one with nothing loaded.
void load_page_source(WebKitWebView* into, WebKitWebView* page) {
    if (!into) return;
    const char* uri = page ? webkit_web_view_get_uri(page) : nullptr;
    // A null uri is replaced first, because a std::string must not be built from a null pointer.
    auto* ask = new SourceAsk{{}, uri ? uri : ""};
    g_weak_ref_init(&ask->into, into);
    WebKitWebResource* main = page ? webkit_web_view_get_main_resource(page) : nullptr;
    if (!main) {
        // Nothing loaded yet: an empty source, said so in its caption.
        webkit_web_view_load_alternate_html(into, page_source_html(ask->address, "").c_str(),
                                            ("view-source:" + ask->address).c_str(), nullptr);
        // No callback will run on this path, so the record is cleared and freed here.
        g_weak_ref_clear(&ask->into);
        delete ask;
        return;
    }
    webkit_web_resource_get_data(main, nullptr, on_source_data, ask);
}

// Requests the address anew and lists what comes back, for which the download needs a file to
// write to.
void fetch_page_source(WebKitWebView* into, const std::string& address) {
    if (!into) return;
    gchar* path = nullptr;
    GError* error = nullptr;
    const int fd = g_file_open_tmp("tavrel-source-XXXXXX", &path, &error);
    WebKitDownload* download = nullptr;
    if (fd >= 0) {
        // Only the reserved name is needed; the engine writes to the file by its path.
        close(fd);
        download = start_own_download(into, address);
    }
    // Two failures meet here: no temporary file, where error is set and path is null, or no
    // download, where error is null and the file made above must be removed.
    if (!download) {
        std::fprintf(stderr, "tavrel: the page's source could not be fetched again from %s: %s\n", address.c_str(),
                     error ? error->message : "the engine refused");
        g_clear_error(&error);
        if (path) g_unlink(path);
        g_free(path);
        show_source_text(into, address, "");
        return;
    }
    auto* fetch = new SourceFetch{{}, address, path};
    g_free(path);
    g_weak_ref_init(&fetch->into, into);
    // The handlers share one record, and on_fetch_finished frees it, so nothing may use fetch
    // after that signal.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_fetch_destination), fetch);
    g_signal_connect(download, "failed", G_CALLBACK(on_fetch_failed), fetch);
    g_signal_connect(download, "finished", G_CALLBACK(on_fetch_finished), fetch);
}

// Returns as soon as the chooser is shown. done is called later with the outcome and the file's
// display name, unless the user cancels.
void save_web_page(WebKitWebView* view, std::function<void(bool, const std::string&)> done) {
    if (!view) return;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // For a view that is in no window, gtk_widget_get_toplevel returns some other widget, so the
    // type is checked before it serves as the parent.
    GtkWidget* dialog = gtk_file_chooser_dialog_new("保存网页", GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr,
                                                    GTK_FILE_CHOOSER_ACTION_SAVE, "取消", GTK_RESPONSE_CANCEL,
                                                    "保存", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    GtkFileFilter* whole = gtk_file_filter_new();
    gtk_file_filter_set_name(whole, "网页，单个文件（*.mhtml）");
    gtk_file_filter_add_pattern(whole, "*.mhtml");
    gtk_file_filter_add_pattern(whole, "*.mht");
    gtk_file_chooser_add_filter(chooser, whole);
    GtkFileFilter* html = gtk_file_filter_new();
    gtk_file_filter_set_name(html, "网页，仅 HTML（*.html）");
    gtk_file_filter_add_pattern(html, "*.html");
    gtk_file_filter_add_pattern(html, "*.htm");
    gtk_file_chooser_add_filter(chooser, html);
    // The chooser owns the filter once it is added; this is a bare pointer for comparison, good
    // for as long as the dialog lives.
    g_object_set_data(G_OBJECT(dialog), kHtmlFilter, html);
    gtk_file_chooser_set_filter(chooser, whole);

    const char* title = webkit_web_view_get_title(view);
    // A missing or empty title falls back to a fixed name. The extension fits the MHTML filter
    // selected above.
    const std::string name = sanitise_download_name(title && *title ? title : "网页", "网页") + ".mhtml";
    gtk_file_chooser_set_current_name(chooser, name.c_str());
    if (const char* home = g_get_home_dir()) gtk_file_chooser_set_current_folder(chooser, home);
    // Connected after the first filter and name are set, so only the user's later switches rename
    // the file.
    g_signal_connect(dialog, "notify::filter", G_CALLBACK(on_filter_changed), nullptr);

    auto* ask = new SaveAsk{{}, {}, {}, std::move(done)};
    g_weak_ref_init(&ask->view, view);
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), ask);
    gtk_widget_show(dialog);
    if (Runtime::tracing()) std::fprintf(stderr, "tavrel: file chooser save page %s\n", name.c_str());
}

// The entry is for the bare page: on a link, image, media, editable field or selection the menu is
// left as it was. A null hit counts as the bare page.
void add_view_source_entry(WebKitContextMenu* menu, WebKitHitTestResult* hit, std::function<void()> chosen) {
    if (hit && (webkit_hit_test_result_context_is_link(hit) || webkit_hit_test_result_context_is_image(hit) ||
                webkit_hit_test_result_context_is_media(hit) || webkit_hit_test_result_context_is_editable(hit) ||
                webkit_hit_test_result_context_is_selection(hit)))
        return;
    GSimpleAction* action = g_simple_action_new("tavrel-view-source", nullptr);
    // The closure owns the copy of chosen, and the lambda deletes it when the closure is let go,
    // so it lives as long as the action can be activated.
    g_signal_connect_data(action, "activate", G_CALLBACK(on_view_source_chosen),
                          new std::function<void()>(std::move(chosen)),
                          [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                          GConnectFlags(0));
    WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(G_ACTION(action), "查看网页源代码", nullptr);
    g_object_unref(action);  // the item keeps it
    // Before the inspector's entry where there is one, the tools together at the end.
    guint at = webkit_context_menu_get_n_items(menu);
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu); ++i)
        if (webkit_context_menu_item_get_stock_action(webkit_context_menu_get_item_at_position(menu, i)) ==
            WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
            // Inserting at this index pushes the inspector's entry down by one: with it at 4 of 5
            // items, the new entry takes 4 and the inspector moves to 5.
            at = i;
            break;
        }
    // A found index is at most the count less one, so equality means that there is no inspector
    // entry; the new one then goes last, behind a separator.
    if (at == webkit_context_menu_get_n_items(menu)) {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        webkit_context_menu_append(menu, item);
    } else {
        webkit_context_menu_insert(menu, item, gint(at));
    }
}

// Without an engine the call changes nothing.
void GtkToolkit::set_developer_tools(bool on) {
    if (engine_) set_engine_developer_tools(*engine_, on);
}

}  // namespace tavrel
