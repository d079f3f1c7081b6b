// The user's favourites: the star's menu, Ctrl+D, the favourites window
// (rename, delete, folders) and the bookmark files they are brought in and
// taken out with. The file is the platform's (read_favourites /
// write_favourites); every change reads it again first, changes that, and
// writes it whole, so two running windows do not undo each other's changes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/program.h"

namespace tavrel {

// What the file chooser calls are for (UserFileOpened / UserFileSaved a).
constexpr int32_t kImportFavourites = 1;
constexpr int32_t kExportFavourites = 2;

FavouritesBook& favourites_book(Program& p);
// Reads the file again into the book.
void load_favourites(Program& p);

// Every favourite as (title, address), in the list's order: for the
// address box's suggestions. The list as last read (read first if it never
// was); load_favourites brings in other windows' changes, when the box
// gets the focus for example.
std::vector<std::pair<std::string, std::string>> favourite_titles_and_addresses(Program& p);

// The page on show becomes a favourite at the top level. A page already
// among them is not added twice: the favourites window opens on it, its
// name ready to be changed.
void add_current_page_to_favourites(Program& p);

// The star's pictures: the page on show is among the favourites or not.
inline constexpr const char* kStarPicture = "favourites";
inline constexpr const char* kKeptStarPicture = "favourites-kept";
// The star shows whether the page on show is kept (the list as last read).
void show_favourite_state(Program& p);

// The star: the menu of favourites, 收藏本页 at its top.
void on_favourites_button_clicked(Program& p);
void on_favourites_menu_chosen(Program& p, int32_t id);

// The favourites window.
void open_favourites_window(Program& p);
void on_favourites_window_created(Program& p);
void on_favourites_window_clicked(Program& p, uint32_t control);
void refresh_favourites_window(Program& p);

// Bookmark files.
void import_favourites(Program& p);
void export_favourites(Program& p);
void on_user_file_opened(Program& p, int32_t purpose, bool read, const std::string& bytes);
void on_user_file_saved(Program& p, int32_t purpose, bool written, const std::string& name);

// A folder as typed ("工作 / 项目"): its names, cleaned, empty ones dropped.
std::vector<std::string> folder_from_text(const std::string& text);
std::string folder_to_text(const std::vector<std::string>& folder);

}  // namespace tavrel
