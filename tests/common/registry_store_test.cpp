/*
 * Checks RegistryStore, a file of key and value lines, from the text format up to several
 * processes writing at once. The format tests call serialise() and parse() directly, while the
 * others work on a file in a temporary directory. Some of those spoil the file, its permissions or
 * the space for it and then check three things: what can still be read, whether a write is
 * refused, and what lies beside the file (".bad" for an unreadable original, ".tmp." for
 * unfinished writes, ".lock" for the lock). Checks that need other rights or limits run in a
 * forked child, which reports back only through its exit status.
 */
#include "platform/common/registry_store.h"

#include "file_bytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

// A key made of backslashes, ending in one, so each test that uses it also goes through the
// escaping: unescaped, the last backslash would run into the "=" behind it.
const std::string kKey = "HKCU\\kst\\wz\\";

// The needle may stand anywhere in the name. The directory has to exist, as the iterator throws
// otherwise.
std::vector<std::string> leftovers(const fs::path& dir, const std::string& needle) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename();
        if (name.find(needle) != std::string::npos) found.push_back(name);
    }
    return found;
}

// Runs body in a child process; when the tests run as root the child drops
// to an unprivileged user first, so file modes mean what they say.
void run_unprivileged(const std::function<void()>& body) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. Status 3
        // tells a failed change of user from a failed check, which gives 1.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        body();
        // A failed EXPECT is recorded only in the child's memory, so it has to travel as the exit
        // status. _exit ends the child on the spot. A normal return would carry on with the test
        // in a second process and delete the directory the parent still uses.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // False when a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check in the child process failed";
}

class RegistryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tavrel-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        // Reachable by the unprivileged child of run_unprivileged.
        fs::permissions(root, fs::perms(0755));
        // "settings" does not exist yet. The store has to create it on the first write, and tests
        // that put a file there themselves make the directory first.
        file = root / "settings" / "registry";
    }
    void TearDown() override {
        std::error_code ec;
        // Tests take rights away from files and directories, and a directory without them can be
        // neither listed nor emptied. The iterator reports a directory before it goes into it, so
        // the rights are back by the time its contents are read.
        for (auto it = fs::recursive_directory_iterator(root, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }

    fs::path root;
    fs::path file;
};

// ---------------------------------------------------------------------------
// The file format

TEST(RegistryFormat, RoundTripsAnyBytes) {
    // All 256 values, among them the zero byte, both line-end characters, "=" and the backslash,
    // which the format has to escape or carry unchanged.
    std::string every_byte;
    for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
    // "literal escapes" holds text that already looks like the format's own escapes and must not
    // be decoded. The entry with zero bytes gives its lengths, 7 and 2, because a plain literal
    // would end at the first zero.
    const std::map<std::string, std::string> values = {
        {kKey, "1"},
        {"", "empty key"},
        {"empty value", ""},
        {"a=b", "c=d=="},
        {"trailing\\", "\\"},
        {"lines", "one\ntwo\r\nthree\n"},
        {"literal escapes", "\\n \\x41 \\="},
        {std::string("nul\0key", 7), std::string("\0\0", 2)},
        {"中文键", "标签栏位置 下"},
        {"every byte", every_byte},
        {"  spaced  ", "  "},
    };
    const std::string text = RegistryStore::serialise(values);
    EXPECT_EQ(RegistryStore::parse(text), values);
    // One line per entry: nothing inside an entry can break a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(values.size()) + 1);
}

TEST(RegistryFormat, SkipsBadLinesAndKeepsTheRest) {
    // Serialising no values gives the header alone, so the test does not have to spell it out.
    const std::string header = RegistryStore::serialise({});
    struct Case {
        const char* line;
        bool loads;
    } cases[] = {
        {"no equals sign", false},
        {"k=v=w", false},        // a bare second "=" was not written by us
        {"k=bad \\q escape", false},
        {"k=dangling\\", false},
        {"k=short hex \\x4", false},
        {"k=bad hex \\x4G", false},
        {"k=fine \\x41", true},
        {"=", true},
        {"k=crlf\r", true},      // an editor's CRLF line end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test stands between two good ones, so a bad line must cost only itself.
        // The total is then 2, or 3 if the line loads. "=" loads as an empty key with an empty
        // value.
        auto values = RegistryStore::parse(header + "before=1\n" + c.line + "\nafter=2\n");
        EXPECT_EQ(values["before"], "1");
        EXPECT_EQ(values["after"], "2");
        EXPECT_EQ(values.size(), c.loads ? 3u : 2u);
    }
    EXPECT_EQ(RegistryStore::parse(header + "k=v")["k"], "v") << "last line without a newline";
    // When a key comes twice, the later line wins.
    EXPECT_EQ(RegistryStore::parse(header + "k=1\nk=2\n")["k"], "2");
}

TEST(RegistryFormat, ForeignOrBinaryTextYieldsNothing) {
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xff));
    // The header has to be the very first line and match exactly. Entries without one, another
    // version number, and a sound file pushed down by one empty line all yield nothing.
    for (const std::string& text :
         {std::string("k=v\n"), std::string("TAVREL-SETTINGS 2\nk=v\n"), binary,
          std::string("\n") + RegistryStore::serialise({{"k", "v"}}), std::string()}) {
        EXPECT_TRUE(RegistryStore::parse(text).empty());
    }
}

// ---------------------------------------------------------------------------
// Reading and writing the file

TEST_F(RegistryStoreTest, WritesCreateAPrivateFileAndReadBackFromAnyInstance) {
    RegistryStore a(file.string());
    EXPECT_EQ(a.read(kKey), std::nullopt) << "no file yet";

    // One call makes the missing directory and the file, both closed to other users: 0700 and
    // 0600.
    ASSERT_TRUE(a.write(kKey, "0"));
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms(0700));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));

    // A second instance sees the first one's value and keeps it when writing.
    RegistryStore b(file.string());
    EXPECT_EQ(b.read(kKey), "0");
    // A write puts out the whole file, so b must first take in what a has stored. The value holds
    // the separator, a line break and a final backslash, all of which need escaping.
    ASSERT_TRUE(b.write("other", "a=b\nc\\"));
    EXPECT_EQ(a.read(kKey), "0");
    EXPECT_EQ(a.read("other"), "a=b\nc\\");
    EXPECT_EQ(a.read("missing"), std::nullopt);

    ASSERT_TRUE(a.write(kKey, "1"));
    // b has read this key before and must now see the new value, so a store cannot answer from an
    // earlier read.
    EXPECT_EQ(b.read(kKey), "1");
    EXPECT_FALSE(fs::exists(file.string() + ".bad")) << "a sound file is not set aside";
    EXPECT_TRUE(leftovers(file.parent_path(), ".tmp.").empty());
}

TEST_F(RegistryStoreTest, GarbageFileReadsAsMissingAndIsSetAsideOnWrite) {
    fs::create_directories(file.parent_path());
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) & 0xff));
    garbage += "\n" + kKey + "=0\n";  // looks like an entry, but the file is not ours
    spit(file, garbage);

    RegistryStore store(file.string());
    // The last line would parse as an entry, but without the header nothing in the file counts.
    EXPECT_EQ(store.read(kKey), std::nullopt);
    // The write starts from no values at all. The bytes it replaces are kept under ".bad", so
    // nothing is lost for good.
    ASSERT_TRUE(store.write("k", "v"));
    EXPECT_EQ(store.read("k"), "v");
    EXPECT_EQ(store.read(kKey), std::nullopt);
    EXPECT_EQ(slurp(file.string() + ".bad"), garbage);
}

TEST_F(RegistryStoreTest, WriteKeepsEveryReadableValueOfADamagedFile) {
    fs::create_directories(file.parent_path());
    const std::string damaged =
        RegistryStore::serialise({{"a", "1"}}) + "broken \\q line\n" + "b=2\n";
    spit(file, damaged);

    RegistryStore store(file.string());
    EXPECT_EQ(store.read("a"), "1");
    EXPECT_EQ(store.read("b"), "2");
    ASSERT_TRUE(store.write("c", "3"));
    // The file is written anew from the values that could be read: a and b survive, c joins them
    // and the broken line is gone.
    EXPECT_EQ(slurp(file), RegistryStore::serialise({{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(slurp(file.string() + ".bad"), damaged) << "the unreadable line is kept aside";
}

TEST_F(RegistryStoreTest, OversizedFileKeepsItsLeadingValues) {
    fs::create_directories(file.parent_path());
    std::string huge = RegistryStore::serialise({{"early", "kept"}});
    // 3 << 20 is 3 MiB of padding. The size cap falls inside the "pad" line, so "early" lies
    // before the cut and "late" behind it.
    huge += "pad=" + std::string(3 << 20, 'x') + "\nlate=lost\n";
    spit(file, huge);

    RegistryStore store(file.string());
    EXPECT_EQ(store.read("early"), "kept");
    EXPECT_EQ(store.read("late"), std::nullopt);
    EXPECT_EQ(store.read("pad"), std::nullopt) << "a line cut by the size cap is not half-read";
    ASSERT_TRUE(store.write("k", "v"));
    EXPECT_EQ(store.read("early"), "kept");
    EXPECT_EQ(store.read("k"), "v");
    // The rewritten file has lost "late" and "pad", so the copy set aside must be the full
    // original and not just the part that was read.
    EXPECT_EQ(fs::file_size(file.string() + ".bad"), huge.size());
}

TEST_F(RegistryStoreTest, RefusesAValueTheNextReadCouldNotHold) {
    RegistryStore store(file.string());
    ASSERT_TRUE(store.write(kKey, "0"));
    // 2 << 20 is 2 MiB. If it were accepted, the next read would cut the line at the size cap and
    // lose the value, so the write has to fail while the old file is still in place.
    EXPECT_FALSE(store.write("big", std::string(2 << 20, 'x')));
    EXPECT_EQ(store.read(kKey), "0");
    EXPECT_EQ(store.read("big"), std::nullopt);
    EXPECT_TRUE(leftovers(file.parent_path(), ".tmp.").empty());
}

TEST_F(RegistryStoreTest, DirectoryInPlaceOfTheFileIsUnreadableAndNotReplaced) {
    // Creates a directory under the file's own name, with another inside it, so it is not empty.
    fs::create_directories(file / "inside");
    RegistryStore store(file.string());
    EXPECT_EQ(store.read(kKey), std::nullopt);
    EXPECT_FALSE(store.write(kKey, "0"));
    EXPECT_TRUE(fs::is_directory(file / "inside"));
    EXPECT_TRUE(leftovers(file.parent_path(), ".tmp.").empty());
}

TEST_F(RegistryStoreTest, UnreadableFileIsNeitherReadNorOverwritten) {
    RegistryStore store(file.string());
    ASSERT_TRUE(store.write(kKey, "0"));
    // The directory and the lock file are opened to everyone, so the mode of the file itself is
    // the only thing in the child's way.
    fs::permissions(file.parent_path(), fs::perms(0777));
    fs::permissions(file.string() + ".lock", fs::perms(0666));
    fs::permissions(file, fs::perms::none);
    const std::string before = slurp(file);

    run_unprivileged([&] {
        RegistryStore other(file.string());
        EXPECT_EQ(other.read(kKey), std::nullopt);
        // The values it may hold are unknown, so it must not be replaced.
        EXPECT_FALSE(other.write("k", "v"));
    });
    EXPECT_EQ(slurp(file), before);
    EXPECT_TRUE(leftovers(file.parent_path(), ".tmp.").empty());
}

TEST_F(RegistryStoreTest, ReadOnlyDirectoryFailsTheWriteAndKeepsTheOldValue) {
    RegistryStore store(file.string());
    ASSERT_TRUE(store.write(kKey, "0"));
    // 0555 lets the child enter the directory but create nothing in it, so no new file can take
    // the old one's place. The file stays readable and the lock usable, which leaves the directory
    // as the sole cause of the failure.
    fs::permissions(file.parent_path(), fs::perms(0555));
    fs::permissions(file, fs::perms(0644));
    fs::permissions(file.string() + ".lock", fs::perms(0666));

    run_unprivileged([&] {
        RegistryStore other(file.string());
        EXPECT_EQ(other.read(kKey), "0");
        EXPECT_FALSE(other.write(kKey, "1"));
        EXPECT_EQ(other.read(kKey), "0");
    });
    run_unprivileged([&] {
        // A parent directory that cannot be created.
        EXPECT_FALSE(RegistryStore((file.parent_path() / "sub" / "registry").string()).write("k", "v"));
    });
    EXPECT_EQ(store.read(kKey), "0");
}

// A write that fails half-way (no room on the disk, a file-size limit)
// leaves the old file, and no temporary one.
TEST_F(RegistryStoreTest, FailedWriteLeavesTheOldFile) {
    {
        SCOPED_TRACE("file-size limit");
        RegistryStore store(file.string());
        ASSERT_TRUE(store.write(kKey, "0"));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Going over the file-size limit raises SIGXFSZ, which would end the process. Ignored,
            // it lets the write call return an error that the store can handle.
            signal(SIGXFSZ, SIG_IGN);
            // 4096 bytes against a value of 64 KiB, so the write breaks off part of the way. The
            // limit is set in the child because it would otherwise hold for the rest of the test
            // run.
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            bool wrote = store.write("big", std::string(64 << 10, 'x'));
            // Success is turned round here: the child exits with 0 when the write was refused.
            _exit(wrote ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "write reported success";
        EXPECT_EQ(store.read(kKey), "0");
        EXPECT_EQ(store.read("big"), std::nullopt);
        EXPECT_TRUE(leftovers(file.parent_path(), ".tmp.").empty());
    }

    // A real full disk needs a small file system of our own.
    fs::path mnt = root / "small";
    fs::create_directories(mnt);
    if (mount("tavrel-test", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here; the full-disk case is not run";
    // Unmounts when the test's body ends, also after a failed ASSERT, and so before TearDown
    // deletes the tree. MNT_DETACH works even if something still has a file open there.
    struct Unmount {
        fs::path at;
        ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};

    fs::path on_small = mnt / "registry";
    RegistryStore store(on_small.string());
    ASSERT_TRUE(store.write(kKey, "0"));
    {
        int fd = open((mnt / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        std::string block(4096, 'f');
        // Writes blocks until one fails. The file system holds 64 KiB, sixteen such blocks at
        // most, so this ends soon and leaves no room for a second copy of the registry.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
    }
    // The value takes 8193 bytes, far more than could be left over. The old file must stay until
    // the new one is complete, or this failure would cost the value "0".
    EXPECT_FALSE(store.write(kKey, "1" + std::string(8192, '1')));
    EXPECT_EQ(store.read(kKey), "0");
    EXPECT_TRUE(leftovers(mnt, ".tmp.").empty());

    fs::remove(mnt / "filler");
    // Once there is room again the same store must work, so the failed write may not leave behind
    // a held lock or any other state that blocks the next.
    EXPECT_TRUE(store.write(kKey, "1"));
    EXPECT_EQ(store.read(kKey), "1");
}

TEST_F(RegistryStoreTest, LeftoverTemporaryFromACrashIsIgnoredAndCleared) {
    fs::create_directories(file.parent_path());
    RegistryStore store(file.string());
    ASSERT_TRUE(store.write(kKey, "0"));
    const std::string stale = file.string() + ".tmp.99999";
    // The first 12 bytes of a valid file, as if the writing had stopped there.
    spit(stale, RegistryStore::serialise({{kKey, "half"}}).substr(0, 12));
    spit(file.string() + ".tmp.notes", "not ours");

    EXPECT_EQ(store.read(kKey), "0");
    ASSERT_TRUE(store.write("k", "v"));
    EXPECT_EQ(store.read(kKey), "0");
    // The write clears the temporary whose name ends in digits. ".tmp.notes" only resembles one
    // and has to stay.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(file.string() + ".tmp.notes"));
}

TEST_F(RegistryStoreTest, ConcurrentWritersInTwoProcessesKeepBothKeys) {
    constexpr int kRounds = 200;
    RegistryStore store(file.string());
    // Written before the children start, so the file exists for the first snapshot and has a value
    // that both writers must carry along.
    ASSERT_TRUE(store.write("seed", "x"));

    auto spawn_writer = [&](const std::string& key) {
        pid_t pid = fork();
        if (pid == 0) {
            RegistryStore own(file.string());
            bool ok = true;
            // The write stands before "&& ok", so it runs in each round even after one has failed.
            for (int i = 0; i < kRounds; ++i) ok = own.write(key, std::to_string(i)) && ok;
            _exit(ok ? 0 : 1);
        }
        return pid;
    };
    // Both processes read the file, change one key and write it all back. Without a lock around
    // the three steps, one would write back its older copy and drop the other's key.
    pid_t first = spawn_writer("first");
    pid_t second = spawn_writer("second");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    // Meanwhile every snapshot of the file must be a whole, well-formed one.
    int snapshots = 0;
    int status_first = 0, status_second = 0;
    bool first_done = false, second_done = false;
    while (!first_done || !second_done) {
        // slurp() takes no lock. It can see a complete file each time only if the store swaps the
        // new file in as a whole and never writes into the old one.
        std::string text = slurp(file);
        auto values = RegistryStore::parse(text);
        // parse() drops bad lines, so text that was cut or mixed up would come back from
        // serialise() shorter or different.
        ASSERT_EQ(RegistryStore::serialise(values), text) << "torn or malformed file seen";
        ASSERT_EQ(values["seed"], "x");
        ++snapshots;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop goes on taking
        // snapshots. A child that has been collected must not be waited for again, hence the
        // flags.
        if (!first_done) first_done = waitpid(first, &status_first, WNOHANG) == first;
        if (!second_done) second_done = waitpid(second, &status_second, WNOHANG) == second;
    }
    EXPECT_GT(snapshots, 1);
    EXPECT_TRUE(WIFEXITED(status_first) && WEXITSTATUS(status_first) == 0);
    EXPECT_TRUE(WIFEXITED(status_second) && WEXITSTATUS(status_second) == 0);
    // The rounds count from 0, so the last value of each writer is "199". Finding both shows that
    // neither writer undid the other's final write.
    EXPECT_EQ(store.read("first"), std::to_string(kRounds - 1));
    EXPECT_EQ(store.read("second"), std::to_string(kRounds - 1));
    EXPECT_TRUE(leftovers(file.parent_path(), ".tmp.").empty());
}

}  // namespace
}  // namespace tavrel
