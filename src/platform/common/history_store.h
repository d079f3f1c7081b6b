// The pages the user has visited, kept in an SQLite database
// (<data home>/tavrel/history.sqlite, beside the web data).
//
// One row per address: its title, how many times it was visited, when last,
// and a rank that grows with every visit and fades with age. The rank is
// kept as log2 of the sum of 2^(t / half-life) over the visits, so a visit
// a half-life ago counts half of one today, and the order of two pages never
// changes while neither is visited: the rank is stored and indexed, not
// worked out again at each query.
//
// Writes (visits, titles) go to a thread of their own and reach the disk in
// one transaction per batch; removals wait for the disk, since the user
// looks at the result at once. Reads run on the caller's thread, on a
// connection of their own, and never wait for a lock: the database runs in
// WAL mode, where readers do not wait for a writer, and where another
// process keeps it locked a read answers nothing instead of waiting.
// Another running instance shares the file: each writer waits its turn
// (busy timeout) and keeps its batch for the next turn while it cannot.
//
// A file that is not a database, or fails the integrity check, is set aside
// as <name>.damaged-<time> and a new one started. A file that cannot be
// written (read-only) is still read and left as it is; new visits are then
// not kept. A file another process keeps locked is never set aside: the
// store opens it once the lock goes, keeping this run's visits meanwhile.
// Every address, title and search text is a bound parameter.
//
// The Windows program builds without it (no SQLite in its cross build).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/types.h"

struct sqlite3;

namespace tavrel {

class HistoryStore {
public:
    // Opens (or makes) the database at path. Never throws: a store that
    // could not open anything answers nothing and keeps nothing.
    explicit HistoryStore(std::string path);
    // Writes what still waits.
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // A committed top-level load at the given time (milliseconds since the
    // epoch). The title may be empty: it usually comes later.
    void add_visit(const std::string& address, const std::string& title, int64_t when_ms);
    // The page's title arrived; an address never visited is left alone.
    void set_title(const std::string& address, const std::string& title);

    // Pages whose title or address holds text anywhere (letters compared
    // without case), the highest rank first.
    std::vector<HistoryEntry> suggest(const std::string& text, int32_t limit);
    // The same by a plain scan of every row, for the benchmark's comparison.
    std::vector<HistoryEntry> suggest_by_scan(const std::string& text, int32_t limit);
    // Pages holding text (all when empty), the most recent first.
    std::vector<HistoryEntry> list(const std::string& text, int32_t limit);

    void remove(const std::string& address);
    // Pages last visited in [from_ms, to_ms).
    void remove_range(int64_t from_ms, int64_t to_ms);

    // Waits until every write handed in so far is on the disk (or given up).
    void flush();

    // What happened at opening, for the tests and the trace.
    enum class Opened { Fresh, Existing, SetAside, ReadOnly, Unavailable };
    Opened opened() const { return opened_.load(); }
    const std::string& path() const { return path_; }

private:
    struct Write {
        enum Kind { Visit, Title, Remove, RemoveRange } kind;
        std::string address, title;
        int64_t when_ms = 0, to_ms = 0;
    };

    void push(Write w);
    bool open_database();
    void run_writer();
    // True when the batch is written or given up; false: another writer
    // held the file, and the batch waits for the next turn.
    bool write_batch(const std::vector<Write>& batch);
    bool ready() const { return ready_.load(); }
    std::vector<HistoryEntry> query(const std::string& sql, const std::vector<std::string>& texts, int64_t limit);

    std::string path_;
    std::atomic<Opened> opened_{Opened::Unavailable};
    sqlite3* reader_ = nullptr;
    sqlite3* writer_ = nullptr;  // used only by the thread
    bool writable_ = false;
    std::atomic<bool> ready_{false};  // the reader may be used
    std::mutex read_mutex_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Write> waiting_;
    bool busy_ = false;
    bool stopping_ = false;
    int flush_waiters_ = 0;
    std::thread thread_;
};

// Rank of a page after one more visit at when_ms (see above); 'old' is the
// rank before it, or a very small number for a first visit.
double history_rank_after_visit(double old, int64_t when_ms);
inline constexpr double kHistoryNoRank = -1e300;

}  // namespace tavrel
