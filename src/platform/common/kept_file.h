// A small file of the user's that the program reads and replaces whole
// (favourites, site permissions), with one rule for damage:
//
// - A file that does not read as its kind (damaged) is renamed aside,
//   "<name>.damaged", or ".damaged.1" and on when that name is taken (never
//   over another file), and reads as none; the caller hears the name it got,
//   to tell the user.
// - A file that cannot be read (other than missing) or was written by a
//   later version is left alone, and writes are refused until a read
//   succeeds: the program never replaces a file it could not read.
// - Reads and writes take turns with other running instances under
//   "<name>.lock" (session_files.h: flock; on Windows the file held open
//   without sharing, tried again for a while), so each sees a whole file.
//   Writes go through the atomic writer with mode 0600 on POSIX.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavrel {

enum class KeptRead { Ok, Damaged, Newer };

class KeptFile {
public:
    // classify tells a whole file of the kind from a damaged or newer one.
    KeptFile(std::string path, std::function<KeptRead(std::string_view)> classify);

    struct Loaded {
        bool ok = true;         // false: not readable now, writes refused
        std::string text;       // "" for none
        std::string set_aside;  // the name a damaged file was given
    };
    Loaded read();
    bool write(const std::string& text);

private:
    std::string path_;
    std::function<KeptRead(std::string_view)> classify_;
    bool writable_ = false;
};

}  // namespace tavrel
