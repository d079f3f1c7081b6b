// The session files of the program's windows, one per running instance, in
// <data home>/tavrel/sessions:
//
//   <id>        the session (session_format.h), replaced whole through the
//               atomic writer, never written in place
//   <id>.prev   the one before it (a hard link made before each
//               replacement): what a damaged <id> falls back to
//   <id>.lock   held with flock by the instance that owns the session, for
//               as long as it runs; the system lets go when it dies
//   <id>.damaged  a file that did not read back whole, set aside
//
// Ids are made here (digits and "-"), never taken from a page or a file's
// contents, so nothing a page shows reaches a path.
//
// Writes go to a thread of their own, at most one a second: the newest text
// waits while one is being written, older waiting texts are dropped.
//
// The system's side of the files is in session_files_<system>.cpp.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel {

class SessionStore {
public:
    explicit SessionStore(std::string folder);
    // Writes what still waits, then lets the session go.
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    // Sessions no running instance holds, the newest first.
    std::vector<std::string> free_sessions();
    // The text of the session, whole and well formed, or "" when neither
    // the file nor the one before it is. A damaged file is set aside.
    std::string read(const std::string& id);
    // Makes the session this instance's own (a new one when id is empty);
    // false when another instance holds it. Once only.
    bool hold(const std::string& id);
    const std::string& held() const { return id_; }
    // Replaces the held session's text, from the writer thread.
    void write(std::string text);
    // Waits until the newest text is on the disk.
    void flush();

    // Removes a session no one holds (for one left with no tabs worth keeping).
    void remove(const std::string& id);

private:
    std::string path(const std::string& id) const { return folder_ + "/" + id; }
    void run();
    void write_now(const std::string& text);

    std::string folder_;
    std::string id_;
    std::intptr_t lock_ = -1;  // session_files::Lock

    std::mutex m_;
    std::condition_variable cv_;
    std::string pending_;
    bool has_pending_ = false;
    bool writing_ = false;
    bool urgent_ = false;
    bool stop_ = false;
    double last_write_ = -10;
    std::thread thread_;
};

// Whether the name is one this store makes.
bool is_session_id(const std::string& name);

}  // namespace tavrel
