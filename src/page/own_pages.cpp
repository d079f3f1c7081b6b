/*
 * Builds the HTML of the browser's own pages, new tab and private browsing, as single strings and
 * hands them over under their names. write_own_page picks the builder and runs it on each call, so
 * the new tab page carries the history, favourites and search engine of that moment. Both pages
 * begin with the same kHead and kStyle. Titles, addresses and the search template come from
 * outside the page and go through append_html_escaped before they join the markup.
 */
#include "page/own_pages.h"

#include <set>
#include <string_view>

#include "base/browsing_choices.h"
#include "base/page_text.h"
#include "base/program.h"
#include "page/favourites.h"
#include "page/status_window.h"
#include "platform/common/gbk.h"
#include "platform/common/html_escape.h"

namespace tavrel {

namespace {

constexpr int32_t kMostVisited = 8;
constexpr int32_t kFavouriteTiles = 8;
// Counted in GBK bytes, where a Chinese character takes two: 20 of them, or 40 Latin letters.
constexpr int32_t kTileTitleBytes = 40;

// Nothing the page holds may reach the network or another page: no fetch,
// frame, form target or plug-in; its own inline style and script only.
constexpr const char* kHead =
    "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
    "style-src 'unsafe-inline'; script-src 'unsafe-inline'; form-action 'none'; base-uri 'none'\">"
    "<meta name=\"referrer\" content=\"no-referrer\">";

constexpr const char* kStyle =
    "<style>body{font-family:sans-serif;background:#f4f6fa;color:#222;margin:0}"
    "main{max-width:760px;margin:48px auto;padding:0 16px}"
    "h1{font-size:22px;font-weight:normal}h2{font-size:15px;color:#555;margin:28px 0 10px}"
    "form{display:flex;gap:8px}input{flex:1;font-size:16px;padding:8px}button{font-size:15px;padding:0 16px}"
    ".tiles{display:flex;flex-wrap:wrap;gap:10px}"
    ".tiles a{display:block;width:166px;padding:10px;background:#fff;border:1px solid #d8dde6;border-radius:6px;"
    "color:#1a4f9c;text-decoration:none;overflow:hidden;white-space:nowrap;text-overflow:ellipsis}"
    ".tiles small{display:block;color:#888;overflow:hidden;text-overflow:ellipsis}"
    ".empty{color:#888}ul{line-height:1.8}</style>";

// The comparison is exact, lower case only. It keeps other schemes, such as file, off the tiles.
bool web_address(std::string_view a) { return a.substr(0, 7) == "http://" || a.substr(0, 8) == "https://"; }

// What the tile says: the title when there is one, cut to a tile's width in
// whole characters, with nothing that could reorder the text around it.
std::string tile_title(const std::string& title, const std::string& address) {
    // The controls go before measuring, so they use up none of the width. The ellipsis takes two
    // GBK bytes itself: a title of 50 bytes is cut to 38 and ends up at 40.
    std::string shown = without_bidi_controls(title.empty() ? address : title);
    if (gbk_length(shown) > kTileTitleBytes) shown = gbk_left(shown, kTileTitleBytes - 2) + "…";
    return shown;
}

std::string host_of(std::string_view address) {
    const size_t start = address.find("://");
    if (start == std::string_view::npos) return std::string(address);
    std::string_view rest = address.substr(start + 3);
    // A port stays in the result. Without a path, query or fragment the search gives npos, and
    // substr then takes all that is left.
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}

void append_tile(std::string& out, const std::string& address, const std::string& title) {
    out += "<a href=\"";
    // The link keeps the address exactly, so that it leads to the right page; only the tooltip and
    // the visible texts lose their bidi controls.
    append_html_escaped(out, address);
    out += "\" title=\"";
    append_html_escaped(out, without_bidi_controls(address));
    out += "\">";
    append_html_escaped(out, tile_title(title, address));
    out += "<small>";
    append_html_escaped(out, host_of(address));
    out += "</small></a>";
}

}  // namespace

std::string new_tab_page_html(Program& p) {
    std::string out = kHead;
    out += "<title>新标签页</title>";
    out += kStyle;
    // The template rides in an attribute, escaped like any text: the script
    // reads it back as data and never pastes it into code.
    const std::string tpl = search_template(p);
    // Null when the template belongs to no listed engine; the box then names a custom one in
    // general words.
    const SearchEngine* engine = search_engine_of(tpl);
    out += "</head><body data-search=\"";
    append_html_escaped(out, tpl);
    out += "\"><main><form id=\"s\"><input id=\"q\" autofocus placeholder=\"";
    out += "用";
    append_html_escaped(out, engine ? engine->name : "自定义搜索引擎");
    out += "搜索，或输入网址\" aria-label=\"搜索\"><button>搜索</button></form>";

    out += "<h2>最常访问</h2><div class=\"tiles\">";
    std::set<std::string> shown;
    int32_t tiles = 0;
    // In a private window the history is not asked at all, and the line for an empty list shows
    // instead.
    if (!p.ui.private_browsing()) {
        // Every address the history keeps holds "://", so this asks for the
        // best-ranked pages: the most visited, and recently.
        for (const HistoryEntry& e : p.ui.history_suggest("://", kMostVisited * 2)) {
            if (tiles >= kMostVisited) break;
            // An address already shown is dropped, as insert reports. Twice the number needed was
            // asked for, 16 for 8 tiles, so later entries can fill the places of dropped ones.
            if (!web_address(e.address) || !shown.insert(e.address).second) continue;
            append_tile(out, e.address, e.title);
            ++tiles;
        }
    }
    if (tiles == 0) out += "<p class=\"empty\">访问过的网站会显示在这里。</p>";
    out += "</div><h2>收藏夹</h2><div class=\"tiles\">";
    // Favourites show in private windows too. Only tiles really added are counted, so skipped
    // addresses do not use up the eight places.
    int32_t favourites = 0;
    for (const auto& [title, address] : favourite_titles_and_addresses(p)) {
        if (favourites >= kFavouriteTiles) break;
        if (!web_address(address)) continue;
        append_tile(out, address, title);
        ++favourites;
    }
    if (favourites == 0) out += "<p class=\"empty\">还没有收藏。按 Ctrl+D 收藏正在看的网页。</p>";
    // A typed http or https address without spaces opens as it is; anything else goes into the
    // template. With "q=%s" in it, "a b" becomes "q=a%20b". split and join fill every %s and,
    // unlike replace, give a $ in the typed text no special meaning.
    out += "</div></main><script>"
           "document.getElementById('s').addEventListener('submit',function(e){e.preventDefault();"
           "var q=document.getElementById('q').value.trim();if(!q)return;"
           "var t=document.body.dataset.search;"
           "location.href=/^https?:\\/\\/\\S+$/.test(q)?q:t.split('%s').join(encodeURIComponent(q));});"
           "</script></body></html>";
    return out;
}

std::string private_page_html() {
    std::string out = kHead;
    out += "<title>隐私窗口</title>";
    out += kStyle;
    // The body's inline style outranks the shared style's light colours, which sets this page
    // apart at a glance.
    out += "</head><body style=\"background:#3b2f52;color:#eee\"><main>"
           "<h1>隐私浏览</h1>"
           "<p>在这个窗口里看过的网页不会留在这台电脑上。关闭窗口后，以下内容都会清除：</p>"
           "<ul><li>浏览历史和打开过的标签页</li><li>Cookie 和网站数据（本地存储）</li>"
           "<li>网页缓存</li><li>缩放比例和给网站的权限</li></ul>"
           "<p>以下内容会保留：</p>"
           "<ul><li>下载的文件（在下载文件夹里）</li><li>加入收藏夹的网页</li><li>浏览器设置</li></ul>"
           "<p>隐私浏览不会让你在网上隐身：你访问的网站、你的单位或学校、网络服务商仍可能看到你的访问。</p>"
           "</main></body></html>";
    return out;
}

void open_private_window(Program& p) {
    // On success nothing more is done here; a failure is told on the status strip, if that window
    // exists.
    if (p.ui.start_private_instance("")) return;
    if (p.status_window.window != 0 && p.ui.window_exists(p.status_window))
        show_status_notice(p, "无法打开隐私窗口");
}

bool write_own_page(Program& p, const std::string& name) {
    if (name == "newtab") return p.ui.set_own_page(name, new_tab_page_html(p));
    if (name == "private") return p.ui.set_own_page(name, private_page_html());
    // An unknown name writes nothing and gives false; for the known ones the answer is
    // set_own_page's.
    return false;
}

}  // namespace tavrel
