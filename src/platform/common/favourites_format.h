// The user's favourites as the program keeps them: a small text file of
// lines in the XDG data folder (favourites_store.h keeps the file).
//
//   tavrel-favourites 1
//   fav <added> =<folder> =<title> =<address>
//   ...
//   end <count>
//
// Fields are separated by one space. Text fields start with "=" and carry
// their bytes percent-escaped: every byte up to 0x20, 0x7f and above, and
// "%" become %XX, so nothing in a title or an address breaks a line or a
// field. <folder> is the folder path, its names joined by "/" (a "/" inside
// a name is escaped as %2F); empty for the top level. <added> is seconds
// since 1970 (0 unknown). The entries are in the order the user sees them.
// The last line names the count, so a cut file is told from a whole one.
// Anything else is damage and the whole file is refused; a file of a later
// version is refused too, but as newer, not damaged (it must not be set
// aside or written over by this program).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct Favourite {
    std::vector<std::string> folder;  // outermost first; empty: the top level
    std::string title;
    std::string address;
    int64_t added = 0;
    friend bool operator==(const Favourite&, const Favourite&) = default;
};

// Folders nest at most this deep (a bookmark file's deeper folders are put
// into the deepest one).
constexpr int kMaxFolderDepth = 32;

enum class FavouritesRead { Ok, Damaged, Newer };

std::string favourites_to_text(const std::vector<Favourite>& entries);
// The empty text reads as no favourites. On anything but Ok, out is left empty.
FavouritesRead favourites_from_text(std::string_view text, std::vector<Favourite>& out);

}  // namespace tavrel

namespace tavrel {

// The entries as the user sees them: a folder stands where its first entry
// stands, and holds its entries and folders in the list's order.
struct FavouriteNode {
    std::string name;        // a folder's name ("" for the top)
    int64_t entry = -1;      // >= 0: this node is that entry of the list
    std::vector<FavouriteNode> children;
    bool is_folder() const { return entry < 0; }
};

FavouriteNode favourite_tree(const std::vector<Favourite>& entries);

}  // namespace tavrel
