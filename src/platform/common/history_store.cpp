#include "platform/common/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>

namespace tavrel {

namespace {

// A visit a week old counts half of one today.
constexpr double kHalfLifeMs = 7.0 * 24 * 3600 * 1000;
// Longer addresses are not kept (data: addresses and the like); titles are
// cut, at a character's start.
constexpr size_t kMaxAddress = 8192;
constexpr size_t kMaxTitle = 1024;
// Writes gather this long before a batch goes to the disk.
constexpr auto kBatchWait = std::chrono::milliseconds(250);
// How long a writer waits for another instance's transaction.
constexpr int kWriterBusyMs = 2000;
// A suggestion first looks among this many best-ranked pages: for most
// texts that already gives a full list, in a fraction of a millisecond.
constexpr int64_t kFirstLook = 2000;
// One or two characters that are rare among those pages are looked for
// among this many: a page further down is found from the third character
// on (by the trigram index), and the first keystrokes stay quick however
// long the history.
constexpr int64_t kShortTextReach = 8000;

std::string cut_utf8(const std::string& s, size_t max) {
    if (s.size() <= max) return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// The text as a LIKE pattern that matches it anywhere, its wildcards taken
// literally.
std::string like_pattern(const std::string& text) {
    std::string out = "%";
    for (char ch : text) {
        if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
        out += ch;
    }
    out += '%';
    return out;
}

// The text as one FTS5 phrase: a substring search with the trigram tokenizer.
std::string fts_phrase(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

size_t utf8_length(const std::string& s) {
    size_t n = 0;
    for (unsigned char ch : s)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS pages("
    "  id INTEGER PRIMARY KEY,"
    "  address TEXT NOT NULL UNIQUE,"
    "  title TEXT NOT NULL DEFAULT '',"
    "  visits INTEGER NOT NULL DEFAULT 0,"
    "  last_visit INTEGER NOT NULL DEFAULT 0,"
    "  rank REAL NOT NULL DEFAULT 0);"
    // Covering: a walk in rank order reads the index alone, no row lookups.
    "CREATE INDEX IF NOT EXISTS pages_by_rank ON pages(rank DESC, title, address, last_visit, visits);"
    "CREATE INDEX IF NOT EXISTS pages_by_time ON pages(last_visit DESC);"
    // Any three characters of a title or address, wherever they stand.
    "CREATE VIRTUAL TABLE IF NOT EXISTS pages_text USING fts5("
    "  title, address, content='pages', content_rowid='id', tokenize='trigram');"
    "CREATE TRIGGER IF NOT EXISTS pages_added AFTER INSERT ON pages BEGIN"
    "  INSERT INTO pages_text(rowid, title, address) VALUES (new.id, new.title, new.address);"
    "END;"
    "CREATE TRIGGER IF NOT EXISTS pages_removed AFTER DELETE ON pages BEGIN"
    "  INSERT INTO pages_text(pages_text, rowid, title, address)"
    "    VALUES ('delete', old.id, old.title, old.address);"
    "END;"
    "CREATE TRIGGER IF NOT EXISTS pages_retitled AFTER UPDATE OF title ON pages"
    "  WHEN old.title IS NOT new.title BEGIN"
    "  INSERT INTO pages_text(pages_text, rowid, title, address)"
    "    VALUES ('delete', old.id, old.title, old.address);"
    "  INSERT INTO pages_text(rowid, title, address) VALUES (new.id, new.title, new.address);"
    "END;";

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// A prepared statement that finalises itself.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) s = nullptr;
    }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s != nullptr; }
    void text(int i, const std::string& v) { sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT); }
    void integer(int i, int64_t v) { sqlite3_bind_int64(s, i, v); }
    void real(int i, double v) { sqlite3_bind_double(s, i, v); }
    int step() { return sqlite3_step(s); }
    std::string column_text(int i) {
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(s, i))) : std::string();
    }
};

bool is_damage(int code) {
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

}  // namespace

double history_rank_after_visit(double old, int64_t when_ms) {
    const double added = double(when_ms) / kHalfLifeMs;
    if (old <= kHistoryNoRank / 2) return added;
    // log2(2^old + 2^added), without leaving the range of a double.
    const double hi = std::max(old, added), lo = std::min(old, added);
    return hi + std::log2(1.0 + std::exp2(lo - hi));
}

HistoryStore::HistoryStore(std::string path) : path_(std::move(path)) {
    thread_ = std::thread([this] { run_writer(); });
}

HistoryStore::~HistoryStore() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(read_mutex_);
    sqlite3_close_v2(reader_);
    reader_ = nullptr;
}

// Opens the writer's connection, setting a damaged file aside; then the
// reader's. False when the file cannot be opened now (another process
// holds it locked): the caller tries again later.
bool HistoryStore::open_database() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kWriterBusyMs);
            // Reading the schema is where a file that is no database fails.
            rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK) {
            Statement check(db, "PRAGMA quick_check(1)");
            if (check && check.step() == SQLITE_ROW && check.column_text(0) != "ok") rc = SQLITE_CORRUPT;
        }
        const bool existed = [&] {
            FILE* f = std::fopen(path_.c_str(), "rb");
            if (!f) return false;
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fclose(f);
            return size > 0;
        }();
        if (is_damage(rc) && attempt == 0) {
            sqlite3_close_v2(db);
            const std::string aside = path_ + ".damaged-" + std::to_string(std::time(nullptr));
            std::rename(path_.c_str(), aside.c_str());
            std::rename((path_ + "-wal").c_str(), (aside + "-wal").c_str());
            std::remove((path_ + "-shm").c_str());
            opened_ = Opened::SetAside;
            continue;
        }
        if (rc != SQLITE_OK) {
            sqlite3_close_v2(db);
            // Busy or locked: another process's transaction; anything else
            // (a folder we may not write) is not worth a retry either way,
            // but costs nothing to try again later.
            return false;
        }
        writable_ = sqlite3_db_readonly(db, "main") == 0 && exec(db, "PRAGMA journal_mode=WAL") &&
                    exec(db, "PRAGMA synchronous=NORMAL") && exec(db, kSchema);
        const int setup = sqlite3_errcode(db) & 0xff;
        if (!writable_ && (setup == SQLITE_BUSY || setup == SQLITE_LOCKED)) {
            // Another instance is setting up the same new file this moment:
            // not a read-only file, only one to open again a little later.
            sqlite3_close_v2(db);
            return false;
        }
        if (!writable_) {
            // A read-only file: read what it holds, write nothing.
            sqlite3_close_v2(db);
            db = nullptr;
            opened_ = Opened::ReadOnly;
        } else {
            writer_ = db;
            if (opened_ != Opened::SetAside) opened_ = existed ? Opened::Existing : Opened::Fresh;
        }
        sqlite3* reader = nullptr;
        const int flags = writable_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY;
        if (sqlite3_open_v2(path_.c_str(), &reader, flags, nullptr) != SQLITE_OK) {
            sqlite3_close_v2(reader);
            reader = nullptr;
        }
        // The reader reads the schema here, on this thread, not at the
        // user's first keystroke.
        if (reader) sqlite3_exec(reader, "SELECT rank FROM pages ORDER BY rank DESC LIMIT 1", nullptr, nullptr, nullptr);
        {
            std::lock_guard<std::mutex> lock(read_mutex_);
            reader_ = reader;
        }
        ready_ = reader != nullptr;
        return true;
    }
    return false;
}

void HistoryStore::push(Write w) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.push_back(std::move(w));
    }
    wake_.notify_all();
}

void HistoryStore::add_visit(const std::string& address, const std::string& title, int64_t when_ms) {
    if (address.empty() || address.size() > kMaxAddress) return;
    push({Write::Visit, address, cut_utf8(title, kMaxTitle), when_ms, 0});
}

void HistoryStore::set_title(const std::string& address, const std::string& title) {
    if (address.empty() || address.size() > kMaxAddress) return;
    push({Write::Title, address, cut_utf8(title, kMaxTitle), 0, 0});
}

void HistoryStore::remove(const std::string& address) {
    push({Write::Remove, address, {}, 0, 0});
    flush();
}

void HistoryStore::remove_range(int64_t from_ms, int64_t to_ms) {
    push({Write::RemoveRange, {}, {}, from_ms, to_ms});
    flush();
}

void HistoryStore::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++flush_waiters_;
    wake_.notify_all();
    // A file kept locked by another process never empties the queue: the
    // caller does not wait for it longer than a person would.
    idle_.wait_for(lock, std::chrono::seconds(3), [this] { return waiting_.empty() && !busy_; });
    --flush_waiters_;
}

void HistoryStore::run_writer() {
    bool open = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (!open) {
            busy_ = true;
            lock.unlock();
            open = open_database();
            lock.lock();
            busy_ = false;
            if (!open) {
                idle_.notify_all();
                if (stopping_) break;
                wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
                continue;
            }
        }
        idle_.notify_all();
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty() && stopping_) break;
        // Let the batch gather, unless someone waits for it.
        wake_.wait_for(lock, kBatchWait, [this] { return stopping_ || flush_waiters_ > 0; });
        std::vector<Write> batch(std::make_move_iterator(waiting_.begin()), std::make_move_iterator(waiting_.end()));
        waiting_.clear();
        busy_ = true;
        lock.unlock();
        const bool done = !writable_ || write_batch(batch);
        lock.lock();
        busy_ = false;
        if (!done) {
            // Another instance held the file too long: the batch waits for the next turn.
            waiting_.insert(waiting_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
            idle_.notify_all();
            if (stopping_) break;
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
    }
    lock.unlock();
    sqlite3_close_v2(writer_);
    writer_ = nullptr;
    idle_.notify_all();
}

bool HistoryStore::write_batch(const std::vector<Write>& batch) {
    // Only another writer's turn is worth waiting for; a batch the file
    // refuses for any other reason (full disk, made read-only meanwhile)
    // is given up rather than kept growing.
    auto retry = [this] {
        const int code = sqlite3_errcode(writer_) & 0xff;
        return code == SQLITE_BUSY || code == SQLITE_LOCKED;
    };
    if (!exec(writer_, "BEGIN IMMEDIATE")) return !retry();
    Statement old_rank(writer_, "SELECT rank FROM pages WHERE address = ?1");
    Statement visit(writer_,
                    "INSERT INTO pages(address, title, visits, last_visit, rank) VALUES (?1, ?2, 1, ?3, ?4) "
                    "ON CONFLICT(address) DO UPDATE SET visits = visits + 1, "
                    "  last_visit = max(last_visit, excluded.last_visit), rank = excluded.rank, "
                    "  title = CASE WHEN excluded.title <> '' THEN excluded.title ELSE title END");
    Statement title(writer_, "UPDATE pages SET title = ?2 WHERE address = ?1 AND title <> ?2");
    Statement remove(writer_, "DELETE FROM pages WHERE address = ?1");
    Statement remove_range(writer_, "DELETE FROM pages WHERE last_visit >= ?1 AND last_visit < ?2");
    bool ok = old_rank && visit && title && remove && remove_range;
    for (const Write& w : batch) {
        if (!ok) break;
        int rc = SQLITE_DONE;
        if (w.kind == Write::Visit) {
            double rank = kHistoryNoRank;
            old_rank.text(1, w.address);
            if (old_rank.step() == SQLITE_ROW) rank = sqlite3_column_double(old_rank.s, 0);
            sqlite3_reset(old_rank.s);
            visit.text(1, w.address);
            visit.text(2, w.title);
            visit.integer(3, w.when_ms);
            visit.real(4, history_rank_after_visit(rank, w.when_ms));
            rc = visit.step();
            sqlite3_reset(visit.s);
        } else if (w.kind == Write::Title) {
            title.text(1, w.address);
            title.text(2, w.title);
            rc = title.step();
            sqlite3_reset(title.s);
        } else if (w.kind == Write::Remove) {
            remove.text(1, w.address);
            rc = remove.step();
            sqlite3_reset(remove.s);
        } else {
            remove_range.integer(1, w.when_ms);
            remove_range.integer(2, w.to_ms);
            rc = remove_range.step();
            sqlite3_reset(remove_range.s);
        }
        ok = rc == SQLITE_DONE;
    }
    if (ok && exec(writer_, "COMMIT")) return true;
    const bool again = retry();
    exec(writer_, "ROLLBACK");
    return !again;
}

std::vector<HistoryEntry> HistoryStore::query(const std::string& sql, const std::vector<std::string>& texts, int64_t limit) {
    std::vector<HistoryEntry> out;
    if (!ready()) return out;
    std::lock_guard<std::mutex> lock(read_mutex_);
    if (!reader_) return out;
    Statement st(reader_, sql.c_str());
    if (!st) return out;
    int i = 1;
    for (const auto& t : texts) st.text(i++, t);
    st.integer(i, limit);
    while (st.step() == SQLITE_ROW) {
        HistoryEntry e;
        e.address = st.column_text(0);
        e.title = st.column_text(1);
        e.last_visit_ms = sqlite3_column_int64(st.s, 2);
        e.visits = sqlite3_column_int(st.s, 3);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<HistoryEntry> HistoryStore::suggest(const std::string& text, int32_t limit) {
    if (text.empty() || limit <= 0) return {};
    // LIKE ignores only the case of ASCII letters: a text without any (a
    // Chinese one, digits) matches exactly where it stands in the page's
    // text, which instr finds faster than LIKE's matcher.
    const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    const std::string match = plain ? "instr(title, ?1) > 0 OR instr(address, ?1) > 0"
                                    : "title LIKE ?1 ESCAPE '\\' OR address LIKE ?1 ESCAPE '\\'";
    const std::string needle = plain ? text : like_pattern(text);
    // The pages in the rank index's own order (rank, then title and address),
    // so that a second look can start exactly where the first one ended.
    const auto among_ranked = [&](int64_t skip, int64_t count, int64_t want) {
        return query(
            "SELECT address, title, last_visit, visits FROM "
            " (SELECT address, title, last_visit, visits, rank FROM pages ORDER BY rank DESC, title, address LIMIT " +
                std::to_string(count) + " OFFSET " + std::to_string(skip) + ") "
            "WHERE " + match + " ORDER BY rank DESC LIMIT ?2",
            {needle}, want);
    };
    // Among the best-ranked pages first: a text that is common there needs
    // no more.
    auto found = among_ranked(0, kFirstLook, limit);
    if (int32_t(found.size()) >= limit) return found;
    // A rarer text: three characters or more are looked up in the trigram
    // index; shorter ones among the best-ranked pages further down.
    if (utf8_length(text) >= 3) {
        return query(
            "SELECT p.address, p.title, p.last_visit, p.visits FROM pages_text JOIN pages p ON p.id = pages_text.rowid "
            "WHERE pages_text MATCH ?1 ORDER BY p.rank DESC LIMIT ?2",
            {fts_phrase(text)}, limit);
    }
    // The first look's pages are not read again: every one of them ranks
    // above the pages that follow, so its matches stay in front.
    auto more = among_ranked(kFirstLook, kShortTextReach - kFirstLook, limit - int32_t(found.size()));
    found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return found;
}

std::vector<HistoryEntry> HistoryStore::suggest_by_scan(const std::string& text, int32_t limit) {
    return query(
        "SELECT address, title, last_visit, visits FROM pages NOT INDEXED "
        "WHERE instr(lower(title), lower(?1)) > 0 OR instr(lower(address), lower(?1)) > 0 "
        "ORDER BY rank DESC LIMIT ?2",
        {text}, limit);
}

std::vector<HistoryEntry> HistoryStore::list(const std::string& text, int32_t limit) {
    if (text.empty()) {
        return query("SELECT address, title, last_visit, visits FROM pages ORDER BY last_visit DESC LIMIT ?1", {},
                     limit);
    }
    return query(
        "SELECT address, title, last_visit, visits FROM pages "
        "WHERE title LIKE ?1 ESCAPE '\\' OR address LIKE ?1 ESCAPE '\\' ORDER BY last_visit DESC LIMIT ?2",
        {like_pattern(text)}, limit);
}

}  // namespace tavrel
