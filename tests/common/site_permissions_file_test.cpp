// The site permissions file: what is kept comes back exactly, damage is
// refused whole, and a file this version cannot read is never written over.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/site_permissions_format.h"

namespace tavrel {
namespace {

// Covers all three decisions, two different refusal counts under Ask, and origins and names
// holding a colon, space, percent sign, line break or non-ASCII letters, which the one-line
// records must carry unchanged.
std::vector<SitePermission> sample() {
    return {
        {"http://127.0.0.1:8000", "geolocation", SiteDecision::Allow, 0},
        {"https://例子.test", "camera", SiteDecision::Ask, 2},
        {"https://a.test:8443", "external:ssh", SiteDecision::Deny, 3},
        {"http://odd host%\n", "name with space", SiteDecision::Ask, 1},
    };
}

TEST(SitePermissionsFormat, KeepsEveryFieldThroughTheFile) {
    const std::string text = site_permissions_to_text(sample());
    std::vector<SitePermission> back;
    ASSERT_EQ(site_permissions_from_text(text, back), SitePermissionsRead::Ok);
    EXPECT_EQ(back, sample());
    // Header, four entries and the end line make six. The line break inside the fourth origin
    // would make it seven if it were written raw.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
    std::vector<SitePermission> none;
    // Empty text is a valid file with no entries, unlike in the session format. The file test
    // below relies on this, since a damaged file is read back as empty text.
    EXPECT_EQ(site_permissions_from_text("", none), SitePermissionsRead::Ok);
}

TEST(SitePermissionsFormat, RefusesAnythingButAWholeFile) {
    const std::string good = site_permissions_to_text(sample());
    const std::string head = "tavrel-permissions 1\n";
    // The first two rows cut a good file: one loses the whole end line, the other just its final
    // line break. The rows built on head are complete apart from one fault each, such as one entry
    // under an end line that says 2.
    const struct {
        const char* name;
        std::string text;
        SitePermissionsRead want;
    } cases[] = {
        {"cut before the end line", good.substr(0, good.rfind("end")), SitePermissionsRead::Damaged},
        {"cut inside the last line", good.substr(0, good.size() - 1), SitePermissionsRead::Damaged},
        {"count does not match", head + "site =o =p allow 0\nend 2\n", SitePermissionsRead::Damaged},
        {"unknown decision", head + "site =o =p maybe 0\nend 1\n", SitePermissionsRead::Damaged},
        {"refusals not a number", head + "site =o =p ask -1\nend 1\n", SitePermissionsRead::Damaged},
        {"the same site and permission twice", head + "site =o =p ask 0\nsite =o =p allow 0\nend 2\n",
         SitePermissionsRead::Damaged},
        {"empty origin", head + "site = =p ask 0\nend 1\n", SitePermissionsRead::Damaged},
        {"not this kind of file", "tavrel-favourites 1\nend 0\n", SitePermissionsRead::Damaged},
        {"a later version", "tavrel-permissions 2\nwhatever it holds\n", SitePermissionsRead::Newer},
    };
    for (const auto& c : cases) {
        // Starts with an entry in the list so that the emptiness check proves that a refused read
        // clears what the caller passed in, for Damaged and Newer alike.
        std::vector<SitePermission> out{{"x", "y", SiteDecision::Allow, 0}};
        EXPECT_EQ(site_permissions_from_text(c.text, out), c.want) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

// Reads the bytes straight from disk, bypassing KeptFile, so the test sees what is really there. A
// file that cannot be opened gives an empty string.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SitePermissionsFile, ANewerFileIsLeftAloneAndADamagedOneSetAside) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tavrel-permissions-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/permissions";
    const std::string kept = site_permissions_to_text(sample());

    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before KeptFile reads it.
    std::ofstream(path) << "tavrel-permissions 9\nfrom a later version\n";
    KeptFile newer = site_permissions_file(path);
    EXPECT_FALSE(newer.read().ok);
    // The write must fail after the refused read, and the next check shows that the bytes on disk
    // are still those of the later version.
    EXPECT_FALSE(newer.write(kept));
    EXPECT_EQ(read_all(path), "tavrel-permissions 9\nfrom a later version\n");

    std::ofstream(path, std::ios::trunc) << "tavrel-permissions 1\nsite =cut";
    KeptFile damaged = site_permissions_file(path);
    // Damage counts as a successful read of empty text, with set_aside giving the bare file name
    // without its folder. That is why the write that follows is allowed.
    const KeptFile::Loaded loaded = damaged.read();
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.text, "");
    EXPECT_EQ(loaded.set_aside, "permissions.damaged");
    EXPECT_TRUE(damaged.write(kept));
    // A fresh KeptFile does the reading, so the text has to come from disk and not from the object
    // that wrote it.
    EXPECT_EQ(site_permissions_file(path).read().text, kept);
    EXPECT_EQ(read_all(dir + "/permissions.damaged"), "tavrel-permissions 1\nsite =cut");
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace tavrel
