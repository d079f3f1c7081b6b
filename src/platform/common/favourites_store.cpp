/*
 * Gives the favourites file its meaning by handing KeptFile a check built on favourites_from_text;
 * reads and writes then pass straight through to KeptFile.
 */
#include "platform/common/favourites_store.h"

#include <utility>
#include <vector>

#include "platform/common/favourites_format.h"

namespace tavrel {

FavouritesStore::FavouritesStore(std::string path)
    : file_(std::move(path), [](std::string_view text) {
          // Parsed only for the verdict and then dropped: read() hands on the text, not these
          // entries.
          std::vector<Favourite> entries;
          switch (favourites_from_text(text, entries)) {
              case FavouritesRead::Ok: return KeptRead::Ok;
              case FavouritesRead::Newer: return KeptRead::Newer;
              case FavouritesRead::Damaged: break;
          }
          return KeptRead::Damaged;
      }) {}

FavouritesStore::Loaded FavouritesStore::read() {
    const KeptFile::Loaded got = file_.read();
    return {got.ok, got.text, got.set_aside};
}

bool FavouritesStore::write(const std::string& text) { return file_.write(text); }

}  // namespace tavrel
