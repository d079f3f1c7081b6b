/*
 * Turns the list of favourites into its line-based text and back, and builds a folder tree from
 * the same flat list. Writing and reading mirror each other: the writer escapes the bytes that
 * would be taken for separators, and the reader splits lines, fields and folder names first and
 * decodes them afterwards. The reader gathers entries in a local list and hands them over only
 * once the end line has matched. The tree's leaves refer to entries by index, so they are valid
 * only for the list the tree was built from.
 */
#include "platform/common/favourites_format.h"

#include "platform/common/line_fields.h"

#include <cstdlib>

namespace tavrel {

namespace {

constexpr std::string_view kHeader = "tavrel-favourites ";
constexpr int kVersion = 1;

// slash is set for folder names alone, where a bare "/" separates two names: "a/b" as one name
// becomes "a%2Fb", while a title keeps its "/" as it is.
void escape_into(std::string& out, std::string_view text, bool slash) {
    static const char* hex = "0123456789ABCDEF";
    // Unsigned, so that a byte such as 0xE4 splits into 14 and 4 and gives "%E4"; a negative char
    // would index before the start of hex.
    for (unsigned char ch : text) {
        if (ch <= 0x20 || ch >= 0x7f || ch == '%' || (slash && ch == '/')) {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        } else {
            out += char(ch);
        }
    }
}

// Splits at "/" before decoding, so "a%2Fb/c" gives the two names "a/b" and "c". An empty name is
// refused, which rules out "a//b" and a leading or trailing "/". On false, folder may hold the
// names read so far.
bool read_folder(std::string_view field, std::vector<std::string>& folder) {
    folder.clear();
    if (field.empty()) return true;
    size_t start = 0;
    while (true) {
        const size_t slash = field.find('/', start);
        std::string name;
        if (!percent_decode(field.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start), name) ||
            name.empty())
            return false;
        folder.push_back(std::move(name));
        if (folder.size() > size_t(kMaxFolderDepth)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

std::string favourites_to_text(const std::vector<Favourite>& entries) {
    std::string out = std::string(kHeader) + std::to_string(kVersion) + "\n";
    for (const auto& e : entries) {
        out += "fav " + std::to_string(e.added < 0 ? 0 : e.added) + " =";
        for (size_t i = 0; i < e.folder.size(); ++i) {
            if (i) out += '/';
            escape_into(out, e.folder[i], true);
        }
        out += " =";
        escape_into(out, e.title, false);
        out += " =";
        escape_into(out, e.address, false);
        out += '\n';
    }
    out += "end " + std::to_string(entries.size()) + "\n";
    return out;
}

FavouritesRead favourites_from_text(std::string_view text, std::vector<Favourite>& out) {
    out.clear();
    if (text.empty()) return FavouritesRead::Ok;
    std::vector<Favourite> entries;
    size_t pos = 0;
    bool header = false, ended = false;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) return FavouritesRead::Damaged;  // cut short
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (ended) return FavouritesRead::Damaged;
        if (!header) {
            if (line.substr(0, kHeader.size()) != kHeader) return FavouritesRead::Damaged;
            int64_t version = 0;
            if (!read_decimal(line.substr(kHeader.size()), 18, version) || version < 1) return FavouritesRead::Damaged;
            // Decided on the first line alone, before any entry is looked at, so that lines only a
            // later format knows are not taken for damage.
            if (version > kVersion) return FavouritesRead::Newer;
            header = true;
            continue;
        }
        const auto parts = split_fields(line);
        if (parts[0] == "end" && parts.size() == 2) {
            int64_t count = 0;
            if (!read_decimal(parts[1], 18, count) || count != int64_t(entries.size())) return FavouritesRead::Damaged;
            ended = true;
            continue;
        }
        if (parts[0] != "fav" || parts.size() != 5) return FavouritesRead::Damaged;
        Favourite f;
        for (size_t i = 2; i < 5; ++i)
            if (parts[i].empty() || parts[i][0] != '=') return FavouritesRead::Damaged;
        if (!read_decimal(parts[1], 18, f.added) || !read_folder(parts[2].substr(1), f.folder) ||
            !percent_decode(parts[3].substr(1), f.title) || !percent_decode(parts[4].substr(1), f.address) || f.address.empty())
            return FavouritesRead::Damaged;
        entries.push_back(std::move(f));
    }
    if (!ended) return FavouritesRead::Damaged;
    out = std::move(entries);
    return FavouritesRead::Ok;
}

}  // namespace tavrel

#include <functional>
#include <map>
#include <memory>

namespace tavrel {

FavouriteNode favourite_tree(const std::vector<Favourite>& entries) {
    // Built with an index per folder, then moved into plain nodes: a list of
    // many thousands stays quick.
    struct Open {
        FavouriteNode node;
        // Looked up per parent, so one name under two parents makes two folders. Entries in A, the
        // top level and A again give A with two entries, then the top-level one.
        std::map<std::string, size_t> folder_at;
        std::vector<std::unique_ptr<Open>> kids;  // kids[i] belongs to node.children[i] (null for entries)
    };
    Open root;
    for (size_t i = 0; i < entries.size(); ++i) {
        Open* at = &root;
        for (const auto& name : entries[i].folder) {
            auto found = at->folder_at.find(name);
            if (found == at->folder_at.end()) {
                FavouriteNode folder;
                folder.name = name;
                // Both lists grow together, so the index kept in folder_at fits either. This child
                // only holds the folder's place; its contents gather in the Open and are put here
                // by close.
                at->node.children.push_back(std::move(folder));
                at->kids.push_back(std::make_unique<Open>());
                at->kids.back()->node.name = name;
                found = at->folder_at.emplace(name, at->node.children.size() - 1).first;
            }
            at = at->kids[found->second].get();
        }
        FavouriteNode leaf;
        leaf.entry = int64_t(i);
        at->node.children.push_back(std::move(leaf));
        at->kids.push_back(nullptr);
    }
    // Plain nodes; folders nest no deeper than kMaxFolderDepth.
    std::function<FavouriteNode(Open&)> close = [&](Open& o) {
        // Uses o up: entries are moved out of it, folders are rebuilt from their own Open.
        FavouriteNode out;
        out.name = o.node.name;
        for (size_t i = 0; i < o.node.children.size(); ++i)
            out.children.push_back(o.kids[i] ? close(*o.kids[i]) : std::move(o.node.children[i]));
        return out;
    };
    return close(root);
}

}  // namespace tavrel
