// The favourites file on Windows: the same store as the Linux program's, in
// %LOCALAPPDATA%\tavrel\favourites.
#include <cstdio>

#include "platform/win32/win32_toolkit.h"

namespace tavrel {

FavouritesStore* Win32Toolkit::favourites() {
    if (!favourites_tried_) {
        favourites_tried_ = true;
        const std::string folder = data_folder();
        if (!folder.empty()) favourites_ = std::make_unique<FavouritesStore>(folder + "\\favourites");
    }
    return favourites_.get();
}

Platform::FavouritesFile Win32Toolkit::read_favourites() {
    FavouritesStore* store = favourites();
    if (!store) return {false, {}, {}};
    FavouritesStore::Loaded loaded = store->read();
    if (!loaded.set_aside.empty())
        std::fprintf(stderr, "tavrel: the favourites file was damaged; kept as %s\n", loaded.set_aside.c_str());
    return {loaded.ok, std::move(loaded.text), std::move(loaded.set_aside)};
}

bool Win32Toolkit::write_favourites(const std::string& text) {
    FavouritesStore* store = favourites();
    return store && store->write(text);
}

}  // namespace tavrel
