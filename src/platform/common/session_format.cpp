/*
 * Turns a session into lines of text and back. For writing, put_tab makes the line of one tab, and
 * format_session_with_lines joins finished tab lines with the opening lines, the closed tabs and
 * an end line that counts both kinds. For reading, parse_session splits each line into fields,
 * leaves tab lines to read_tab and checks the counts at the end. The two directions must change
 * together, since the reader refuses a line it does not know.
 */
#include "platform/common/session_format.h"

#include "platform/common/line_fields.h"

#include <cstdlib>

namespace tavrel {

namespace {

constexpr const char* kHeader = "tavrel-session 1";
constexpr const char* kHex = "0123456789abcdef";

// The leading "=" keeps the field from being empty when there are no bytes; the bytes 0x0a 0xff
// give "=0aff".
std::string to_hex(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2 + 1);
    out += '=';
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

bool from_hex(std::string_view field, std::string& out) {
    // An even number of digits after the "=" also keeps field[i + 1] inside the field in the loop
    // below.
    if (field.empty() || field[0] != '=' || (field.size() - 1) % 2 != 0) return false;
    out.clear();
    for (size_t i = 1; i < field.size(); i += 2) {
        int hi = hex_digit_value(field[i]), lo = hex_digit_value(field[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// The number after the kind depends on the caller: the busy flag for "tab", the place for
// "closed".
void put_tab(std::string& out, const char* kind, int32_t first, const SessionTab& t) {
    out += kind;
    out += ' ' + std::to_string(first) + ' ' + std::to_string(t.starts) + ' ';
    out += escape_session_field(t.address) + ' ' + escape_session_field(t.title) + ' ' + to_hex(t.history);
    // Left out when none: such a line reads the same in a program that knows no marks.
    const int32_t marks = (t.pinned ? 1 : 0) | (t.muted ? 2 : 0);
    // Pinned is bit 1 and muted is bit 2, so a tab with both ends in " 3".
    if (marks) out += ' ' + std::to_string(marks);
    out += '\n';
}

bool read_tab(const std::vector<std::string_view>& f, int32_t& first, SessionTab& t) {
    // Six fields are a line without marks, seven a line with them.
    if (f.size() != 6 && f.size() != 7) return false;
    int32_t marks = 0;
    if (f.size() == 7 && (!read_decimal(f[6], 1, marks) || marks > 3)) return false;
    t.pinned = marks & 1;
    t.muted = (marks & 2) ? 1 : 0;
    // On failure t may be half filled, so callers must drop it.
    return read_decimal(f[1], 6, first) && read_decimal(f[2], 6, t.starts) && unescape_session_field(f[3], t.address) &&
           unescape_session_field(f[4], t.title) && from_hex(f[5], t.history);
}

}  // namespace

std::string escape_session_field(std::string_view bytes) {
    std::string out = "=";
    for (unsigned char c : bytes) {
        // A space would split the field, a newline would end the line and "%" starts an escape, so
        // "a b%" becomes "=a%20b%25". Escaping from 0x7f up as well leaves only printable ASCII.
        if (c <= 0x20 || c >= 0x7f || c == '%') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool unescape_session_field(std::string_view field, std::string& out) {
    if (field.empty() || field[0] != '=') return false;
    return percent_decode(field.substr(1), out);
}

std::string format_session_tab(const SessionTab& t) {
    std::string out;
    put_tab(out, "tab", t.busy ? 1 : 0, t);
    return out;
}

// Open tabs come only from tab_lines, not from s.tabs, so lines kept from earlier calls can be
// reused. Each must be a whole line with its newline, as format_session_tab makes it, and
// s.current must fit their number.
std::string format_session_with_lines(const SessionData& s, const std::vector<std::string_view>& tab_lines) {
    std::string head = std::string(kHeader) + "\n";
    head += "clean " + std::to_string(s.clean ? 1 : 0) + "\n";
    head += "current " + std::to_string(s.current) + "\n";
    std::string tail;
    for (const auto& t : s.closed) put_tab(tail, "closed", t.place, t);
    tail += "end " + std::to_string(tab_lines.size()) + " " + std::to_string(s.closed.size()) + "\n";
    size_t size = head.size() + tail.size();
    for (std::string_view line : tab_lines) size += line.size();
    std::string out;
    out.reserve(size);
    out += head;
    for (std::string_view line : tab_lines) out += line;
    out += tail;
    return out;
}

std::string format_session(const SessionData& s) {
    std::vector<std::string> lines;
    lines.reserve(s.tabs.size());
    for (const auto& t : s.tabs) lines.push_back(format_session_tab(t));
    // The views point into lines, which lives until the call returns.
    return format_session_with_lines(s, std::vector<std::string_view>(lines.begin(), lines.end()));
}

// Everything is gathered in a local session, so out is untouched unless the whole text is
// accepted.
bool parse_session(std::string_view text, SessionData& out) {
    SessionData s;
    size_t pos = 0;
    bool header = false, clean = false, current = false, ended = false;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return false;  // a line without its end: cut
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (ended) return false;  // nothing after the end line
        if (!header) {
            if (line != kHeader) return false;
            header = true;
            continue;
        }
        const auto f = split_fields(line);
        // A second "clean" or "current" line matches no branch and ends in the refusal below.
        if (f[0] == "clean" && f.size() == 2 && !clean) {
            int32_t v = 0;
            if (!read_decimal(f[1], 6, v) || v > 1) return false;
            s.clean = v;
            clean = true;
        } else if (f[0] == "current" && f.size() == 2 && !current) {
            if (!read_decimal(f[1], 6, s.current)) return false;
            current = true;
        } else if (f[0] == "tab") {
            SessionTab t;
            if (!read_tab(f, t.busy, t) || t.busy > 1) return false;
            s.tabs.push_back(std::move(t));
        } else if (f[0] == "closed") {
            SessionTab t;
            if (!read_tab(f, t.place, t)) return false;
            s.closed.push_back(std::move(t));
        } else if (f[0] == "end" && f.size() == 3) {
            int32_t tabs = 0, closed = 0;
            if (!read_decimal(f[1], 6, tabs) || !read_decimal(f[2], 6, closed)) return false;
            // Catches a text that lost whole lines: "end 3 0" after only two tab lines is refused.
            if (static_cast<size_t>(tabs) != s.tabs.size() || static_cast<size_t>(closed) != s.closed.size())
                return false;
            ended = true;
        } else {
            return false;
        }
    }
    if (!ended || !clean || !current) return false;
    // The current tab is counted from 1, so with three tabs 1 to 3 are valid and 0 is not.
    if (s.tabs.empty() || s.current < 1 || static_cast<size_t>(s.current) > s.tabs.size()) return false;
    // Done after the count check, which needs the full number. The surplus goes from the front, so
    // the last entries stay.
    if (s.closed.size() > kClosedTabsKept) s.closed.erase(s.closed.begin(), s.closed.end() - kClosedTabsKept);
    out = std::move(s);
    return true;
}

}  // namespace tavrel
