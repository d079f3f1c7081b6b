/*
 * Gives the session and favourites stores their file operations through POSIX calls. Locks are
 * flock() locks on a separate file, and the Lock handed out is the descriptor itself, so it must
 * go back through release_lock. Whole-file replacement and clearing of leftovers are passed on to
 * atomic_file.h, while moves and backups rest on hard links. The functions share no state; what
 * they tell the caller is in their return values, and several report nothing at all.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/common/atomic_file.h"
#include "platform/common/session_files.h"

namespace tavrel::session_files {

Lock take_lock(const std::string& path) {
    // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
    // descriptor and could keep the lock held after this process has gone.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kNoLock;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return kNoLock;
    }
    return fd;
}

// The lock belongs to the open file, so closing the descriptor drops it; the lock file itself
// stays on disk for the next taker.
void release_lock(Lock lock) {
    if (lock != kNoLock) ::close(static_cast<int>(lock));
}

Lock wait_for_lock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return kNoLock;
    // A signal can break off the blocking wait, and EINTR then only means to wait again.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
    return fd;
}

void make_folder(const std::string& path) { ::mkdir(path.c_str(), 0700); }

std::vector<std::pair<long long, std::string>> files_in(const std::string& folder) {
    std::vector<std::pair<long long, std::string>> found;
    DIR* d = opendir(folder.c_str());
    if (!d) return found;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        struct stat st{};
        // Also drops "." and "..", which are directories, and a file removed since readdir named
        // it.
        if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Seconds and nanoseconds become one number, so 5 s and 7 ns give 5000000007 and files
        // written within the same second can still be ordered.
        found.emplace_back(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, name);
    }
    closedir(d);
    return found;
}

bool read_whole(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // Cleared only after the open, so a missing file leaves the caller's text as it was; read_file
    // clears it first.
    out.clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > (64u << 20)) break;  // no session is this big
    }
    ::close(fd);
    return true;
}

Read read_file(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? Read::Missing : Read::Failed;
    char buf[65536];
    Read result = Read::Whole;
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result = Read::Failed;
        if (n <= 0) break;
        out.append(buf, size_t(n));
        // The result stays Whole here, so the caller must compare out.size() with limit to notice
        // a file that is too long.
        if (out.size() > limit) break;
    }
    ::close(fd);
    return result;
}

bool replace_whole(const std::string& path, const std::string& bytes) {
    return write_file_atomically(path, bytes, 0600);
}

void keep_previous(const std::string& path) {
    ::unlink((path + ".prev").c_str());
    // No link (a file system without them): the fallback is then only the
    // atomic replacement itself.
    (void)::link(path.c_str(), (path + ".prev").c_str());
}

void remove_leftovers(const std::string& path) { remove_stale_temporaries(path); }

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

void rename_file(const std::string& from, const std::string& to) { std::rename(from.c_str(), to.c_str()); }

// Links the new name before dropping the old one, so the file has a name at every moment.
Moved move_unless_taken(const std::string& from, const std::string& to) {
    // A hard link never replaces a file that is there already.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Moved::Done;
    }
    return errno == EEXIST ? Moved::Taken : Moved::Failed;
}

std::string new_id() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::to_string(ts.tv_sec) + "-" + std::to_string(ts.tv_nsec / 1000) + "-" + std::to_string(getpid());
}

}  // namespace tavrel::session_files
