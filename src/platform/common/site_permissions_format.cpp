/*
 * Turns the list of site permissions into text and back, and ties the reader to a kept file.
 * Writer and reader share the header, the version and the decision names, so the two directions
 * cannot drift apart in these. The reader goes line by line through header, entries and end line,
 * collects into a list of its own and hands it over only when the whole text has passed. One bad
 * line therefore refuses everything, and no caller sees half a list.
 */
#include "platform/common/site_permissions_format.h"

#include "platform/common/line_fields.h"

#include <utility>

namespace tavrel {

namespace {

constexpr std::string_view kHeader = "tavrel-permissions ";
// The reader takes versions from 1 up to this one. Raising it makes builds with the lower number
// answer Newer for files written from then on.
constexpr int kVersion = 1;
// Far more than any user answers; a count past it is not ours.
constexpr size_t kMaxRefusalDigits = 6;

// "a b%" becomes "a%20b%25". The bytes are read as unsigned char because with a signed char those
// from 0x80 up would be negative and index outside hex.
void escape_into(std::string& out, std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char ch : text) {
        if (ch <= 0x20 || ch >= 0x7f || ch == '%') {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += char(ch);
        }
    }
}

const char* decision_name(SiteDecision d) {
    switch (d) {
        case SiteDecision::Allow: return "allow";
        case SiteDecision::Deny: return "deny";
        case SiteDecision::Ask: break;
    }
    return "ask";
}

// Compares with what decision_name writes, so a decision's spelling is kept in one place. The
// match is exact: "Allow" is refused.
bool read_decision(std::string_view field, SiteDecision& out) {
    for (SiteDecision d : {SiteDecision::Ask, SiteDecision::Allow, SiteDecision::Deny})
        if (field == decision_name(d)) {
            out = d;
            return true;
        }
    return false;
}

}  // namespace

std::string site_permissions_to_text(const std::vector<SitePermission>& entries) {
    std::string out = std::string(kHeader) + std::to_string(kVersion) + "\n";
    for (const auto& e : entries) {
        out += "site =";
        escape_into(out, e.origin);
        out += " =";
        escape_into(out, e.permission);
        out += ' ';
        out += decision_name(e.decision);
        out += ' ' + std::to_string(e.refusals < 0 ? 0 : e.refusals) + "\n";
    }
    out += "end " + std::to_string(entries.size()) + "\n";
    return out;
}

SitePermissionsRead site_permissions_from_text(std::string_view text, std::vector<SitePermission>& out) {
    out.clear();
    if (text.empty()) return SitePermissionsRead::Ok;
    std::vector<SitePermission> entries;
    size_t pos = 0;
    bool header = false, ended = false;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return SitePermissionsRead::Damaged;  // cut short
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (ended) return SitePermissionsRead::Damaged;
        if (!header) {
            if (line.substr(0, kHeader.size()) != kHeader) return SitePermissionsRead::Damaged;
            int64_t version = 0;
            if (!read_decimal(line.substr(kHeader.size()), 18, version) || version < 1)
                return SitePermissionsRead::Damaged;
            // Tested before any further line is read, so a later version with another layout is
            // answered as Newer and not as Damaged.
            if (version > kVersion) return SitePermissionsRead::Newer;
            header = true;
            continue;
        }
        const auto parts = split_fields(line);
        if (parts[0] == "end" && parts.size() == 2) {
            int64_t count = 0;
            if (!read_decimal(parts[1], 18, count) || count != int64_t(entries.size()))
                return SitePermissionsRead::Damaged;
            ended = true;
            continue;
        }
        if (parts[0] != "site" || parts.size() != 5) return SitePermissionsRead::Damaged;
        SitePermission e;
        // The order of the tests matters: a field must be known to be non-empty before its first
        // byte is read, and to start with "=" before that byte is cut off.
        if (parts[1].empty() || parts[1][0] != '=' || parts[2].empty() || parts[2][0] != '=' ||
            !percent_decode(parts[1].substr(1), e.origin) || !percent_decode(parts[2].substr(1), e.permission) ||
            e.origin.empty() || e.permission.empty() || !read_decision(parts[3], e.decision) ||
            !read_decimal(parts[4], kMaxRefusalDigits, e.refusals))
            return SitePermissionsRead::Damaged;
        // Two lines for one pair could carry different decisions, so neither is picked. Each entry
        // is compared with all before it, which suits a short list.
        for (const auto& seen : entries)
            if (seen.origin == e.origin && seen.permission == e.permission) return SitePermissionsRead::Damaged;
        entries.push_back(std::move(e));
    }
    if (!ended) return SitePermissionsRead::Damaged;
    out = std::move(entries);
    return SitePermissionsRead::Ok;
}

// The entries parsed here are thrown away; the kept file needs only the verdict on the text.
KeptFile site_permissions_file(std::string path) {
    return KeptFile(std::move(path), [](std::string_view text) {
        std::vector<SitePermission> entries;
        switch (site_permissions_from_text(text, entries)) {
            case SitePermissionsRead::Ok: return KeptRead::Ok;
            case SitePermissionsRead::Newer: return KeptRead::Newer;
            case SitePermissionsRead::Damaged: break;
        }
        return KeptRead::Damaged;
    });
}

}  // namespace tavrel
