// The favourites file (favourites_format.h) in the program's data folder
// ($XDG_DATA_HOME/tavrel/favourites on Linux, %LOCALAPPDATA%\tavrel\favourites
// on Windows), always replaced whole (session_files.h: the atomic writer,
// mode 0600, on POSIX).
//
// - A file that does not read as favourites (damaged) is renamed aside,
//   "favourites.damaged", or ".damaged.1" and on when that name is taken
//   (never over another file), and reads as none; the caller hears the
//   name it got, to tell the user.
// - A file that cannot be read (other than missing) or was written by a
//   later version is left alone, and writes are refused until a read
//   succeeds: the program never replaces favourites it could not read.
// - Reads and writes take turns with other running instances under
//   "favourites.lock" (flock; on Windows the file held open without
//   sharing, tried again for a while), so each sees a whole file.
#pragma once

#include <string>

#include "platform/common/kept_file.h"

namespace tavrel {

class FavouritesStore {
public:
    explicit FavouritesStore(std::string path);

    struct Loaded {
        bool ok = true;         // false: not readable now, writes refused
        std::string text;       // "" for none
        std::string set_aside;  // the name a damaged file was given
    };
    Loaded read();
    bool write(const std::string& text);

private:
    KeptFile file_;
};

}  // namespace tavrel
