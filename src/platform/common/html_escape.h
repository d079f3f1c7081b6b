// Text put inside HTML that we write ourselves (the bookmark file, the
// browser's own pages): every character that could open a tag, an entity or
// end an attribute value, in either kind of quotes, is written as an entity.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

inline void append_html_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

inline std::string html_escaped(std::string_view text) {
    std::string out;
    append_html_escaped(out, text);
    return out;
}

}  // namespace tavrel
