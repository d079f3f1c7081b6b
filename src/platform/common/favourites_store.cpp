#include "platform/common/favourites_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/common/atomic_file.h"
#include "platform/common/favourites_format.h"

namespace tavrel {

namespace {

// No favourites file is anywhere near this; a bigger one is not ours.
constexpr size_t kMaxFile = 64u << 20;

class Lock {
public:
    explicit Lock(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~Lock() {
        if (fd_ >= 0) ::close(fd_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    int fd_;
};

// 1 read, 0 no file, -1 could not read.
int read_whole(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    char buf[65536];
    int result = 1;
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = -1;
        if (n <= 0) break;
        out.append(buf, size_t(n));
        if (out.size() > kMaxFile) break;  // read as damaged below
    }
    ::close(fd);
    return result;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Moves path to the first free "<path>.damaged[.N]"; "" when it could not.
std::string set_aside(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        const std::string to = path + ".damaged" + (n ? "." + std::to_string(n) : std::string());
        // A hard link never replaces a file that is there already.
        if (::link(path.c_str(), to.c_str()) == 0) {
            ::unlink(path.c_str());
            return to;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

FavouritesStore::FavouritesStore(std::string path) : path_(std::move(path)) {}

FavouritesStore::Loaded FavouritesStore::read() {
    Lock lock(path_ + ".lock");
    Loaded loaded;
    writable_ = false;
    const int got = read_whole(path_, loaded.text);
    if (got < 0) {
        loaded.ok = false;
        loaded.text.clear();
        return loaded;
    }
    std::vector<Favourite> entries;
    const FavouritesRead how = favourites_from_text(loaded.text, entries);
    if (how == FavouritesRead::Newer) {
        loaded.ok = false;
        loaded.text.clear();
        return loaded;
    }
    if (how == FavouritesRead::Damaged) {
        loaded.text.clear();
        const std::string to = set_aside(path_);
        if (to.empty()) {
            loaded.ok = false;  // left where it is: never written over
            return loaded;
        }
        loaded.set_aside = base_name(to);
    }
    writable_ = true;
    return loaded;
}

bool FavouritesStore::write(const std::string& text) {
    if (!writable_) return false;
    Lock lock(path_ + ".lock");
    return write_file_atomically(path_, text, 0600);
}

}  // namespace tavrel
