// A bookmark file from elsewhere is read without crashing whatever it holds;
// everything read is something the program may keep (an address it allows,
// clean text), and it goes out and comes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/bookmark_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string html(reinterpret_cast<const char*>(data), size);
    const auto entries = tavrel::read_bookmark_file(html);
    for (const auto& f : entries) {
        if (!tavrel::importable_address(f.address)) std::abort();
        if (f.title.empty() || tavrel::clean_favourite_text(f.title) != f.title) std::abort();
        if (f.folder.size() > size_t(tavrel::kMaxFolderDepth)) std::abort();
        for (const auto& name : f.folder)
            if (name.empty() || tavrel::clean_favourite_text(name) != name) std::abort();
    }
    // An export gathers each folder's entries where its first one stands;
    // from then on the list goes out and comes back exactly.
    const auto once = tavrel::read_bookmark_file(tavrel::write_bookmark_file(entries));
    if (once.size() != entries.size() || tavrel::read_bookmark_file(tavrel::write_bookmark_file(once)) != once)
        std::abort();
    // The favourites file keeps them exactly too.
    std::vector<tavrel::Favourite> back;
    if (tavrel::favourites_from_text(tavrel::favourites_to_text(entries), back) != tavrel::FavouritesRead::Ok ||
        back != entries)
        std::abort();
    return 0;
}
