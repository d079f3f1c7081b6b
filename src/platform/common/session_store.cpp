#include "platform/common/session_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/common/atomic_file.h"
#include "platform/common/session_format.h"

namespace tavrel {

namespace {

constexpr double kMinGap = 1.0;  // seconds between two writes

double monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

bool read_whole(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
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

// Opens the lock of a session and tries to take it; -1 when another holds it.
int take_lock(const std::string& lock_path) {
    int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool is_session_id(const std::string& name) {
    if (name.empty() || name.size() > 40) return false;
    for (char c : name)
        if (!((c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

SessionStore::SessionStore(std::string folder) : folder_(std::move(folder)) {
    thread_ = std::thread([this] { run(); });
}

SessionStore::~SessionStore() {
    flush();
    {
        std::lock_guard<std::mutex> g(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

std::vector<std::string> SessionStore::free_sessions() {
    std::vector<std::pair<long long, std::string>> found;
    DIR* d = opendir(folder_.c_str());
    if (!d) return {};
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (!is_session_id(name) || name == id_) continue;
        struct stat st{};
        if (stat(path(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        int fd = take_lock(path(name) + ".lock");
        if (fd < 0) continue;  // a running instance owns it
        ::close(fd);
        found.emplace_back(static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, name);
    }
    closedir(d);
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ids;
    for (auto& f : found) ids.push_back(std::move(f.second));
    return ids;
}

std::string SessionStore::read(const std::string& id) {
    if (!is_session_id(id)) return {};
    SessionData parsed;
    std::string text;
    const std::string p = path(id);
    if (read_whole(p, text)) {
        if (parse_session(text, parsed)) return text;
        // Kept for whoever wants to look at it; the one before it takes its place.
        std::rename(p.c_str(), (p + ".damaged").c_str());
    }
    if (read_whole(p + ".prev", text) && parse_session(text, parsed)) return text;
    return {};
}

bool SessionStore::hold(const std::string& wanted) {
    if (lock_fd_ >= 0) return false;
    ::mkdir(folder_.c_str(), 0700);
    std::string id = wanted;
    if (id.empty()) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        id = std::to_string(ts.tv_sec) + "-" + std::to_string(ts.tv_nsec / 1000) + "-" + std::to_string(getpid());
    }
    if (!is_session_id(id)) return false;
    int fd = take_lock(path(id) + ".lock");
    if (fd < 0) return false;
    lock_fd_ = fd;
    {
        std::lock_guard<std::mutex> g(m_);
        id_ = id;
    }
    // Under our lock nobody else writes this session: what a writer that
    // died left behind can go.
    remove_stale_temporaries(path(id));
    return true;
}

void SessionStore::write(std::string text) {
    {
        std::lock_guard<std::mutex> g(m_);
        if (id_.empty()) return;
        pending_ = std::move(text);
        has_pending_ = true;
    }
    cv_.notify_all();
}

void SessionStore::flush() {
    std::unique_lock<std::mutex> g(m_);
    urgent_ = true;
    cv_.notify_all();
    cv_.wait(g, [this] { return (!has_pending_ && !writing_) || stop_; });
    urgent_ = false;
}

void SessionStore::remove(const std::string& id) {
    if (!is_session_id(id) || id == id_) return;
    int fd = take_lock(path(id) + ".lock");
    if (fd < 0) return;
    ::unlink(path(id).c_str());
    ::unlink((path(id) + ".prev").c_str());
    ::unlink((path(id) + ".lock").c_str());
    ::close(fd);
}

void SessionStore::run() {
    std::unique_lock<std::mutex> g(m_);
    while (true) {
        cv_.wait(g, [this] { return has_pending_ || stop_; });
        if (!has_pending_ && stop_) return;
        const double due = last_write_ + kMinGap;
        while (!urgent_ && !stop_ && monotonic_seconds() < due) {
            cv_.wait_for(g, std::chrono::duration<double>(due - monotonic_seconds()));
        }
        std::string text = std::move(pending_);
        has_pending_ = false;
        writing_ = true;
        g.unlock();
        write_now(text);
        g.lock();
        writing_ = false;
        last_write_ = monotonic_seconds();
        cv_.notify_all();
    }
}

void SessionStore::write_now(const std::string& text) {
    const std::string p = path(id_);
    // The file on disk becomes the one before; the new one replaces it whole.
    ::unlink((p + ".prev").c_str());
    if (::link(p.c_str(), (p + ".prev").c_str()) != 0 && errno != ENOENT) {
        // No link (a file system without them): the fallback is then only
        // the atomic replacement itself.
    }
    if (!write_file_atomically(p, text, 0600))
        std::fprintf(stderr, "tavrel: the session could not be saved (%d)\n", errno);
}

}  // namespace tavrel
