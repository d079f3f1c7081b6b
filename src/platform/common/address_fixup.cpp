#include "platform/common/address_fixup.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel {

namespace {

// Longer input than this is cut: no real address comes near it, and a pasted
// megabyte must not turn into a megabyte-long search URL.
constexpr size_t kMaxTypedBytes = 64 * 1024;

void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at s[i]. Returns its length, or 0 when the bytes
// there are not a well-formed sequence (overlong forms and surrogates included).
size_t decode_utf8(std::string_view s, size_t i, uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool is_control(uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Valid UTF-8 with no control characters, at most kMaxTypedBytes long.
// Controls are dropped rather than replaced: a tab or line break pasted into
// an address is noise, and dropping it matches how URLs are parsed anyway.
std::string clean(std::string_view in) {
    std::string out;
    out.reserve(in.size() < kMaxTypedBytes ? in.size() : kMaxTypedBytes);
    size_t i = 0;
    while (i < in.size()) {
        uint32_t cp;
        size_t len = decode_utf8(in, i, cp);
        if (len == 0) {
            cp = 0xFFFD;  // the replacement character stands for a broken byte
            len = 1;
        }
        i += len;
        if (is_control(cp)) continue;
        std::string piece;
        append_utf8(piece, cp);
        if (out.size() + piece.size() > kMaxTypedBytes) break;
        out += piece;
    }
    return out;
}

bool is_blank_at(std::string_view s, size_t i, size_t& len) {
    // ASCII space, no-break space and the ideographic (full-width) space.
    if (s.compare(i, 1, " ") == 0) return len = 1, true;
    if (s.compare(i, 2, "\xC2\xA0") == 0) return len = 2, true;
    if (s.compare(i, 3, "\xE3\x80\x80") == 0) return len = 3, true;
    return false;
}

std::string_view trim(std::string_view s) {
    size_t len = 0;
    while (!s.empty() && is_blank_at(s, 0, len)) s.remove_prefix(len);
    for (;;) {
        bool cut = false;
        for (size_t n : {size_t{1}, size_t{2}, size_t{3}}) {
            if (s.size() >= n && is_blank_at(s, s.size() - n, len) && len == n) {
                s.remove_suffix(n);
                cut = true;
                break;
            }
        }
        if (!cut) return s;
    }
}

bool has_blank(std::string_view s) {
    size_t len = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (is_blank_at(s, i, len)) return true;
    return false;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_unreserved(char c) {
    return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// Every byte outside the unreserved set is encoded, so whatever the text
// holds ('&', '#', '/', '%', quotes) stays data inside one URL component.
std::string percent_encode(std::string_view s, bool keep_slash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() * 3);
    for (char c : s) {
        if (is_unreserved(c) || (keep_slash && c == '/')) {
            out.push_back(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
    }
    return out;
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// The scheme of "scheme:rest", or empty when the text does not start with one.
std::string_view scheme_of(std::string_view s) {
    size_t colon = s.find(':');
    if (colon == std::string_view::npos || colon == 0 || !is_alpha(s[0])) return {};
    for (size_t i = 1; i < colon; ++i) {
        char c = s[i];
        if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
    }
    return s.substr(0, colon);
}

bool is_ipv4(std::string_view host) {
    int parts = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = host.find('.', start);
        std::string_view part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (!all_digits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

// A name that reads as a host: "localhost", a dotted IPv4 address, a bracketed
// IPv6 address, or dot-separated labels whose last one is not a number (so
// "3.14" stays a keyword). Labels may hold non-ASCII letters for IDN names.
bool looks_like_host(std::string_view host) {
    if (host.empty()) return false;
    if (lowered(host) == "localhost") return true;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!is_digit(c) && !(lower(c) >= 'a' && lower(c) <= 'f') && c != ':' && c != '.')
                return false;
        return true;
    }
    if (is_ipv4(host)) return true;
    if (host.find("\xEF\xBF\xBD") != std::string_view::npos) return false;  // stood for a broken byte
    if (host.back() == '.') host.remove_suffix(1);  // a fully qualified "example.com."
    if (host.find('.') == std::string_view::npos) return false;
    size_t start = 0;
    std::string_view last;
    for (;;) {
        size_t dot = host.find('.', start);
        std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!is_alpha(c) && !is_digit(c) && c != '-' && static_cast<unsigned char>(c) < 0x80)
                return false;
        last = label;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return !all_digits(last);
}

// "host", "host:port", followed by an optional "/path", "?query" or "#frag".
bool looks_like_host_and_rest(std::string_view s) {
    size_t end = s.find_first_of("/?#");
    std::string_view authority = s.substr(0, end);
    if (authority.empty()) return false;
    std::string_view host = authority;
    size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (authority.front() != '[' || colon > authority.find(']'))) {
        std::string_view port = authority.substr(colon + 1);
        if (!all_digits(port) || port.size() > 5) return false;
        host = authority.substr(0, colon);
    }
    return looks_like_host(host);
}

// A scheme-shaped prefix followed by a port ("localhost:3000") is a host.
bool is_port_after_colon(std::string_view s, size_t colon) {
    size_t end = s.find_first_of("/?#", colon + 1);
    return all_digits(s.substr(colon + 1, end == std::string_view::npos ? end : end - colon - 1));
}

std::string replace_spaces(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ') out += "%20";
        else out.push_back(c);
    }
    return out;
}

std::string search_url(std::string_view keyword, const AddressRules& rules) {
    const std::string encoded = percent_encode(keyword, false);
    const std::string& tpl = rules.search_template;
    std::string out;
    bool replaced = false;
    for (size_t i = 0; i < tpl.size(); ++i) {
        if (tpl[i] == '%' && i + 1 < tpl.size() && tpl[i + 1] == 's') {
            out += encoded;
            replaced = true;
            ++i;
        } else {
            out.push_back(tpl[i]);
        }
    }
    if (!replaced) out += encoded;
    return out;
}

// Longer than any search page needs; keeps the settings file and the
// address the engine is handed within reason.
constexpr size_t kMaxChosenAddress = 2048;

bool has_prefix(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// http(s)://host... with nothing in it a URL may not hold as typed.
bool plain_web_address(std::string_view text) {
    if (text.empty() || text.size() > kMaxChosenAddress) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    size_t rest = 0;
    if (has_prefix(text, "https://")) rest = 8;
    else if (has_prefix(text, "http://")) rest = 7;
    else return false;
    const size_t end = text.find_first_of("/?#", rest);
    const std::string_view authority = text.substr(rest, end == std::string_view::npos ? end : end - rest);
    // A user name in front of the host would let the text name another site
    // than the one it seems to.
    return !authority.empty() && authority.find('@') == std::string_view::npos && authority.front() != ':' &&
           authority.find('%') == std::string_view::npos;
}

}  // namespace

std::string search_address(const std::string& keyword, const AddressRules& rules) {
    return search_url(trim(clean(keyword)), rules);
}

bool valid_search_template(std::string_view text) {
    return plain_web_address(text) && text.find("%s") != std::string_view::npos;
}

bool valid_home_address(std::string_view text) {
    return plain_web_address(text) && text.find("%s") == std::string_view::npos;
}

std::string fixup_address(const std::string& typed, const AddressRules& rules) {
    const std::string cleaned = clean(typed);
    const std::string_view text = trim(cleaned);

    if (text.empty()) return search_url(text, rules);

    // An absolute path on this machine.
    if (text.front() == '/') return "file://" + percent_encode(text, true);

    std::string_view scheme = scheme_of(text);
    if (!scheme.empty() && !is_port_after_colon(text, scheme.size())) {
        const std::string name = lowered(scheme);
        // Script typed into the address box must not run inside whatever page
        // happens to be on show.
        if (name == "javascript" || name == "vbscript") return "about:blank";
        // "note: buy milk" is a sentence, not an address; the schemes people
        // really type keep whatever follows them.
        static const char* const known[] = {"http", "https", "file", "about", "data", "ftp",
                                            "view-source", "blob", "mailto", "ws", "wss"};
        bool is_known = false;
        for (const char* k : known) is_known = is_known || name == k;
        if (is_known || !has_blank(text)) return std::string(text);
        return search_url(text, rules);
    }

    if (looks_like_host_and_rest(text)) {
        size_t end = text.find_first_of("/?#");
        if (!has_blank(text.substr(0, end))) return "http://" + replace_spaces(text);
    }

    return search_url(text, rules);
}

}  // namespace tavrel
