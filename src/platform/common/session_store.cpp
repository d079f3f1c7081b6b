/*
 * Keeps one window's session on disk: callers hand over finished text and a thread of the store
 * writes it. hold takes the lock and sets the id, and until then write drops what it is given.
 * After that write leaves the text in pending_, run picks it up and write_now replaces the file.
 * m_ guards the waiting text and the flags, and one condition variable wakes both the writer and a
 * waiting flush. The lock is let go only after the thread has ended, so no other instance can take
 * the session while text still waits.
 */
#include "platform/common/session_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/common/session_files.h"
#include "platform/common/session_format.h"

namespace tavrel {

namespace files = session_files;

namespace {

constexpr double kMinGap = 1.0;  // seconds between two writes

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// With only digits and "-" allowed, a name holds no "/" or ".", so it cannot leave the folder, and
// files with a suffix such as ".lock" or ".prev" are not listed as sessions.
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
    files::release_lock(lock_);
}

std::vector<std::string> SessionStore::free_sessions() {
    std::vector<std::pair<long long, std::string>> found;
    for (auto& [when, name] : files::files_in(folder_)) {
        if (!is_session_id(name) || name == id_) continue;
        // Getting the lock shows that no one owns the session. It is let go at once, so the list
        // is only a snapshot and hold has to win the lock again.
        const files::Lock lock = files::take_lock(path(name) + ".lock");
        if (lock == files::kNoLock) continue;  // a running instance owns it
        files::release_lock(lock);
        found.emplace_back(when, std::move(name));
    }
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
    if (files::read_whole(p, text)) {
        if (parse_session(text, parsed)) return text;
        // Kept for whoever wants to look at it; the one before it takes its place.
        files::rename_file(p, p + ".damaged");
    }
    if (files::read_whole(p + ".prev", text) && parse_session(text, parsed)) return text;
    return {};
}

bool SessionStore::hold(const std::string& wanted) {
    if (lock_ != files::kNoLock) return false;
    files::make_folder(folder_);
    const std::string id = wanted.empty() ? files::new_id() : wanted;
    if (!is_session_id(id)) return false;
    const files::Lock lock = files::take_lock(path(id) + ".lock");
    if (lock == files::kNoLock) return false;
    lock_ = lock;
    {
        std::lock_guard<std::mutex> g(m_);
        id_ = id;
    }
    // Under our lock nobody else writes this session: what a writer that
    // died left behind can go.
    files::remove_leftovers(path(id));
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
    // has_pending_ is cleared before the file is written, so writing_ must be tested too or flush
    // would return in the middle of a write.
    cv_.wait(g, [this] { return (!has_pending_ && !writing_) || stop_; });
    urgent_ = false;
}

void SessionStore::remove(const std::string& id) {
    if (!is_session_id(id) || id == id_) return;
    const files::Lock lock = files::take_lock(path(id) + ".lock");
    if (lock == files::kNoLock) return;
    files::remove_file(path(id));
    files::remove_file(path(id) + ".prev");
    // Let go first: a file held open cannot be removed everywhere.
    files::release_lock(lock);
    files::remove_file(path(id) + ".lock");
}

void SessionStore::run() {
    std::unique_lock<std::mutex> g(m_);
    while (true) {
        cv_.wait(g, [this] { return has_pending_ || stop_; });
        // Text that still waits when stop_ is set is written first; the thread ends on the next
        // round.
        if (!has_pending_ && stop_) return;
        // The gap counts from the end of the last write: one that ended at 100.0 makes 101.0 due,
        // so text found at 100.4 waits 0.6 seconds and text found at 105 goes at once. urgent_ or
        // stop_ cuts the wait short.
        const double due = last_write_ + kMinGap;
        while (!urgent_ && !stop_ && monotonic_seconds() < due) {
            cv_.wait_for(g, std::chrono::duration<double>(due - monotonic_seconds()));
        }
        std::string text = std::move(pending_);
        has_pending_ = false;
        writing_ = true;
        // The disk work runs without the mutex, so write does not block on it; text that comes
        // meanwhile waits for the next round.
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
    files::keep_previous(p);
    if (!files::replace_whole(p, text)) std::fprintf(stderr, "tavrel: the session could not be saved\n");
}

}  // namespace tavrel
