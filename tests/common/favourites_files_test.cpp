// The favourites file and the bookmark files favourites travel in: what is
// kept comes back exactly, damage is refused whole, and a bookmark file from
// elsewhere is read as data, whatever it holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/common/bookmark_file.h"
#include "platform/common/favourites_format.h"
#include "platform/common/favourites_store.h"

namespace tavrel {
namespace {

// The entries hold what a format could trip over: markup and quotes, a slash inside a folder's
// name, a tab, a literal "%41" that must not be decoded into "A", an entry outside every folder
// and a date of 0.
std::vector<Favourite> sample() {
    return {
        {{}, "首页 & <b>\"粗\"</b> 'x'", "http://127.0.0.1:8000/?a=1&b=2", 1700000000},
        {{"工作", "项目 A/B"}, "标题\twith spaces  and %41", "https://example.test/路径?q=中文", 0},
        {{"工作"}, "Plain", "ftp://files.test/x", 42},
        {{"链接"}, "file", "file:///home/u/a%20b.html", 7},
    };
}

TEST(FavouritesFormat, KeepsEveryFieldThroughTheFile) {
    const std::string text = favourites_to_text(sample());
    std::vector<Favourite> back;
    ASSERT_EQ(favourites_from_text(text, back), FavouritesRead::Ok);
    EXPECT_EQ(back, sample());
    // No text field can break a line.
    EXPECT_EQ(text.find('\t'), std::string::npos);
    std::vector<Favourite> none;
    // An empty text is a list without entries, not damage, although it has neither the first line
    // nor the end line.
    EXPECT_EQ(favourites_from_text("", none), FavouritesRead::Ok);
    EXPECT_TRUE(none.empty());
}

TEST(FavouritesFormat, RefusesAnythingButAWholeFile) {
    const std::string good = favourites_to_text(sample());
    // The loop runs from 0 to kMaxFolderDepth inclusive, so the path "d/d/.../d" has one folder
    // more than the limit. The rest of the text is well formed, which leaves the depth as the only
    // ground for refusing it.
    const std::string deep = "tavrel-favourites 1\nfav 0 =" + [] {
        std::string f;
        for (int i = 0; i <= kMaxFolderDepth; ++i) f += (i ? "/" : "") + std::string("d");
        return f;
    }() + " =t =http://a/\nend 1\n";
    // The end line carries the number of entries, so a file cut at a line's edge is still noticed.
    // Even the loss of the final byte alone counts as damage. A higher version number gives Newer,
    // whatever follows it, so that such a file is not taken for a broken one.
    const struct {
        const char* name;
        std::string text;
        FavouritesRead want;
    } cases[] = {
        {"cut before the end line", good.substr(0, good.rfind("end")), FavouritesRead::Damaged},
        {"cut inside the last line", good.substr(0, good.size() - 1), FavouritesRead::Damaged},
        {"count does not match", "tavrel-favourites 1\nfav 0 = =t =http://a/\nend 2\n", FavouritesRead::Damaged},
        {"line after the end", good + "fav 0 = =t =http://b/\n", FavouritesRead::Damaged},
        {"bad escape", "tavrel-favourites 1\nfav 0 = =t%G1 =http://a/\nend 1\n", FavouritesRead::Damaged},
        {"escape cut off", "tavrel-favourites 1\nfav 0 = =t% =http://a/\nend 1\n", FavouritesRead::Damaged},
        {"empty folder name", "tavrel-favourites 1\nfav 0 =a//b =t =http://a/\nend 1\n", FavouritesRead::Damaged},
        {"no address", "tavrel-favourites 1\nfav 0 = =t =\nend 1\n", FavouritesRead::Damaged},
        {"unknown line", "tavrel-favourites 1\nstar 0 = =t =http://a/\nend 1\n", FavouritesRead::Damaged},
        {"folders too deep", deep, FavouritesRead::Damaged},
        {"not ours", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n", FavouritesRead::Damaged},
        {"a later version", "tavrel-favourites 2\nwhatever comes\n", FavouritesRead::Newer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts with one blank entry. Finding it empty afterwards shows that a refusal
        // clears what the caller passed in and leaves no entries read before the fault.
        std::vector<Favourite> out{{}};
        EXPECT_EQ(favourites_from_text(c.text, out), c.want);
        EXPECT_TRUE(out.empty());
    }
}

TEST(BookmarkFile, ExportThenImportKeepsTitlesAddressesFoldersAndDates) {
    const std::string html = write_bookmark_file(sample());
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the file begins with the doctype.
    EXPECT_EQ(html.rfind("<!DOCTYPE NETSCAPE-Bookmark-file-1>", 0), 0u);
    // The markup holds no text of an entry unescaped.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // The address of the first entry holds "?a=1&b=2". Its ampersand must be written as a
    // reference, or a reader could take "&b" for the start of one.
    EXPECT_EQ(html.find("&b=2"), std::string::npos);
    std::vector<Favourite> want = sample();
    want[1].title = "标题 with spaces and %41";  // a tab is layout in a title
    EXPECT_EQ(read_bookmark_file(html), want);
}

TEST(BookmarkFile, ReadsFilesWrittenByOthers) {
    // Other writers differ in the case of tags, in the quotes around values and in leaving them
    // out. The link inside the comment must not become an entry, the folder's description must not
    // end up in a title, and "Empty" adds nothing, as folders exist only as part of an entry.
    const std::string html =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- a comment with <A HREF=\"http://no/\">no</A> -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n"
        "<H1>Bookmarks</H1>\n<DL><p>\n"
        "  <DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n"
        "  <DD>the folder's description\n"
        "  <DL><p>\n"
        "    <dt><a href='http://single.test/' add_date=12 ICON=\"data:image/png;base64,AAAA\">Single &amp; quoted</a>\n"
        "    <DT><A HREF=\"https://x.test/&#x4E2D;\">&#20013;&#x6587; &lt;ok&gt; &bogus; &#0;</A>\n"
        "    <DT><H3>Empty</H3>\n"
        "  </DL><p>\n"
        "  <DT><A HREF=\"  http://trimmed.test/  \"></A>\n"
        "</DL><p>\n";
    // "&#x4E2D;" and "&#20013;" are the same character in hexadecimal and decimal. An unknown name
    // such as "&bogus;" stays as text, while "&#0;" becomes U+FFFD, the three bytes EF BF BD. The
    // last link has no title, so its trimmed address serves as one.
    const std::vector<Favourite> want = {
        {{"Bar"}, "Single & quoted", "http://single.test/", 12},
        {{"Bar"}, "中文 <ok> &bogus; \xEF\xBF\xBD", "https://x.test/中", 0},
        {{}, "http://trimmed.test/", "http://trimmed.test/", 0},
    };
    EXPECT_EQ(read_bookmark_file(html), want);
}

TEST(BookmarkFile, HostileInputIsReadAsDataOrLeftOut) {
    const std::string long_title(5000, 'x');
    std::string deep;
    // Opens 200 folders inside each other and closes none. The entry at the bottom must be kept,
    // but with only the first kMaxFolderDepth folders on its path.
    for (int i = 0; i < 200; ++i) deep += "<DT><H3>d</H3><DL>";
    deep += "<DT><A HREF=\"http://deep.test/\">deep</A>";
    std::string ampersands(20000, '&');
    // In the case on controls, 0x01 and 0x1B together become one space, and the stray byte C3
    // becomes U+FFFD without swallowing the "(" behind it. The "b" stands in a literal of its own
    // because "\xAEb" would be read as one longer hex escape. In the GBK case a Chinese character
    // counts as two: 1021 + 2 = 1023 fits, and the next would make 1025. The noise is built with
    // its length, 11, since it starts with a zero byte that would otherwise end it.
    const struct {
        const char* name;
        std::string html;
        std::vector<Favourite> want;
    } cases[] = {
        {"script and data addresses are left out",
         "<DT><A HREF=\"javascript:alert(1)\">js</A><DT><A HREF=\"JaVaScRiPt:x\">js</A>"
         "<DT><A HREF=\"data:text/html,x\">d</A><DT><A HREF=\"vbscript:x\">v</A><DT><A HREF=\"relative/path\">r</A>",
         {}},
        {"an address with a line break or space inside is left out",
         "<DT><A HREF=\"http://a.test/&#10;x\">a</A><DT><A HREF=\"http://a.test/ b\">b</A>", {}},
        {"controls and broken UTF-8 in a title",
         std::string("<DT><A HREF=\"http://a.test/\">a\x01\x1b[31m\xC3(\xE2\x80\xAE") + "b</A>",
         {{{}, "a [31m\xEF\xBF\xBD(\xE2\x80\xAE" "b", "http://a.test/", 0}}},
        {"a title is cut on a character's edge, counted as GBK",
         "<DT><A HREF=\"http://a.test/\">" + std::string(1021, 'x') + "中文</A>",
         {{{}, std::string(1021, 'x') + "中", "http://a.test/", 0}}},
        {"a long title", "<DT><A HREF=\"http://a.test/\">" + long_title + "</A>",
         {{{}, std::string(kMaxImportedText, 'x'), "http://a.test/", 0}}},
        {"an address over the limit", "<DT><A HREF=\"http://a.test/" + std::string(kMaxImportedAddress, 'a') + "\">a</A>",
         {}},
        {"folders nest no deeper than the limit", deep,
         {{std::vector<std::string>(size_t(kMaxFolderDepth), "d"), "deep", "http://deep.test/", 0}}},
        {"more lists closed than opened",
         "</DL></DL></DL><DT><H3>f</H3><DL><DT><A HREF=\"http://a.test/\">a</A></DL></DL><DT><A HREF=\"http://b.test/\">b</A>",
         {{{"f"}, "a", "http://a.test/", 0}, {{}, "b", "http://b.test/", 0}}},
        {"a link never closed ends at the next entry",
         "<DT><A HREF=\"http://a.test/\">a<DT><A HREF=\"http://b.test/\">b",
         {{{}, "a", "http://a.test/", 0}, {{}, "b", "http://b.test/", 0}}},
        {"an unterminated tag or quote ends the file",
         "<DT><A HREF=\"http://a.test/\">a</A><DT><A HREF=\"http://b.test/>b</A>", {{{}, "a", "http://a.test/", 0}}},
        {"references out of range", "<DT><A HREF=\"http://a.test/\">&#x110000;&#99999999999;&#xD800;</A>",
         {{{}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "http://a.test/", 0}}},
        {"a date that is not a number", "<DT><A HREF=\"http://a.test/\" ADD_DATE=\"-5e9\">a</A>",
         {{{}, "a", "http://a.test/", 0}}},
        {"many ampersands without a reference", "<DT><A HREF=\"http://a.test/\">" + ampersands + "</A>",
         {{{}, std::string(kMaxImportedText, '&'), "http://a.test/", 0}}},
        {"nothing but noise", std::string("\0\xff<<<>>>\"'=", 11), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_bookmark_file(c.html), c.want);
    }
}

// --- the stored file --------------------------------------------------------------

struct StoreDir {
    // A directory for one test, removed with the object. Each test declares it before its stores,
    // so it outlives them.
    std::string dir;
    StoreDir() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/tavrel-fav-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~StoreDir() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string path(const std::string& name = "favourites") const { return dir + "/" + name; }
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before a store looks at it.
    void put(const std::string& name, const std::string& bytes) const { std::ofstream(path(name)) << bytes; }
    // A missing file and an empty one both give "". Where the difference matters, has() tells them
    // apart.
    std::string get(const std::string& name) const {
        std::ifstream in(path(name));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool has(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }
};

TEST(FavouritesStore, WritesAndReadsBackAndStartsEmpty) {
    StoreDir d;
    FavouritesStore store(d.path());
    auto first = store.read();
    // No file yet is a normal start: ok with an empty text, which favourites_from_text takes as an
    // empty list.
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.text, "");
    const std::string text = favourites_to_text(sample());
    ASSERT_TRUE(store.write(text));
    // Read through a second store, so the text has to come from the file and not from anything the
    // first one remembers.
    EXPECT_EQ(FavouritesStore(d.path()).read().text, text);
    struct stat st{};
    ASSERT_EQ(stat(d.path().c_str(), &st), 0);
    // The mask drops the file type from st_mode. Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(FavouritesStore, ADamagedFileIsSetAsideUnderAFreeNameAndNeverWrittenOver) {
    StoreDir d;
    d.put("favourites.damaged", "an older damaged file");
    // The entry itself is sound. What makes the file damaged is the missing "end 1" line.
    d.put("favourites", "tavrel-favourites 1\nfav 0 = =t =http://a/\n");  // cut short
    FavouritesStore store(d.path());
    auto loaded = store.read();
    EXPECT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.text, "");
    // "favourites.damaged" is taken by the older file, so the name gets a number:
    // "favourites.damaged.1". Both copies must survive.
    EXPECT_EQ(loaded.set_aside, "favourites.damaged.1");
    EXPECT_EQ(d.get("favourites.damaged"), "an older damaged file");
    EXPECT_EQ(d.get("favourites.damaged.1"), "tavrel-favourites 1\nfav 0 = =t =http://a/\n");
    // With the damaged file out of the way the store may write again, and the new file must not
    // touch the copy just set aside.
    EXPECT_TRUE(store.write(favourites_to_text({})));
    EXPECT_EQ(d.get("favourites.damaged.1"), "tavrel-favourites 1\nfav 0 = =t =http://a/\n");
}

TEST(FavouritesStore, AFileItCannotReadOrDoesNotKnowIsLeftAloneAndNotWritten) {
    const struct {
        const char* name;
        // A directory cannot be read as a file even by root, whom file modes would not stop.
        bool directory;  // the path is a folder: reading it fails
        std::string bytes;
    } cases[] = {
        {"unreadable", true, ""},
        {"a later version", false, "tavrel-favourites 9\nnew things\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoreDir d;
        if (c.directory) {
            mkdir(d.path().c_str(), 0700);
        } else {
            d.put("favourites", c.bytes);
        }
        FavouritesStore store(d.path());
        EXPECT_FALSE(store.read().ok);
        // After a refused read nobody knows what the file holds, so writing would destroy
        // favourites the program never saw. The file is not set aside either: it may be sound and
        // only out of reach for this program.
        EXPECT_FALSE(store.write(favourites_to_text(sample())));
        EXPECT_FALSE(d.has("favourites.damaged"));
        if (!c.directory) {
            EXPECT_EQ(d.get("favourites"), c.bytes);
        }
    }
}

}  // namespace
}  // namespace tavrel
