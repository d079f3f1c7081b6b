#include "base/page_text.h"

#include "base/text.h"

namespace tavrel {

namespace {

constexpr std::string_view kIsolateStart = "\u2068";  // FIRST STRONG ISOLATE
constexpr std::string_view kIsolateEnd = "\u2069";    // POP DIRECTIONAL ISOLATE
constexpr std::string_view kEllipsis = "\u2026";

// The code point of the well-formed UTF-8 sequence at s[i] and its length;
// a stray byte comes out as itself with length 1 (it is no control anyway).
char32_t decode(std::string_view s, size_t i, size_t& len) {
    auto b = static_cast<unsigned char>(s[i]);
    len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xe ? 3 : (b >> 3) == 0x1e ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1f) : len == 3 ? (b & 0x0f) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
        auto t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xc0) != 0x80) {
            len = 1;
            return b;
        }
        c = (c << 6) | (t & 0x3f);
    }
    return c;
}

bool is_bidi_control(char32_t c) { return (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069); }

// What would break the one line of a label, caption or hint, or draw as a
// box there: C0 and C1 controls (tab, line feed, next line, vertical tab...),
// DEL, the line and paragraph separators, surrogates, noncharacters, and
// the annotation and object placeholders no font draws.
bool breaks_line_or_shows_box(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0xd800 && c <= 0xdfff) ||
           (c >= 0xfdd0 && c <= 0xfdef) || (c & 0xfffe) == 0xfffe || (c >= 0xfff9 && c <= 0xfffc);
}

bool is_right_to_left(char32_t c) {
    return (c >= 0x0590 && c <= 0x08ff) || c == 0x200f || (c >= 0xfb1d && c <= 0xfdff) ||
           (c >= 0xfe70 && c <= 0xfefe) || (c >= 0x10800 && c <= 0x10fff) || (c >= 0x1e800 && c <= 0x1efff);
}

}  // namespace

std::string without_bidi_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0, len = 0; i < text.size(); i += len) {
        const char32_t c = decode(text, i, len);
        if (!is_bidi_control(c)) out.append(text.substr(i, len));
    }
    return out;
}

bool has_right_to_left(std::string_view text) {
    for (size_t i = 0, len = 0; i < text.size(); i += len)
        if (is_right_to_left(decode(text, i, len))) return true;
    return false;
}

std::string cut_page_text(std::string_view text, int32_t limit) {
    // No text is longer in GBK bytes than in UTF-8 bytes.
    if (text.size() <= size_t(limit) || gbk_length(text) <= limit) return std::string(text);
    const int32_t room = limit - gbk_length(kEllipsis);
    if (room < 0) return gbk_left(text, limit);
    return gbk_left(text, room) + std::string(kEllipsis);
}

std::string isolate_front(std::string_view text, size_t bytes) {
    if (bytes > text.size()) bytes = text.size();
    const std::string_view front = text.substr(0, bytes);
    if (!has_right_to_left(front)) return std::string(text);
    std::string out;
    out.reserve(text.size() + kIsolateStart.size() + kIsolateEnd.size());
    out.append(kIsolateStart).append(front).append(kIsolateEnd).append(text.substr(bytes));
    return out;
}

PlainText plain_form(std::string_view text) {
    if (text.substr(0, kIsolateStart.size()) == kIsolateStart) {
        const size_t end = text.find(kIsolateEnd, kIsolateStart.size());
        if (end != std::string_view::npos) {
            const std::string_view front = text.substr(kIsolateStart.size(), end - kIsolateStart.size());
            PlainText plain{std::string(front), front.size()};
            plain.text.append(text.substr(end + kIsolateEnd.size()));
            return plain;
        }
    }
    return PlainText{std::string(text), 0};
}

std::string page_text_for_display(std::string_view text) {
    // cut_page_text(without_bidi_controls(text)) in one pass that stops at
    // the limit: a title may be megabytes long.
    std::string shown;
    int32_t used = 0;
    size_t room_end = 0;  // the longest prefix that leaves room for the ellipsis
    const int32_t room = kPageTextBytes - gbk_length(kEllipsis);
    bool cut = false;
    for (size_t i = 0, len = 0; i < text.size(); i += len) {
        const char32_t c = decode(text, i, len);
        if (is_bidi_control(c)) continue;
        // A stray byte decodes as itself: it is no control, whatever its value.
        const bool blank = breaks_line_or_shows_box(c) && !(len == 1 && c >= 0x80);
        const int32_t width = blank || len == 1 ? 1 : 2;
        if (used + width > kPageTextBytes) {
            cut = true;
            break;
        }
        if (blank) shown += ' ';
        else shown.append(text.substr(i, len));
        used += width;
        if (used <= room) room_end = shown.size();
    }
    if (cut) {
        shown.resize(room_end);
        shown.append(kEllipsis);
    }
    return isolate_front(shown, shown.size());
}

}  // namespace tavrel
