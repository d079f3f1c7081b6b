// The registry-style settings store kept in one file.
//
// Keys are registry paths as the core writes them, prefixed with the root
// ("HKCU\kst\wz\"); values are texts. Every read looks at the file as it is
// now, so a value saved by another instance is seen at the next read. Every
// write reads the file afresh under a lock, changes one value, writes a
// temporary file, flushes it and renames it over the old one: a crash, a
// full disk or a second instance never leaves the file half-written, and a
// failed write leaves the old file as it was. A file that cannot be read, or
// a line that cannot be parsed, reads as missing values, never as a crash.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace tavrel {

class RegistryStore {
public:
    explicit RegistryStore(std::string file_path);

    std::optional<std::string> read(const std::string& key) const;
    // False when the value could not be stored (the old file stays).
    bool write(const std::string& key, const std::string& value);

    const std::string& path() const { return path_; }

    // The file format, exposed for tests and fuzzing.
    static std::map<std::string, std::string> parse(const std::string& contents);
    static std::string serialise(const std::map<std::string, std::string>& values);

private:
    std::string path_;
};

}  // namespace tavrel
