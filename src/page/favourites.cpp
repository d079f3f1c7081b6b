/*
 * Keeps the user's favourites in step with a stored file and shows them in the star button's menu
 * and in a window for editing. Changes follow one path: load_favourites reads the file again, the
 * entry is looked up by its address, the list is changed in memory, and save() writes the whole
 * list back. That order matters, since loading replaces the list and would discard a change made
 * before it. All of it shares one FavouritesBook, whose writable flag blocks saving after a failed
 * read and whose chosen address ties the window's edit boxes to an entry. Bookmark files are
 * imported and exported through the platform's file calls, with the outcome arriving in separate
 * handlers.
 */
#include "page/favourites.h"

#include <algorithm>
#include <ctime>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/text.h"
#include "page/status_window.h"
#include "platform/common/bookmark_file.h"
#include "tabs/navigation.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace fw = favourites_form;

// Menu item ids of the commands; entries are 0 and up.
constexpr int32_t kMenuAddPage = -10;
// The commands also stay clear of -1, which the menu gives to its "nothing kept yet" line. That id
// matches no command and no entry, so choosing it does nothing.
constexpr int32_t kMenuManage = -11;
constexpr int32_t kMenuImport = -12;
constexpr int32_t kMenuExport = -13;

// A page's title may be long; a favourite's name need not be.
constexpr size_t kMaxTitle = 512;

// Without a status window the message is dropped, so this can be called before the strip exists or
// after it is gone.
void tell(Program& p, const std::string& text) {
    if (p.status_window.window != 0 && p.ui.window_exists(p.status_window)) show_status_notice(p, text);
}

bool window_open(Program& p) {
    return p.favourites_window.window != 0 && p.ui.window_exists(p.favourites_window);
}

// Built from the current window handle at each call, so a reference does not outlive a window that
// was closed and opened again.
ControlRef fw_control(Program& p, uint32_t control) { return {p.favourites_window.window, control}; }

// The address is the key and is compared exactly, so two spellings of one address are two
// favourites. The pointer is good until the list is changed or loaded again.
Favourite* find_entry(FavouritesBook& book, const std::string& address) {
    for (auto& f : book.entries)
        if (f.address == address) return &f;
    return nullptr;
}

// Writes the book; false (and the user is told) when the change does not last.
bool save(Program& p) {
    FavouritesBook& book = favourites_book(p);
    // When the last read failed, writable is false and the write is not even tried, so a file that
    // could not be understood is not overwritten. The change stays in memory either way.
    if (!book.writable || !p.ui.write_favourites(favourites_to_text(book.entries))) {
        tell(p, "收藏夹无法保存：这次的更改在关闭浏览器后不会保留");
        return false;
    }
    // The page on show may just have been added or removed, so the star is drawn again.
    show_favourite_state(p);
    return true;
}

std::string shown_text(const std::string& text) { return page_text_for_display(text); }

// An entry titled T in folder B inside A becomes "［A / B］ T"; one without a folder shows its title
// alone.
std::string row_text(const Favourite& f) {
    std::string text;
    if (!f.folder.empty()) text = "［" + folder_to_text(f.folder) + "］ ";
    return shown_text(text + f.title);
}

// Walks the tree depth first, a folder becoming a submenu filled by the recursive call.
void add_menu_items(Program& p, const FavouriteNode& node, std::vector<Platform::MenuItem>& into) {
    FavouritesBook& book = favourites_book(p);
    for (const auto& child : node.children) {
        Platform::MenuItem item;
        if (child.is_folder()) {
            item.text = shown_text(child.name);
            add_menu_items(p, child, item.items);
        } else {
            // The node's entry number is an index into book.entries, so the tree must have been
            // built from that same list, unchanged since.
            const Favourite& f = book.entries[size_t(child.entry)];
            item.text = shown_text(f.title.empty() ? f.address : f.title);
            // The id is the position the address is about to take in menu_addresses. Going through
            // addresses and not entry numbers means that a reload while the menu is open cannot
            // make it open another page.
            item.id = int32_t(book.menu_addresses.size());
            book.menu_addresses.push_back(f.address);
        }
        into.push_back(std::move(item));
    }
}

void open_address(Program& p, const std::string& address) {
    if (p.tab_table && p.tabs().has(p.current_tab)) navigate_tab(p, address, p.current_tab);
}

void choose(Program& p, const std::string& address) {
    // The address is remembered and not the row, so the choice survives a reload that reorders the
    // list. The refresh turns to the page it is on.
    favourites_book(p).chosen = address;
    refresh_favourites_window(p);
}

}  // namespace

FavouritesBook& favourites_book(Program& p) {
    if (!p.favourites_book) p.favourites_book = std::make_unique<FavouritesBook>();
    return *p.favourites_book;
}

void load_favourites(Program& p) {
    FavouritesBook& book = favourites_book(p);
    const Platform::FavouritesFile file = p.ui.read_favourites();
    // Set before anything else: show_favourite_state loads the book when this is false, and the
    // call at the end of this function would otherwise load again without end.
    book.loaded = true;
    if (!file.ok) {
        // What this window knew stays on show; nothing is written over the file.
        book.writable = false;
        return;
    }
    // Parsed into a list of its own, so a text that cannot be read leaves the entries already in
    // memory as they were.
    std::vector<Favourite> entries;
    if (favourites_from_text(file.text, entries) != FavouritesRead::Ok) {
        book.writable = false;
        return;
    }
    // Replaces the whole list. Pointers from find_entry taken before a load are invalid after it.
    book.entries = std::move(entries);
    book.writable = true;
    if (!file.set_aside.empty())
        tell(p, "收藏夹文件已损坏，已另存为“" + file.set_aside + "”，收藏夹从空白开始");
    show_favourite_state(p);
}

std::vector<std::pair<std::string, std::string>> favourite_titles_and_addresses(Program& p) {
    // Asked at every keystroke: the list as this window last read it.
    if (!favourites_book(p).loaded) load_favourites(p);
    // The pairs are copies, so the caller's list is unaffected by a later load.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : favourites_book(p).entries) out.emplace_back(f.title, f.address);
    return out;
}

void show_favourite_state(Program& p) {
    // Can be called at any stage of startup; without a current tab or a main window there is no
    // star to draw.
    if (!p.tab_table || !p.tabs().has(p.current_tab) || p.main_window.window == 0) return;
    FavouritesBook& book = favourites_book(p);
    if (!book.loaded) {
        load_favourites(p);  // shows the state itself
        return;
    }
    const TabRecord& tab = p.tabs().at(p.current_tab);
    // A pending tab has not loaded its page, so its browser cannot tell the address and the stored
    // one is used.
    const std::string address =
        tab.pending ? tab.pending->address : p.ui.get_text(tab.browser, Prop::LocationAddress);
    // The placeholder test comes first, so such an address shows the plain star even if the list
    // were to contain it.
    const bool kept = !is_placeholder_address(address) && find_entry(book, address);
    p.ui.set_text(p.main(main_form::图形按钮_收藏), Prop::Picture, kept ? kKeptStarPicture : kStarPicture);
}

void add_current_page_to_favourites(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return;
    const TabRecord& tab = p.tabs().at(p.current_tab);
    std::string address = p.ui.get_text(tab.browser, Prop::LocationAddress);
    std::string title = p.ui.get_text(tab.browser, Prop::LocationTitle);
    if (tab.pending) {  // restored, not loaded yet: what it will load
        address = tab.pending->address;
        title = tab.pending->title;
    }
    // The length limit is the one named for imported addresses, so the list takes the same sizes
    // by both ways in.
    if (is_placeholder_address(address) || address.size() > kMaxImportedAddress) {
        tell(p, "这个网页不能收藏");
        return;
    }
    // Read before the duplicate check, so the new entry joins what the file holds now and not an
    // older copy of it.
    load_favourites(p);
    FavouritesBook& book = favourites_book(p);
    if (find_entry(book, address)) {
        // The window is opened before the entry is chosen because a newly opened one clears the
        // choice.
        open_favourites_window(p);
        choose(p, address);
        if (window_open(p)) p.ui.focus(fw_control(p, fw::编辑框_名称));
        tell(p, "这个网页已在收藏夹中，可以在这里改名");
        return;
    }
    Favourite f;
    f.title = clean_favourite_text(title, kMaxTitle);
    // A title that is empty once cleaned is replaced by the address, so the row has something to
    // show.
    if (f.title.empty()) f.title = clean_favourite_text(address, kMaxTitle);
    f.address = address;
    f.added = int64_t(std::time(nullptr));
    book.entries.push_back(f);
    // On failure save() has already told the user, so the success text is held back. The entry is
    // still in memory, which is why the window is refreshed in both cases.
    if (save(p)) tell(p, "已收藏：" + f.title);
    refresh_favourites_window(p);
}

// --- the star's menu ----------------------------------------------------------------

void on_favourites_button_clicked(Program& p) {
    load_favourites(p);
    FavouritesBook& book = favourites_book(p);
    // Ids are positions in this list, so it must be empty before each menu is built or they would
    // not start at 0.
    book.menu_addresses.clear();
    std::vector<Platform::MenuItem> items;
    items.push_back({"收藏本页", kMenuAddPage, {}});
    items.push_back({});
    if (book.entries.empty()) items.push_back({"（还没有收藏）", -1, {}});
    // Built from the entries loaded above, which add_menu_items then looks up by index.
    add_menu_items(p, favourite_tree(book.entries), items);
    items.push_back({});
    items.push_back({"整理收藏夹…", kMenuManage, {}});
    items.push_back({"导入收藏夹…", kMenuImport, {}});
    items.push_back({"导出收藏夹…", kMenuExport, {}});
    p.ui.show_menu(p.main(main_form::图形按钮_收藏), items);
}

void on_favourites_menu_chosen(Program& p, int32_t id) {
    FavouritesBook& book = favourites_book(p);
    switch (id) {
        case kMenuAddPage: add_current_page_to_favourites(p); return;
        case kMenuManage: open_favourites_window(p); return;
        case kMenuImport: import_favourites(p); return;
        case kMenuExport: export_favourites(p); return;
        default: break;
    }
    // Reached by ids that are no command. The range check covers the -1 line and an id beyond the
    // addresses of the latest menu.
    if (id >= 0 && size_t(id) < book.menu_addresses.size()) open_address(p, book.menu_addresses[size_t(id)]);
}

// --- the favourites window -----------------------------------------------------------

void open_favourites_window(Program& p) {
    load_favourites(p);
    if (window_open(p)) {
        p.ui.set_int(p.favourites_window, Prop::WindowState, 0);
        p.ui.set_int(p.favourites_window, Prop::Visible, 1);
        refresh_favourites_window(p);
        return;
    }
    // A new window starts on the first page with nothing chosen. Its rows are filled by
    // on_favourites_window_created.
    favourites_book(p).first_row = 0;
    favourites_book(p).chosen.clear();
    p.favourites_window = p.ui.load_window(favourites_window_form(), p.main_window, false);
}

void on_favourites_window_created(Program& p) { refresh_favourites_window(p); }

void refresh_favourites_window(Program& p) {
    if (!window_open(p)) return;
    FavouritesBook& book = favourites_book(p);
    const int32_t count = int32_t(book.entries.size());
    // The chosen entry is on the page shown.
    for (int32_t i = 0; i < count; ++i)
        if (book.entries[size_t(i)].address == book.chosen &&
            (i < book.first_row || i >= book.first_row + fw::kRows))
            book.first_row = i / fw::kRows * fw::kRows;
    // The upper bound is the start of the last page. If kRows were 10, 20 entries would give 19 /
    // 10 * 10 = 10 and 21 would give 20, so the last page is not empty. For an empty list the max
    // keeps the bound at 0.
    book.first_row = std::clamp(book.first_row, 0, std::max(0, (count - 1) / fw::kRows * fw::kRows));

    p.ui.set_int(fw_control(p, fw::标签_无收藏), Prop::Visible, count == 0 ? 1 : 0);
    for (int32_t row = 0; row < fw::kRows; ++row) {
        const int32_t index = book.first_row + row;
        const ControlRef button = fw_control(p, fw::row_button(row));
        if (index >= count) {
            p.ui.set_int(button, Prop::Visible, 0);
            continue;
        }
        const Favourite& f = book.entries[size_t(index)];
        p.ui.set_text(button, Prop::Caption, (f.address == book.chosen ? "▶ " : "") + row_text(f));
        p.ui.set_int(button, Prop::Visible, 1);
    }
    const Favourite* chosen = find_entry(book, book.chosen);
    // The chosen entry may have gone with a reload. Forgetting it here also disables the buttons
    // that act on it and empties the boxes.
    if (!chosen) book.chosen.clear();
    const int32_t on = chosen ? 1 : 0;
    for (uint32_t c : {fw::按钮_保存, fw::按钮_删除, fw::按钮_打开}) p.ui.set_int(fw_control(p, c), Prop::Enabled, on);
    // Each refresh overwrites the boxes, so text typed but not saved is lost. A caller that needs
    // it must read it first.
    p.ui.set_text(fw_control(p, fw::编辑框_名称), Prop::Text, chosen ? chosen->title : "");
    p.ui.set_text(fw_control(p, fw::编辑框_文件夹), Prop::Text, chosen ? folder_to_text(chosen->folder) : "");
    p.ui.set_text(fw_control(p, fw::标签_地址), Prop::Caption,
                  chosen ? shown_text(chosen->address) : "点选下面的收藏，可改名、放进文件夹（用“/”分层）或删除");

    const bool paged = count > fw::kRows;
    p.ui.set_int(fw_control(p, fw::按钮_上一页), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(fw_control(p, fw::按钮_下一页), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(fw_control(p, fw::标签_页码), Prop::Visible, paged ? 1 : 0);
    p.ui.set_int(fw_control(p, fw::按钮_上一页), Prop::Enabled, book.first_row > 0 ? 1 : 0);
    p.ui.set_int(fw_control(p, fw::按钮_下一页), Prop::Enabled, book.first_row + fw::kRows < count ? 1 : 0);
    if (paged) {
        // With pages of 10, 23 entries and first_row 20 would read "21-23/23".
        const int32_t last = std::min(count, book.first_row + fw::kRows);
        p.ui.set_text(fw_control(p, fw::标签_页码), Prop::Caption,
                      number_to_text(book.first_row + 1) + "-" + number_to_text(last) + "/" + number_to_text(count));
    }
}

void on_favourites_window_clicked(Program& p, uint32_t control) {
    FavouritesBook& book = favourites_book(p);
    for (int32_t row = 0; row < fw::kRows; ++row) {
        if (control != fw::row_button(row)) continue;
        const int32_t index = book.first_row + row;
        // A click may arrive for a row past the end of the list, which is ignored.
        if (index < int32_t(book.entries.size())) choose(p, book.entries[size_t(index)].address);
        return;
    }
    switch (control) {
        case fw::按钮_上一页:
        case fw::按钮_下一页:
            book.first_row += control == fw::按钮_上一页 ? -fw::kRows : fw::kRows;
            // The choice has to go when the page is turned, since the refresh would otherwise jump
            // straight back to the page holding the chosen entry.
            book.chosen.clear();
            refresh_favourites_window(p);
            return;
        case fw::按钮_导入: import_favourites(p); return;
        case fw::按钮_导出: export_favourites(p); return;
        case fw::按钮_打开:
            if (!book.chosen.empty()) open_address(p, book.chosen);
            return;
        default: break;
    }
    if (control != fw::按钮_保存 && control != fw::按钮_删除) return;
    // Typed before the file is read again, which refreshes the boxes.
    const std::string name = clean_favourite_text(p.ui.get_text(fw_control(p, fw::编辑框_名称), Prop::Text), kMaxTitle);
    const std::vector<std::string> folder = folder_from_text(p.ui.get_text(fw_control(p, fw::编辑框_文件夹), Prop::Text));
    const std::string address = book.chosen;
    load_favourites(p);
    // Looked up after the load, which replaced the list. The entry may have been removed from the
    // file in the meantime, and then there is nothing to change.
    Favourite* f = find_entry(book, address);
    if (!f) {
        tell(p, "这个收藏已不在收藏夹中");
        refresh_favourites_window(p);
        return;
    }
    if (control == fw::按钮_删除) {
        // The pointer is turned back into an index for erase, and f must not be used after it.
        book.entries.erase(book.entries.begin() + (f - book.entries.data()));
        book.chosen.clear();
    } else {
        // An empty name keeps the old title, whereas an empty folder box is a real answer: it
        // takes the entry out of its folder.
        if (!name.empty()) f->title = name;
        f->folder = folder;
    }
    // The result is not needed: save() reports a failure itself, and the window shows the list in
    // memory either way.
    save(p);
    refresh_favourites_window(p);
}

// --- bookmark files --------------------------------------------------------------------

void import_favourites(Program& p) { p.ui.open_user_file(kImportFavourites, "导入收藏夹…"); }

void export_favourites(Program& p) {
    load_favourites(p);
    // Exports the list in memory, which after a failed read is what was known before. The outcome
    // comes to on_user_file_saved.
    p.ui.save_user_file(kExportFavourites, "导出收藏夹…", "收藏夹.html", write_bookmark_file(favourites_book(p).entries));
}

void on_user_file_opened(Program& p, int32_t purpose, bool read, const std::string& bytes) {
    // The purpose says which request a file answers, and files asked for by others are passed
    // over.
    if (purpose != kImportFavourites) return;
    if (!read) {
        tell(p, "无法读取这个文件，没有导入收藏");
        return;
    }
    const std::vector<Favourite> found = read_bookmark_file(bytes);
    load_favourites(p);
    FavouritesBook& book = favourites_book(p);
    // A favourite already kept stays as the user has it.
    int32_t added = 0;
    // The check also sees entries added earlier in this loop, so repeats within the file are
    // skipped. A file with A, A and B, where B is already kept, adds one.
    for (const auto& f : found) {
        if (find_entry(book, f.address)) continue;
        book.entries.push_back(f);
        ++added;
    }
    if (found.empty()) {
        tell(p, "这个文件里没有可以导入的收藏");
        return;
    }
    // With nothing new there is nothing to write, and the message reports 0. If saving fails, the
    // text from save() stands and no success is claimed.
    if (added > 0 && !save(p)) return;
    tell(p, "已导入 " + number_to_text(added) + " 个收藏");
    refresh_favourites_window(p);
}

void on_user_file_saved(Program& p, int32_t purpose, bool written, const std::string& name) {
    if (purpose != kExportFavourites) return;
    // The file name is passed through shown_text, like the other outside texts, before it reaches
    // the strip.
    tell(p, written ? "收藏夹已导出到“" + shown_text(name) + "”" : "无法写入这个文件，收藏夹没有导出");
}

// --- folders as typed ---------------------------------------------------------------------

std::vector<std::string> folder_from_text(const std::string& text) {
    std::vector<std::string> folder;
    size_t start = 0;
    // The comparison includes the end so that the piece after the last slash is handled too.
    // "Work//Notes/" yields Work, an empty piece, Notes and another empty piece; the empty ones
    // are skipped, leaving Work and Notes.
    while (start <= text.size()) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) slash = text.size();
        std::string name = clean_favourite_text(std::string_view(text).substr(start, slash - start));
        // Levels beyond kMaxFolderDepth are dropped without a message, and the entry lands in the
        // deepest folder allowed.
        if (!name.empty() && folder.size() < size_t(kMaxFolderDepth)) folder.push_back(std::move(name));
        start = slash + 1;
    }
    return folder;
}

std::string folder_to_text(const std::vector<std::string>& folder) {
    std::string text;
    // The separator goes before each name but the first, so A and B give "A / B" and no folder
    // gives an empty text. folder_from_text cuts at the same slash when the box is read back.
    for (size_t i = 0; i < folder.size(); ++i) text += (i ? " / " : "") + folder[i];
    return text;
}

}  // namespace tavrel
