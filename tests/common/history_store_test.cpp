/*
 * Runs HistoryStore against real SQLite files, each test in a temporary directory of its own.
 * fill() writes visits through one store and closes it, and the test then opens another on the
 * same path, so what it finds has come from the disk. A store opens its file on its own thread:
 * wait_open() has to come before reads that must find something, and flush() before the file is
 * looked at or opened anew. addresses() reduces results to an ordered list, so one comparison
 * checks both the matches and their rank. Other tests prepare the file with spit() or a second
 * SQLite connection to bring about the remaining ways an opening can end.
 */
#include "platform/common/history_store.h"

#include "file_bytes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// In milliseconds: 86,400,000, the unit of the times given to add_visit.
constexpr int64_t kDay = 24LL * 3600 * 1000;
constexpr int64_t kNow = 1'800'000'000'000;  // a fixed "today"

// Keeps the order of the entries, so comparing two lists also compares the ranking.
std::vector<std::string> addresses(const std::vector<HistoryEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.address);
    return out;
}

// Waits until the store has opened its file (the first open runs on its thread).
bool wait_open(HistoryStore& s, std::chrono::seconds limit = std::chrono::seconds(10)) {
    // The steady clock is not moved by changes to the system time, so the limit holds. When it
    // runs out the answer is false, and a store that never opens fails the test instead of hanging
    // it.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (s.opened() == HistoryStore::Opened::Unavailable) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavrel-history-XXXXXX").string();
        // mkdtemp replaces the X's inside tmpl, so root can be set only afterwards. If this fails,
        // gtest skips the test's body.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        db = (root / "history.sqlite").string();
    }
    void TearDown() override {
        std::error_code ec;
        // With an error_code, a file that cannot be removed does not throw out of the clean-up.
        fs::remove_all(root, ec);
    }
    // A store on the file with the visits on disk.
    void fill(const std::vector<std::tuple<std::string, std::string, int64_t>>& visits) {
        // The store lives only until fill() returns, so the caller's store starts on a file that
        // this one has let go. A failed ASSERT here leaves fill() but not the test that called it.
        HistoryStore s(db);
        ASSERT_TRUE(wait_open(s));
        for (const auto& [address, title, when] : visits) s.add_visit(address, title, when);
        s.flush();
    }
    std::vector<fs::path> set_aside() {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(root))
            if (e.path().filename().string().find(".damaged-") != std::string::npos) out.push_back(e.path());
        return out;
    }

    fs::path root;
    std::string db;
};

TEST_F(HistoryStoreTest, VisitsAndTitlesLastAcrossOpenings) {
    fill({{"http://a.test/", "", kNow - 2 * kDay},
          {"http://a.test/", "", kNow - kDay},
          {"http://b.test/新闻", "中文 新闻 页", kNow}});
    {
        HistoryStore s(db);
        ASSERT_TRUE(wait_open(s));
        EXPECT_EQ(s.opened(), HistoryStore::Opened::Existing);
        s.set_title("http://a.test/", "Alpha Page");
        // A title alone makes no page: the list further down has two entries, and this address is
        // not among them.
        s.set_title("http://never.test/", "not visited: nothing kept");
        s.flush();
    }
    HistoryStore s(db);
    ASSERT_TRUE(wait_open(s));
    const auto all = s.list("", 10);
    // Newest visit first: b.test was visited at kNow, a.test a day earlier. This is an ASSERT
    // because the lines below index into the list.
    ASSERT_EQ(addresses(all), (std::vector<std::string>{"http://b.test/新闻", "http://a.test/"}));
    EXPECT_EQ(all[1].title, "Alpha Page");
    EXPECT_EQ(all[1].visits, 2);
    EXPECT_EQ(all[1].last_visit_ms, kNow - kDay);
    EXPECT_EQ(all[0].title, "中文 新闻 页");
}

TEST_F(HistoryStoreTest, MatchesTitleOrAddressAnywhereWhateverTheText) {
    fill({{"http://news.example.com/world", "World News 世界新闻", kNow},
          {"http://shop.example.org/cart?a=50%25_off", "Cart", kNow - 1},
          {"http://quote.test/", "He said \"hi\" 'there'); DROP TABLE pages;--", kNow - 2}});
    HistoryStore s(db);
    ASSERT_TRUE(wait_open(s));
    struct Case {
        const char* text;
        std::vector<std::string> found;
    };
    const std::vector<std::string> news{"http://news.example.com/world"};
    const Case cases[] = {
        {"w", news},
        {"wo", news},
        {"WORLD", news},           // letters without case
        {"orld Ne", news},         // inside the title, across a space
        {"世", news},               // one Chinese character
        {"界新", news},             // two, in the middle
        {"世界新闻", news},         // four: the trigram index
        {"example", {"http://news.example.com/world", "http://shop.example.org/cart?a=50%25_off"}},
        {"%", {"http://shop.example.org/cart?a=50%25_off"}},  // wildcards are plain characters
        {"_", {"http://shop.example.org/cart?a=50%25_off"}},
        {"\"hi\"", {"http://quote.test/"}},
        {"'); DROP", {"http://quote.test/"}},
        {"zzz", {}},
        {"世界旧闻", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // suggest() and suggest_by_scan() must agree on each text, so an index can change the
        // speed of an answer but not the answer. Where "example" finds two pages, the one visited
        // a millisecond later comes first.
        EXPECT_EQ(addresses(s.suggest(c.text, 8)), c.found);
        EXPECT_EQ(addresses(s.suggest_by_scan(c.text, 8)), c.found);
    }
    EXPECT_EQ(s.list("", 10).size(), 3u);  // the hostile title dropped no table
}

// One or two characters are looked for among the best-ranked pages in two
// steps; a page past the first step's pages is found by the second, behind
// the better-ranked matches, and no page comes twice.
TEST_F(HistoryStoreTest, AShortTextFarDownTheRanksIsFoundInOrder) {
    std::vector<std::tuple<std::string, std::string, int64_t>> visits;
    visits.push_back({"http://top.test/", "稀有 Qx top", kNow});
    // The fillers start one day back and go on in steps of a minute, so the oldest is about 2.7
    // days old. "low", at 20 days, therefore ranks behind all 2500 of them, and "top", visited at
    // kNow, ahead.
    for (int i = 0; i < 2500; ++i)
        visits.push_back({"http://filler.test/" + std::to_string(i), "filler", kNow - kDay - i * 60'000});
    visits.push_back({"http://low.test/", "稀有 qX low", kNow - 20 * kDay});
    fill(visits);
    HistoryStore s(db);
    ASSERT_TRUE(wait_open(s));
    const std::vector<std::string> both{"http://top.test/", "http://low.test/"};
    // Two Chinese characters, two letters in another case than either title has ("Qx" and "qX"),
    // and a single character. None is long enough for a trigram.
    for (const char* text : {"稀有", "qx", "稀"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(addresses(s.suggest(text, 8)), both);
        EXPECT_EQ(addresses(s.suggest_by_scan(text, 8)), both);
    }
    // With room for one result, the better-ranked page takes it.
    EXPECT_EQ(addresses(s.suggest("稀有", 1)), std::vector<std::string>{"http://top.test/"});
}

TEST_F(HistoryStoreTest, RanksByHowOftenAndHowRecently) {
    // Each case: two pages matching "page"; the first listed must rank first.
    struct Visit {
        int times;
        int64_t days_ago;
    };
    struct Case {
        const char* why;
        std::vector<Visit> first, second;
    };
    // A page's visits come as groups of {times, days ago}. {{10, 60}, {1, 0}} is ten visits sixty
    // days back and one today. The cases pull both ways: one visit today beats three from 21 days
    // ago but loses to four from 7 days ago, so neither the count nor the age alone can decide.
    const Case cases[] = {
        {"more visits on the same day", {{3, 0}}, {{1, 0}}},
        {"a visit today over one a month ago", {{1, 0}}, {{1, 30}}},
        {"one visit today over three three weeks ago", {{1, 0}}, {{3, 21}}},
        {"four visits a week ago over one today", {{4, 7}}, {{1, 0}}},
        {"a frequent page of two months ago visited again today over one seen once today", {{10, 60}, {1, 0}}, {{1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs an empty history, or pages of the case before would add to its visits.
        // Calling the two by hand swaps the directory for a new one, which gtest's own TearDown
        // removes at the end.
        TearDown();
        SetUp();
        std::vector<std::tuple<std::string, std::string, int64_t>> visits;
        // The second page is visited first, so the order of writing decides nothing.
        for (const auto& v : c.second)
            for (int i = 0; i < v.times; ++i) visits.emplace_back("http://second.test/", "page two", kNow - v.days_ago * kDay + i);
        // Adding i sets repeated visits a millisecond apart, so no two visits to a page carry the
        // same time.
        for (const auto& v : c.first)
            for (int i = 0; i < v.times; ++i) visits.emplace_back("http://first.test/", "page one", kNow - v.days_ago * kDay + i);
        fill(visits);
        HistoryStore s(db);
        ASSERT_TRUE(wait_open(s));
        const std::vector<std::string> want{"http://first.test/", "http://second.test/"};
        // Four characters are enough for the trigram index and two are not, so both ways of
        // searching have to give the same ranking.
        EXPECT_EQ(addresses(s.suggest("page", 8)), want);
        EXPECT_EQ(addresses(s.suggest("pa", 8)), want);
    }
}

TEST_F(HistoryStoreTest, RemovesAnEntryAndATimeRange) {
    fill({{"http://old.test/", "old", kNow - 3 * kDay},
          {"http://yesterday.test/", "y", kNow - kDay},
          {"http://today.test/", "t", kNow}});
    HistoryStore s(db);
    ASSERT_TRUE(wait_open(s));
    s.remove("http://today.test/");
    EXPECT_EQ(addresses(s.list("", 10)), (std::vector<std::string>{"http://yesterday.test/", "http://old.test/"}));
    EXPECT_TRUE(s.suggest("today", 8).empty());
    // The range is one millisecond wide and starts at the visit's own time, so the start of a
    // range belongs to it. The page from two days earlier stays.
    s.remove_range(kNow - kDay, kNow - kDay + 1);
    EXPECT_EQ(addresses(s.list("", 10)), (std::vector<std::string>{"http://old.test/"}));
    // The widest range the type can hold clears everything, so the limits themselves must be
    // accepted as times.
    s.remove_range(INT64_MIN, INT64_MAX);
    EXPECT_TRUE(s.list("", 10).empty());
    EXPECT_TRUE(s.suggest("old", 8).empty());  // the text index follows
}

TEST_F(HistoryStoreTest, AGarbageFileIsSetAsideAndANewOneStarted) {
    // 3000 times the letter Z, which does not start with the header of an SQLite file.
    const std::string garbage(3000, '\x5a');
    spit(db, garbage);
    HistoryStore s(db);
    ASSERT_TRUE(wait_open(s));
    EXPECT_EQ(s.opened(), HistoryStore::Opened::SetAside);
    const auto aside = set_aside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(slurp(aside[0]), garbage);  // kept as it was, for whoever wants it
    // The store that set the file aside must go on working with the new one, without being opened
    // again.
    s.add_visit("http://after.test/", "after", kNow);
    s.flush();
    EXPECT_EQ(addresses(s.suggest("after", 8)), std::vector<std::string>{"http://after.test/"});
}

TEST_F(HistoryStoreTest, AFileThatCannotBeWrittenIsReadAndLeftAlone) {
    fill({{"http://kept.test/", "kept", kNow}});
    // A file format newer than this library writes: SQLite opens it read-only
    // (also for root, whom file modes do not stop).
    std::string bytes = slurp(db);
    ASSERT_GT(bytes.size(), 20u);
    // Offset 18 of the SQLite header is the version needed for writing, and SQLite knows 1 and 2.
    // The version needed for reading, in the next byte, stays as it was, so the file can still be
    // read.
    bytes[18] = 3;
    spit(db, bytes);
    {
        HistoryStore s(db);
        ASSERT_TRUE(wait_open(s));
        EXPECT_EQ(s.opened(), HistoryStore::Opened::ReadOnly);
        EXPECT_EQ(addresses(s.suggest("kept", 8)), std::vector<std::string>{"http://kept.test/"});
        // Neither the new visit nor the removal may take effect or fail loudly: the list below
        // still holds just the page that was there before.
        s.add_visit("http://new.test/", "new", kNow);
        s.remove("http://kept.test/");
        s.flush();
        EXPECT_EQ(addresses(s.list("", 8)), std::vector<std::string>{"http://kept.test/"});
    }
    EXPECT_TRUE(set_aside().empty());
    // Compared only after the store has closed, so a write made while closing would show up too.
    EXPECT_EQ(slurp(db), bytes);
}

TEST_F(HistoryStoreTest, AFileLockedByAnotherWriterIsWaitedForNotReplaced) {
    fill({{"http://before.test/", "before", kNow - kDay}});
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // The UPDATE matches no row and changes nothing. In exclusive locking mode SQLite keeps its
    // locks when a transaction ends, which is why other has to be closed below and not just
    // committed.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                                  "UPDATE pages SET visits = visits WHERE 0;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    {
        HistoryStore s(db);
        // Added while the file cannot be opened. The store must hold on to the visit and write it
        // once the lock is gone, as the list at the end shows.
        s.add_visit("http://during.test/", "during", kNow);
        // Nothing to read while the other holds the file; nothing hangs.
        EXPECT_TRUE(s.suggest("before", 8).empty());
        // Leaves the store's thread time to run into the lock. It has to stay Unavailable and keep
        // trying, since a locked file is no sign of a damaged one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(s.opened(), HistoryStore::Opened::Unavailable);
        EXPECT_TRUE(set_aside().empty());
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(wait_open(s));
        s.flush();
        EXPECT_EQ(addresses(s.list("", 8)), (std::vector<std::string>{"http://during.test/", "http://before.test/"}));
    }
}

TEST_F(HistoryStoreTest, TwoInstancesShareTheFile) {
    // Two stores in one process, both open on the same path, as two running programs would have
    // it. Their visits are queued in turn so that the writes can overlap.
    HistoryStore one(db), two(db);
    ASSERT_TRUE(wait_open(one));
    ASSERT_TRUE(wait_open(two));
    for (int i = 0; i < 50; ++i) {
        one.add_visit("http://one.test/" + std::to_string(i), "one", kNow + i);
        two.add_visit("http://two.test/" + std::to_string(i), "two", kNow + i);
        two.add_visit("http://shared.test/", "shared", kNow + i);
    }
    one.flush();
    two.flush();
    // 50 pages from one, 50 from two and the shared page: 101. The limit of 500 leaves room for
    // duplicates to show.
    EXPECT_EQ(one.list("", 500).size(), 101u);
    const auto shared = two.suggest("shared", 8);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].visits, 50);
}

}  // namespace
}  // namespace tavrel
