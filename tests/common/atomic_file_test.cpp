/*
 * Exercises atomic file replacement against a real temporary folder, made afresh for each test and
 * deleted afterwards. The fixture keeps one path, `state`, which the tests write through
 * write_file_atomically or AtomicFile and then check for bytes, permission bits and leftover
 * files. Failures are provoked for real, by a size limit, a folder in the way and a missing
 * parent, and are judged by the return value together with errno. The last tests cover a write
 * that is never committed, a link at the path and the clearing of old temporaries.
 */
#include "platform/common/atomic_file.h"

#include "file_bytes.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace tavrel {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
    // lstat looks at the entry itself, so a link would not pass for its target. The mask drops the
    // file-type bits, and ~0u lies outside 07777, so a failed lookup equals no real mode.
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : ~0u;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change.
        std::string tmpl = (fs::temp_directory_path() / "tavrel-atomic-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl;
        file = root / "state";
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of the teardown.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Everything in the folder but the file and what the test put there.
    std::vector<std::string> strays(std::initializer_list<std::string> expected) {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root)) {
            std::string name = e.path().filename();
            if (name != "state" && std::find(expected.begin(), expected.end(), name) == expected.end())
                out.push_back(name);
        }
        return out;
    }

    fs::path root;
    fs::path file;
};

TEST_F(AtomicFileTest, ReplacesTheFileWithExactlyTheBytesAndTheModeGiven) {
    // A strict umask must not change the mode asked for.
    mode_t old_mask = ::umask(077);
    struct Case {
        unsigned mode;
        std::string bytes;
    };
    // The length 9 keeps the text from ending at its embedded NUL. The cases run over the same
    // file, so the empty one also shows that nothing of the earlier bytes stays. Under the mask
    // 077 a plain creation with 0644 would give 0600.
    const Case cases[] = {{0600, "first"}, {0644, std::string("with\0nul\n", 9)}, {0640, ""},
                          {0600, std::string(300000, 'x')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_TRUE(write_file_atomically(file, c.bytes, c.mode));
        EXPECT_EQ(slurp(file), c.bytes);
        EXPECT_EQ(mode_of(file), c.mode);
        EXPECT_TRUE(strays({}).empty());
    }
    ::umask(old_mask);
}

// Whatever goes wrong, the old file stays as it was, no temporary is left
// and the caller learns why.
TEST_F(AtomicFileTest, AFailureKeepsTheOldFileLeavesNoTemporaryAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<bool()> write;  // runs the failing write; true if it reported success
        int expected_errno;
    };
    const Case cases[] = {
        {"the file-size limit is reached half-way",
         [&] {
             // In a child process: the limit must not reach the other tests.
             pid_t pid = fork();
             if (pid == 0) {
                 // The signal's default action would kill the child; ignored, it lets the write
                 // past the limit fail with EFBIG.
                 signal(SIGXFSZ, SIG_IGN);
                 rlimit limit{4096, 4096};
                 setrlimit(RLIMIT_FSIZE, &limit);
                 // 64 << 10 is 65536 bytes, sixteen times the limit of 4096, so the write cannot
                 // complete.
                 bool ok = write_file_atomically(file, std::string(64 << 10, 'n'), 0600);
                 // _exit skips the exit handlers and buffered output copied from the parent. The
                 // exit status carries the result: 100 for a write that succeeded, otherwise its
                 // errno.
                 _exit(ok ? 100 : errno);
             }
             int status = 0;
             waitpid(pid, &status, 0);
             // Puts the child's error into this process's errno, where the loop below looks for
             // it. A child that died abnormally gives 0, which matches no expected error.
             errno = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
             return WIFEXITED(status) && WEXITSTATUS(status) == 100;
         },
         EFBIG},
        {"a folder stands at the path",
         [&] { return write_file_atomically(root / "folder", "new", 0600); }, EISDIR},
        {"the folder does not exist",
         [&] { return write_file_atomically(root / "none" / "state", "new", 0600); }, ENOENT},
    };
    fs::create_directories(root / "folder");
    spit(root / "folder" / "inside", "kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        spit(file, "old");
        // The old file gets 0644 while the failing writes ask for 0600, so a mode changed too
        // early would show.
        ASSERT_TRUE(write_file_atomically(file, "old", 0644));
        // Cleared so that a value left by an earlier call cannot pass for the expected error.
        errno = 0;
        EXPECT_FALSE(c.write());
        EXPECT_EQ(errno, c.expected_errno);
        EXPECT_EQ(slurp(file), "old");
        EXPECT_EQ(mode_of(file), 0644u);
        EXPECT_EQ(slurp(root / "folder" / "inside"), "kept");
        EXPECT_EQ(strays({"folder"}), std::vector<std::string>{});
    }
}

TEST_F(AtomicFileTest, UncommittedWriteLeavesTheOldFileAndNoTemporary) {
    spit(file, "old");
    {
        AtomicFile out(file, 0600);
        ASSERT_TRUE(out.ok());
        EXPECT_TRUE(out.write("half of the new"));
        // Until the commit, readers of the path still get the old bytes.
        EXPECT_EQ(slurp(file), "old");
    }
    EXPECT_EQ(slurp(file), "old");
    EXPECT_TRUE(strays({}).empty());

    AtomicFile out(file, 0600);
    EXPECT_TRUE(out.write("new, "));
    EXPECT_TRUE(out.write("in two parts"));
    EXPECT_TRUE(out.commit());
    EXPECT_TRUE(out.replaced());
    EXPECT_FALSE(out.commit()) << "a second commit";
    EXPECT_EQ(slurp(file), "new, in two parts");
}

// The path's own entry is replaced: a link there is not written through.
TEST_F(AtomicFileTest, ALinkAtThePathIsReplacedNotFollowed) {
    spit(root / "target", "target");
    fs::create_symlink(root / "target", file);
    ASSERT_TRUE(write_file_atomically(file, "new", 0600));
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(slurp(root / "target"), "target");
}

TEST_F(AtomicFileTest, StaleTemporariesOfTheFileAreRemovedAndNothingElse) {
    // Only a suffix made of digits marks a temporary here: "notes" and the empty suffix stay, and
    // so does a numbered one under another file's name.
    for (const char* name : {"state.tmp.4242", "state.tmp.1", "state.tmp.notes", "state.tmp.", "other.tmp.77",
                             "state.bad"})
        spit(root / name, "x");
    remove_stale_temporaries(file);
    EXPECT_FALSE(fs::exists(root / "state.tmp.4242"));
    EXPECT_FALSE(fs::exists(root / "state.tmp.1"));
    for (const char* kept : {"state.tmp.notes", "state.tmp.", "other.tmp.77", "state.bad"})
        EXPECT_TRUE(fs::exists(root / kept)) << kept;
}

}  // namespace
}  // namespace tavrel
