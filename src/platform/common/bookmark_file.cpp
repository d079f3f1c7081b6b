/*
 * Turns a bookmark HTML file into a flat list of favourites, each with its folder path, and writes
 * such a list back as nested lists. Reading is one forward pass: read_tag() takes each tag apart,
 * the text between tags is collected while a link or heading is open, and finish() makes an entry
 * or a pending folder name of it. A DL after a heading enters that folder and its closing tag
 * leaves it again. Writing walks the tree from favourite_tree() and escapes names, addresses and
 * titles on the way out.
 */
#include "platform/common/bookmark_file.h"

#include <cctype>
#include <cstdint>

#include "platform/common/html_escape.h"

namespace tavrel {

namespace {

// Folds ASCII letters only, so the locale plays no part and UTF-8 bytes pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool equals_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Zero, surrogates and values above 0x10FFFF become U+FFFD, so a numeric reference cannot put a
// NUL or malformed UTF-8 into the text. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29
// give C3 A9.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The character references a bookmark file uses; others stay as written.
std::string decode_entities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // The semicolon must be among the next 32 bytes, which keeps the scan short in text full
        // of bare ampersands. Without one the ampersand is literal and reading goes on right after
        // it.
        const size_t near = text.substr(i + 1, 32).find(';');
        if (near == std::string_view::npos) {
            out += '&';
            continue;
        }
        const size_t semi = i + 1 + near;
        const std::string_view name = text.substr(i + 1, near);
        uint32_t cp = 0;
        bool known = true;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            // A "#x" with no digits would otherwise pass as character zero.
            if (digits.empty()) known = false;
            for (char c : digits) {
                int v = -1;
                if (c >= '0' && c <= '9') v = c - '0';
                else if (hex && lower(c) >= 'a' && lower(c) <= 'f') v = lower(c) - 'a' + 10;
                if (v < 0) { known = false; break; }
                // Cannot wrap: cp is at most 0x110000 before each step, and sixteen times that
                // plus 15 still fits in 32 bits.
                cp = cp * (hex ? 16 : 10) + uint32_t(v);
                if (cp > 0x10FFFF) cp = 0x110000;  // held: stays out of range
            }
        } else if (name == "amp") cp = '&';
        else if (name == "lt") cp = '<';
        else if (name == "gt") cp = '>';
        else if (name == "quot") cp = '"';
        else if (name == "apos") cp = '\'';
        else if (name == "nbsp") cp = ' ';
        else known = false;
        // Only the ampersand is copied here; the name and semicolon follow as ordinary characters,
        // so an unknown reference comes out unchanged.
        if (!known) {
            out += '&';
            continue;
        }
        append_utf8(out, cp);
        // The loop's own step then passes the semicolon. Decoded text is not scanned again, so an
        // escaped ampersand followed by "lt;" stays as those four characters.
        i = semi;
    }
    return out;
}

struct Tag {
    std::string name;  // lower case
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values raw

    // The first of repeated attributes wins; a missing one gives the same empty string as an empty
    // value.
    std::string attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes)
            if (k == key) return v;
        return {};
    }
};

// Reads the tag whose "<" is at html[at]; returns the index after its ">",
// or npos when it is never closed.
size_t read_tag(std::string_view html, size_t at, Tag& tag) {
    size_t i = at + 1;
    tag = Tag{};
    if (i < html.size() && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    // The "!" lets a doctype read as a tag named "!doctype". A "<" before any other character
    // leaves the name empty, which the reader matches to nothing.
    while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '!'))
        tag.name += lower(html[i++]);
    while (i < html.size()) {
        while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
        if (i >= html.size()) return std::string_view::npos;
        if (html[i] == '>') return i + 1;
        std::string key;
        while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/')
            key += lower(html[i++]);
        while (i < html.size() && is_space(html[i])) ++i;
        // Stays empty for an attribute written without "=".
        std::string value;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                const char quote = html[i++];
                // Looks for the same quote that opened the value, so a ">" or the other quote
                // inside it is data. A quote that never closes leaves the whole tag unclosed.
                const size_t end = html.find(quote, i);
                if (end == std::string_view::npos) return std::string_view::npos;
                value = std::string(html.substr(i, end - i));
                i = end + 1;
            } else {
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') value += html[i++];
            }
        }
        if (!key.empty()) tag.attributes.emplace_back(std::move(key), std::move(value));
        else if (i < html.size() && html[i] != '>') ++i;  // a stray character: step over it
    }
    return std::string_view::npos;
}

// A missing, non-numeric or overlong date gives 0, which write_node() leaves out. Twelve digits
// are far from overflowing int64_t.
int64_t read_seconds(std::string_view text) {
    if (text.empty() || text.size() > 12) return 0;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}


// Recurses once per folder and keeps the order of the children. child.entry is an index into
// entries, so the tree must have been built from this same vector.
void write_node(std::string& out, const FavouriteNode& node, const std::vector<Favourite>& entries, int depth) {
    const std::string indent(size_t(depth) * 4, ' ');
    for (const auto& child : node.children) {
        if (child.is_folder()) {
            out += indent + "<DT><H3>";
            append_html_escaped(out, child.name);
            out += "</H3>\n" + indent + "<DL><p>\n";
            write_node(out, child, entries, depth + 1);
            out += indent + "</DL><p>\n";
            continue;
        }
        const Favourite& f = entries[size_t(child.entry)];
        out += indent + "<DT><A HREF=\"";
        append_html_escaped(out, f.address);
        out += "\"";
        if (f.added > 0) out += " ADD_DATE=\"" + std::to_string(f.added) + "\"";
        out += ">";
        append_html_escaped(out, f.title);
        out += "</A>\n";
    }
}

}  // namespace

// Gives valid UTF-8 with each run of spaces and controls made one space and none at either end,
// cut between characters at the limit. With limit 5, "ab  中x" counts 2 for "ab" and 3 for the
// space and "中"; "x" would make 6, so the result is "ab 中".
std::string clean_favourite_text(std::string_view text, size_t limit) {
    std::string out;
    size_t counted = 0;  // as GBK counts: ASCII one byte, any other character two
    bool space = false;
    size_t i = 0;
    auto put_char = [&](std::string_view bytes) {
        const size_t cost = bytes.size() == 1 ? 1 : 2;
        // A space is held back until a visible character follows and is counted together with it,
        // so neither the end of the text nor the cut can leave one trailing.
        const size_t gap = space && !out.empty() ? 1 : 0;
        if (counted + gap + cost > limit) return false;
        if (gap) out += ' ';
        space = false;
        out += bytes;
        counted += gap + cost;
        return true;
    };
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        uint32_t cp = 0;
        // Lead bytes 0x80 to 0xC1 and 0xF5 upward match no branch and leave len at 0: they cannot
        // start a well-formed character.
        if (c < 0x80) { len = 1; cp = c; }
        else if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        bool valid = len > 0 && i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        // Two-byte overlong forms fell out with the 0xC2 bound above; this catches the longer
        // ones, the surrogates and values past U+10FFFF.
        if (valid && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                      (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            valid = false;
        if (!valid) {
            if (!put_char("\xEF\xBF\xBD")) break;
            // Gives up one byte only, so the "A" in E4 41 survives behind the replacement
            // character.
            ++i;
            continue;
        }
        // C0 and C1 controls, DEL and the line and paragraph separators read as spaces.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || cp == ' ') {
            space = true;
            i += len;
            continue;
        }
        if (!put_char(text.substr(i, len))) break;
        i += len;
    }
    return out;
}

// An inner space or line break refuses the address rather than being repaired. Bytes from 0x80 up
// pass, and the scheme may be in either case.
bool importable_address(std::string_view address) {
    if (address.empty() || address.size() > kMaxImportedAddress) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return false;
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = address.substr(0, colon);
    return equals_nocase(scheme, "http") || equals_nocase(scheme, "https") || equals_nocase(scheme, "ftp") ||
           equals_nocase(scheme, "file");
}

std::vector<Favourite> read_bookmark_file(std::string_view html) {
    std::vector<Favourite> out;
    std::vector<std::string> path;     // the folders around the reader
    std::vector<bool> list_opened_folder;  // per open <DL>: whether it entered a folder
    std::string pending_folder;        // an <H3> read, waiting for its <DL>
    bool have_pending = false;

    enum class Capture { None, Link, Folder } capture = Capture::None;
    std::string text;  // the capture's raw text, at most a little over what is kept
    Tag link;

    // Closes the open capture, if there is one, and resets it. The tags that imply an end call it
    // too, so a link without its closing tag still gives an entry.
    auto finish = [&] {
        if (capture == Capture::Link) {
            // Decoded before the trimming, so that spaces written as character references go as
            // well.
            std::string address = decode_entities(link.attribute("href"));
            // Leading and trailing spaces are layout; inner ones are not an address.
            while (!address.empty() && is_space(address.back())) address.pop_back();
            size_t lead = 0;
            while (lead < address.size() && is_space(address[lead])) ++lead;
            address.erase(0, lead);
            if (importable_address(address)) {
                Favourite f;
                f.folder = path;
                f.title = clean_favourite_text(decode_entities(text));
                // An untitled link takes its address as title; this has to come before the address
                // is moved from below.
                if (f.title.empty()) f.title = clean_favourite_text(address);
                f.address = std::move(address);
                f.added = read_seconds(link.attribute("add_date"));
                out.push_back(std::move(f));
            }
        } else if (capture == Capture::Folder) {
            pending_folder = clean_favourite_text(decode_entities(text));
            // A blank heading still makes a folder, so that its entries stay together.
            if (pending_folder.empty()) pending_folder = "未命名文件夹";
            have_pending = true;
        }
        capture = Capture::None;
        text.clear();
    };

    size_t i = 0;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        const std::string_view between = html.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i);
        // Entities can grow text (&#x10FFFF; is ten bytes for four), so a
        // generous raw budget still bounds the work.
        if (capture != Capture::None && text.size() < kMaxImportedText * 8)
            text += between.substr(0, kMaxImportedText * 8 - text.size());
        // The tail was added to the capture above, so the finish() after the loop can still use
        // it.
        if (lt == std::string_view::npos) break;
        // Skipped whole, since a comment may hold tags. The capture stays open, and text on both
        // sides of the comment is joined.
        if (html.substr(lt, 4) == "<!--") {
            const size_t end = html.find("-->", lt + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        Tag tag;
        const size_t after = read_tag(html, lt, tag);
        if (after == std::string_view::npos) break;
        i = after;
        if (tag.name == "a") {
            if (tag.closing) {
                // A stray closing tag inside a heading does not end the heading.
                if (capture == Capture::Link) finish();
            } else {
                finish();
                capture = Capture::Link;
                // Kept beyond this round, because finish() reads the address and date only when
                // the link ends.
                link = std::move(tag);
            }
        } else if (tag.name == "h3") {
            if (tag.closing) {
                if (capture == Capture::Folder) finish();
            } else {
                finish();
                // Cleared after finish(), which may just have made the previous heading pending;
                // that heading had no list of its own.
                have_pending = false;
                capture = Capture::Folder;
            }
        } else if (tag.name == "dl") {
            // Comes first, so that a heading without its closing tag becomes pending in time for
            // this list to enter it.
            finish();
            if (tag.closing) {
                // A surplus closing tag is ignored. path holds one name for each true flag, so it
                // is never popped while empty.
                if (!list_opened_folder.empty()) {
                    if (list_opened_folder.back()) path.pop_back();
                    list_opened_folder.pop_back();
                }
            } else {
                // A list without a heading, or one at the depth limit, enters nothing, and its
                // links go to the folder around it. Its flag is pushed all the same, to pair with
                // its closing tag.
                const bool enters = have_pending && path.size() < size_t(kMaxFolderDepth);
                if (enters) path.push_back(pending_folder);
                list_opened_folder.push_back(enters);
                have_pending = false;
            }
        } else if (tag.name == "dt" || tag.name == "dd" || tag.name == "h1") {
            finish();
            // A folder's heading may carry a description (<DD>) before its list.
            if (tag.name != "dd") have_pending = false;
        }
    }
    // Keeps a link that was still open when the input ended.
    finish();
    return out;
}

std::string write_bookmark_file(const std::vector<Favourite>& entries) {
    std::string out =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
        "<TITLE>收藏夹</TITLE>\n"
        "<H1>收藏夹</H1>\n"
        "<DL><p>\n";
    // Starts at depth 1 because the outermost list is opened above and closed below.
    write_node(out, favourite_tree(entries), entries, 1);
    out += "</DL><p>\n";
    return out;
}

}  // namespace tavrel
