// File layout:
//
//   TAVREL-SETTINGS 1
//   <key>=<value>
//   ...
//
// One entry a line, sorted by key. In keys and values a backslash starts an
// escape: "\\", "\=", "\n", "\r", and "\xHH" for every other control byte.
// Bytes from 0x80 up are kept as they are, so Chinese texts stay readable in
// an editor. The first unescaped "=" ends the key. A line that breaks these
// rules is skipped on its own; a file without the first line is not ours and
// yields nothing.
//
// Writers serialise on an flock()ed sibling "<file>.lock" and replace the file
// as atomic_file.h promises, so readers never need the lock: they see the old
// file or the new one, never a mix. Under the lock no other writer is at
// work, so a temporary found then is a dead writer's and is removed.

#include "platform/common/registry_store.h"

#include "platform/common/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrel {
namespace {

constexpr std::string_view kHeader = "TAVREL-SETTINGS 1";
// A settings file is a few hundred bytes; anything near this is damage or
// abuse, and reading it whole would cost memory on every read.
constexpr size_t kMaxFileBytes = 1 << 20;

bool needs_hex(unsigned char c) { return c < 0x20 || c == 0x7f; }

void escape_into(std::string& out, std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '=': out += "\\="; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (needs_hex(c)) {
                out += "\\x";
                out.push_back(digits[c >> 4]);
                out.push_back(digits[c & 0xf]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits and unescapes one line; false when the line is malformed.
bool parse_line(std::string_view line, std::string& key, std::string& value) {
    key.clear();
    value.clear();
    std::string* out = &key;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '=') {
            if (out == &key) {
                out = &value;
                continue;
            }
            return false;  // a second bare "=" means the line was not written by us
        }
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        if (++i >= line.size()) return false;
        switch (line[i]) {
        case '\\': out->push_back('\\'); break;
        case '=': out->push_back('='); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 'x': {
            if (i + 2 >= line.size()) return false;
            int hi = hex_value(line[i + 1]);
            int lo = hex_value(line[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default: return false;
        }
    }
    return out == &value;
}

struct Parsed {
    std::map<std::string, std::string> values;
    bool clean = true;  // every line was understood
};

Parsed parse_detailed(std::string_view contents) {
    Parsed result;
    size_t pos = 0;
    bool first = true;
    std::string key, value;
    while (pos < contents.size()) {
        size_t end = contents.find('\n', pos);
        if (end == std::string_view::npos) end = contents.size();
        std::string_view line = contents.substr(pos, end - pos);
        pos = end + 1;
        // Tolerate a file saved by an editor that writes CRLF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            if (line != kHeader) {
                result.clean = false;
                result.values.clear();
                return result;
            }
            continue;
        }
        if (line.empty()) continue;
        if (parse_line(line, key, value))
            result.values[key] = value;
        else
            result.clean = false;
    }
    return result;
}

enum class LoadState { Missing, Loaded, Unreadable };

struct Loaded {
    LoadState state = LoadState::Missing;
    Parsed parsed;
};

bool read_capped(int fd, std::string& out, bool& oversized) {
    out.clear();
    oversized = false;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        size_t room = kMaxFileBytes - out.size();
        if (static_cast<size_t>(n) > room) {
            out.append(buf, room);
            oversized = true;
            return true;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

Loaded load_file(const std::string& path) {
    Loaded result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.state = errno == ENOENT ? LoadState::Missing : LoadState::Unreadable;
        return result;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory, fifo or device where the file should be: reading it
        // could block or mean nothing, and replacing it would destroy it.
        ::close(fd);
        result.state = LoadState::Unreadable;
        return result;
    }
    std::string contents;
    bool oversized = false;
    bool ok = read_capped(fd, contents, oversized);
    ::close(fd);
    if (!ok) {
        result.state = LoadState::Unreadable;
        return result;
    }
    if (oversized) {
        // Keep the entries that lie wholly inside the cap; the line cut in
        // the middle could carry half a value.
        size_t last_newline = contents.rfind('\n');
        contents.resize(last_newline == std::string::npos ? 0 : last_newline + 1);
    }
    result.state = LoadState::Loaded;
    result.parsed = parse_detailed(contents);
    if (oversized) result.parsed.clean = false;
    return result;
}

std::string parent_dir(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// mkdir -p; new directories are private, since they hold the user's settings.
bool make_dirs(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    std::string up = parent_dir(dir);
    if (up != dir && !make_dirs(up)) return false;
    if (::mkdir(dir.c_str(), 0700) == 0) return true;
    return errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class LockFile {
public:
    explicit LockFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ < 0) return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~LockFile() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

RegistryStore::RegistryStore(std::string file_path) : path_(std::move(file_path)) {}

std::map<std::string, std::string> RegistryStore::parse(const std::string& contents) {
    return parse_detailed(contents).values;
}

std::string RegistryStore::serialise(const std::map<std::string, std::string>& values) {
    std::string out;
    out += kHeader;
    out += '\n';
    for (const auto& [key, value] : values) {
        escape_into(out, key);
        out += '=';
        escape_into(out, value);
        out += '\n';
    }
    return out;
}

std::optional<std::string> RegistryStore::read(const std::string& key) const {
    Loaded loaded = load_file(path_);
    if (loaded.state != LoadState::Loaded) return std::nullopt;
    auto it = loaded.parsed.values.find(key);
    if (it == loaded.parsed.values.end()) return std::nullopt;
    return it->second;
}

bool RegistryStore::write(const std::string& key, const std::string& value) {
    const std::string dir = parent_dir(path_);
    if (!make_dirs(dir)) return false;

    LockFile lock(path_ + ".lock");
    if (!lock.held()) return false;

    Loaded current = load_file(path_);
    // A file we cannot read may still hold values; replacing it would lose
    // them, so the write is refused and the file left alone.
    if (current.state == LoadState::Unreadable) return false;

    remove_stale_temporaries(path_);

    current.parsed.values[key] = value;
    const std::string contents = serialise(current.parsed.values);
    // Never write what the next read would cut short.
    if (contents.size() > kMaxFileBytes) return false;

    AtomicFile out(path_, 0600);
    if (!out.write(contents)) return false;

    // The old file held lines we could not read (or more than we read): keep
    // it beside the new one rather than let those bytes vanish. A hard link
    // keeps the file in place throughout; where links are not supported it
    // is moved aside, and moved back if the new file cannot take its place.
    if (current.state == LoadState::Loaded && !current.parsed.clean) {
        const std::string aside = path_ + ".bad";
        ::unlink(aside.c_str());
        if (::link(path_.c_str(), aside.c_str()) != 0) {
            if (::rename(path_.c_str(), aside.c_str()) != 0) return false;
            if (out.commit()) return true;
            if (!out.replaced()) ::rename(aside.c_str(), path_.c_str());
            return false;
        }
    }
    return out.commit();
}

}  // namespace tavrel
