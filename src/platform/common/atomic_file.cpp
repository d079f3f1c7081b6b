/*
 * Writes new contents to an exclusive temporary beside the target and renames it over the target
 * once the bytes are on the disk. The constructor opens the temporary, write() fills it, and
 * commit() flushes, closes and renames it, then flushes the folder. A failure on an open temporary
 * goes through discard(), which leaves fd_ at -1, so ok() turns false and later calls do nothing.
 * An empty temp_ means no temporary is left to unlink.
 */
#include "platform/common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tavrel {

namespace {

// A bare name gives "." and "/x" gives "/", so the result is never an empty path that opening
// would refuse.
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Cleaning up after a failure must not change the errno the caller reads.
struct KeepErrno {
    int saved = errno;
    ~KeepErrno() { errno = saved; }
};

std::atomic<unsigned> g_serial{0};

}  // namespace

AtomicFile::AtomicFile(std::string path, unsigned mode) : path_(std::move(path)) {
    // Digits only, so remove_stale_temporaries can tell them from anyone
    // else's files; the process id keeps two processes apart, the serial two
    // writers of one process.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = path_ + ".tmp." + std::to_string(::getpid()) + std::to_string(g_serial++ % 1000);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        // Only a name already taken is worth another try with the next serial; a missing folder
        // would fail the same way each time.
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temp_.clear();
        return;
    }
    // open() filters its mode through the umask and fchmod() does not, so the file starts private
    // and gets its exact mode here.
    if (::fchmod(fd_, mode) != 0) discard();
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    KeepErrno keep;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool AtomicFile::write(std::string_view bytes) {
    while (ok() && !bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write() that returns 0 sets no errno, so the caller is given one.
            if (n == 0) errno = ENOSPC;
            discard();
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return ok();
}

bool AtomicFile::commit() {
    if (!ok()) return false;
    if (::fsync(fd_) != 0) {
        discard();
        return false;
    }
    int fd = fd_;
    // Given up before close(), so that discard() cannot close the same number again after a
    // failure.
    fd_ = -1;
    if (::close(fd) != 0) {
        discard();
        return false;
    }
    // Opened before the rename, so that failing to open it leaves the old file.
    int folder = ::open(folder_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        discard();
        return false;
    }
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        KeepErrno keep;
        ::close(folder);
        discard();
        return false;
    }
    // The temporary now bears the target's name; cleared so that the destructor unlinks nothing.
    temp_.clear();
    replaced_ = true;
    bool flushed = ::fsync(folder) == 0 || errno == EINVAL;
    KeepErrno keep;
    ::close(folder);
    return flushed;
}

bool write_file_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
    AtomicFile file(path, mode);
    return file.write(bytes) && file.commit();
}

void remove_stale_temporaries(const std::string& path) {
    DIR* d = ::opendir(folder_of(path).c_str());
    if (!d) return;
    const std::string prefix = name_of(path) + ".tmp.";
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        if (name.substr(prefix.size()).find_first_not_of("0123456789") != std::string_view::npos) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

}  // namespace tavrel
