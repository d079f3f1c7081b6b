// Favourites: Ctrl+D and the star's menu, the favourites window, the file
// they live in (read again before every change, never written when it could
// not be read) and bookmark files in and out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shortcuts.h"
#include "page/favourites.h"
#include "page_rig.h"
#include "platform/common/bookmark_file.h"

namespace tavrel::testing {
namespace {

namespace fw = favourites_form;

// Two tabs with tab 1 on show, and helpers that act as the user does: a key, a click on the star,
// a pick from the menu. Results are read back from the text in ui.favourites_file, so a test sees
// what was stored and not merely what a window displays.
struct FavRig : PageRig {
    FavRig() : PageRig(2) {}

    // Changes the view's location without raising an event, so nothing is redrawn yet. A test that
    // looks at the star raises NavigateComplete or switches tabs afterwards.
    void on_page(const std::string& address, const std::string& title, int tab = 1) {
        ui.set_location(view(tab), address, title);
    }
    void ctrl_d() { ui.raise(p.main_window, EventKind::ShortcutKey, 'D', kModCtrl); }
    void star() { ui.raise(main(main_form::图形按钮_收藏), EventKind::Clicked); }
    // The id is one taken from the menu built last; ids of favourites are 0 and up.
    void pick(int32_t id) { ui.raise(p.main_window, EventKind::MenuChosen, id); }
    // The stored favourites, as the file holds them now.
    std::vector<Favourite> stored() {
        std::vector<Favourite> out;
        // Fails the test when the text does not parse, so the cases with an unreadable file
        // compare the raw text instead.
        EXPECT_EQ(favourites_from_text(ui.favourites_file.text, out), FavouritesRead::Ok);
        return out;
    }
    // Replaces the text directly and adds nothing to favourites_writes, which lets it stand for
    // another window's change and keeps the write counts to the code under test.
    void store(const std::vector<Favourite>& entries) { ui.favourites_file.text = favourites_to_text(entries); }
    std::string strip() { return text(status(status_form::标签_状态文本), Prop::Caption); }

    // The menu's items as "text#id", submenus indented.
    static void flatten(const std::vector<Platform::MenuItem>& items, int depth, std::vector<std::string>& out) {
        for (const auto& i : items) {
            // An item without text is a separator and becomes "--". Folders and commands have
            // negative ids and get no number, so a favourite two folders down reads "    二#1".
            out.push_back(std::string(size_t(depth) * 2, ' ') + (i.text.empty() ? "--" : i.text) +
                          (i.id >= 0 ? "#" + std::to_string(i.id) : ""));
            flatten(i.items, depth + 1, out);
        }
    }
    std::vector<std::string> menu() {
        std::vector<std::string> out;
        flatten(ui.menu, 0, out);
        return out;
    }
    // Searches depth first and returns the first item with this text. -1 means not found, both for
    // a submenu, where the search then goes on, and for the whole menu.
    int32_t id_of(const std::string& text) {
        // A std::function because the lambda calls itself for submenus, which it could not do
        // through an auto variable still being initialised.
        std::function<int32_t(const std::vector<Platform::MenuItem>&)> find = [&](const auto& items) -> int32_t {
            for (const auto& i : items) {
                if (i.text == text) return i.id;
                if (int32_t id = find(i.items); id != -1) return id;
            }
            return -1;
        };
        return find(ui.menu);
    }
    // Uses the window's id as it is at the call, so the favourites window must be open by then;
    // before it is first opened the id is 0.
    ControlRef fwin(uint32_t c) { return {p.favourites_window.window, c}; }
};

std::vector<std::string> titles(const std::vector<Favourite>& entries) {
    std::vector<std::string> out;
    for (const auto& f : entries) out.push_back(f.title);
    return out;
}

TEST(Favourites, CtrlDKeepsThePageOnShowOnceAndOffersRenameForAPageKeptAlready) {
    FavRig r;
    // The title ends in a control character, which must be gone from the stored title and from the
    // strip's message.
    r.on_page("http://127.0.0.1:8000/a", "页面 A\x07");
    r.ctrl_d();
    ASSERT_EQ(r.stored().size(), 1u);
    EXPECT_EQ(r.stored()[0].title, "页面 A");
    EXPECT_EQ(r.stored()[0].address, "http://127.0.0.1:8000/a");
    EXPECT_TRUE(r.stored()[0].folder.empty());
    EXPECT_GT(r.stored()[0].added, 0);
    EXPECT_EQ(r.strip(), "已收藏：页面 A");
    EXPECT_EQ(r.p.favourites_window.window, 0u);

    // Again: not a second entry; the favourites window opens on it, its name ready.
    const size_t writes = r.ui.favourites_writes.size();
    r.ctrl_d();
    // The number of writes is compared because writing the same list again would leave the text
    // equal and go unnoticed.
    EXPECT_EQ(r.ui.favourites_writes.size(), writes);
    ASSERT_TRUE(r.ui.exists(r.p.favourites_window));
    EXPECT_EQ(r.text(r.fwin(fw::编辑框_名称), Prop::Text), "页面 A");
    EXPECT_EQ(r.ui.focused, r.fwin(fw::编辑框_名称));
    // The arrow marks the chosen row; here it shows that the window opened with the existing entry
    // selected.
    EXPECT_EQ(r.text(r.fwin(fw::row_button(0)), Prop::Caption), "▶ 页面 A");

    // A page with no address of its own is not kept.
    r.on_page("about:blank", "");
    r.ctrl_d();
    EXPECT_EQ(r.stored().size(), 1u);
    EXPECT_EQ(r.strip(), "这个网页不能收藏");
}

// The star shows whether the page on show is kept: after Ctrl+D, after a
// load, after a tab switch, and once the entry is deleted.
TEST(Favourites, TheStarShowsWhetherThePageOnShowIsKept) {
    FavRig r;
    auto star = [&] { return r.text(r.main(main_form::图形按钮_收藏), Prop::Picture); };
    const std::string a = "http://127.0.0.1:8000/a", b = "http://127.0.0.1:8000/b";
    r.on_page(a, "A");
    r.from_tab(1, EventKind::NavigateComplete, 0, 0, a);
    EXPECT_EQ(star(), kStarPicture);
    r.ctrl_d();
    EXPECT_EQ(star(), kKeptStarPicture);

    r.on_page(b, "B");
    r.from_tab(1, EventKind::NavigateComplete, 0, 0, b);
    EXPECT_EQ(star(), kStarPicture);
    r.on_page(a, "A", 2);
    // Tab 2 got its location without a load event, so only the switch can have redrawn the star.
    // Strip index 1 is tab 2.
    r.ui.set_int(r.main(main_form::高级选择夹_网页), Prop::SelectedTab, 1);  // the second tab shows the kept page
    EXPECT_EQ(star(), kKeptStarPicture);

    // Deleted in the favourites window: the star lets go at once.
    r.ctrl_d();
    ASSERT_TRUE(r.ui.exists(r.p.favourites_window));
    r.ui.raise(r.fwin(fw::按钮_删除), EventKind::Clicked);
    EXPECT_TRUE(r.stored().empty());
    EXPECT_EQ(star(), kStarPicture);
}

TEST(Favourites, TheStarsMenuShowsFoldersAsSubmenusAndOpensWhatIsPicked) {
    FavRig r;
    r.star();
    EXPECT_EQ(r.ui.menu_below, r.main(main_form::图形按钮_收藏));
    EXPECT_EQ(r.menu(), (std::vector<std::string>{"收藏本页", "--", "（还没有收藏）", "--", "整理收藏夹…", "导入收藏夹…",
                                                  "导出收藏夹…"}));
    // Another running window added these meanwhile: the menu reads the file again.
    // A page's title is shown as page text: its bidi override goes.
    r.store({{{}, "一", "http://one.test/", 1},
             {{"工作", "项目"}, "二", "http://two.test/", 2},
             {{"工作"}, "三\xE2\x80\xAE", "http://three.test/", 3}});
    r.star();
    EXPECT_EQ(r.menu(), (std::vector<std::string>{"收藏本页", "--", "一#0", "工作", "  项目", "    二#1",
                                                  "  三#2", "--", "整理收藏夹…",
                                                  "导入收藏夹…", "导出收藏夹…"}));
    r.web_calls(1).clear();
    r.pick(1);
    EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate http://two.test/"});
    EXPECT_EQ(r.box_text(), "http://two.test/");

    // The commands at the top and the bottom.
    r.on_page("http://four.test/", "四");
    r.pick(r.id_of("收藏本页"));
    // The third title still has its override character: it is left out of the menu's text only,
    // and adding an entry must not alter the stored titles of the others.
    EXPECT_EQ(titles(r.stored()), (std::vector<std::string>{"一", "二", "三\xE2\x80\xAE", "四"}));
    r.pick(r.id_of("导入收藏夹…"));
    r.pick(r.id_of("导出收藏夹…"));
    ASSERT_EQ(r.ui.file_calls.size(), 2u);
    EXPECT_EQ(r.ui.file_calls[0], "open 1 导入收藏夹…");
    EXPECT_EQ(r.ui.file_calls[1], "save 2 导出收藏夹… 收藏夹.html");
    // The exported bytes, read as a bookmark file, must give back the stored list with its
    // folders, order and times.
    EXPECT_EQ(read_bookmark_file(r.ui.saved_bytes), r.stored());
    r.pick(r.id_of("整理收藏夹…"));
    EXPECT_TRUE(r.ui.exists(r.p.favourites_window));
}

TEST(Favourites, TheWindowRenamesFilesIntoFoldersAndDeletes) {
    FavRig r;
    r.store({{{}, "一", "http://one.test/", 1}, {{}, "二", "http://two.test/", 2}});
    open_favourites_window(r.p);
    EXPECT_FALSE(r.visible(r.fwin(fw::标签_无收藏)));
    // With no row chosen there is nothing to save, so the button stays disabled until the click on
    // row 1 below.
    EXPECT_EQ(r.get(r.fwin(fw::按钮_保存), Prop::Enabled), 0);
    r.ui.raise(r.fwin(fw::row_button(1)), EventKind::Clicked);
    EXPECT_EQ(r.text(r.fwin(fw::标签_地址), Prop::Caption), "http://two.test/");
    EXPECT_EQ(r.get(r.fwin(fw::按钮_保存), Prop::Enabled), 1);

    r.ui.set_text(r.fwin(fw::编辑框_名称), Prop::Text, "  新名字\n ");
    // The path is split at the slashes, each part is trimmed and empty parts are dropped, so " 工作
    // // 项目/ " becomes the two folders 工作 and 项目.
    r.ui.set_text(r.fwin(fw::编辑框_文件夹), Prop::Text, " 工作 // 项目/ ");
    r.ui.raise(r.fwin(fw::按钮_保存), EventKind::Clicked);
    ASSERT_EQ(r.stored().size(), 2u);
    EXPECT_EQ(r.stored()[1].title, "新名字");
    EXPECT_EQ(r.stored()[1].folder, (std::vector<std::string>{"工作", "项目"}));
    EXPECT_EQ(r.text(r.fwin(fw::row_button(1)), Prop::Caption), "▶ ［工作 / 项目］ 新名字");

    // An empty name keeps the old one; an empty folder puts it back at the top.
    r.ui.set_text(r.fwin(fw::编辑框_名称), Prop::Text, "");
    r.ui.set_text(r.fwin(fw::编辑框_文件夹), Prop::Text, "");
    r.ui.raise(r.fwin(fw::按钮_保存), EventKind::Clicked);
    EXPECT_EQ(r.stored()[1].title, "新名字");
    EXPECT_TRUE(r.stored()[1].folder.empty());

    r.web_calls(1).clear();
    r.ui.raise(r.fwin(fw::按钮_打开), EventKind::Clicked);
    EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate http://two.test/"});

    r.ui.raise(r.fwin(fw::按钮_删除), EventKind::Clicked);
    EXPECT_EQ(titles(r.stored()), std::vector<std::string>{"一"});
    EXPECT_FALSE(r.visible(r.fwin(fw::row_button(1))));
    // Deleting also ends the selection; the remaining entry is not chosen in its place.
    EXPECT_EQ(r.get(r.fwin(fw::按钮_删除), Prop::Enabled), 0);

    // Removed by another window meanwhile: nothing to save, the user is told.
    r.ui.raise(r.fwin(fw::row_button(0)), EventKind::Clicked);
    r.store({});
    const size_t writes = r.ui.favourites_writes.size();
    r.ui.raise(r.fwin(fw::按钮_保存), EventKind::Clicked);
    EXPECT_EQ(r.ui.favourites_writes.size(), writes);
    EXPECT_EQ(r.strip(), "这个收藏已不在收藏夹中");
    EXPECT_TRUE(r.visible(r.fwin(fw::标签_无收藏)));
}

// Pages hold ten rows. Entry f22 has index 22, so it lies on the third page, 21-25, in row 2. One
// page back, row 0 is f10 and has no arrow, since the chosen entry is on another page.
TEST(Favourites, TheWindowPagesThroughAndKeepsTheChosenEntryOnShow) {
    FavRig r;
    std::vector<Favourite> many;
    for (int i = 0; i < 25; ++i) many.push_back({{}, "f" + std::to_string(i), "http://f" + std::to_string(i) + ".test/", 0});
    r.store(many);
    r.on_page("http://f22.test/", "f22");
    r.ctrl_d();  // kept already: the window opens on its page
    EXPECT_EQ(r.text(r.fwin(fw::标签_页码), Prop::Caption), "21-25/25");
    EXPECT_EQ(r.text(r.fwin(fw::row_button(2)), Prop::Caption), "▶ f22");
    EXPECT_EQ(r.get(r.fwin(fw::按钮_下一页), Prop::Enabled), 0);
    r.ui.raise(r.fwin(fw::按钮_上一页), EventKind::Clicked);
    EXPECT_EQ(r.text(r.fwin(fw::标签_页码), Prop::Caption), "11-20/25");
    EXPECT_EQ(r.text(r.fwin(fw::row_button(0)), Prop::Caption), "f10");
}

TEST(Favourites, AFileThatCouldNotBeReadIsNeverWritten) {
    const struct {
        const char* name;
        // In order: whether the store could read the file, its text, and the name under which a
        // damaged file was set aside.
        Platform::FavouritesFile file;
    } cases[] = {
        {"the store could not read it", {false, "", ""}},
        {"the text is not whole", {true, "tavrel-favourites 1\nfav 0 = =t =http://a/\n", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FavRig r;
        r.ui.favourites_file = c.file;
        r.on_page("http://a.test/", "a");
        r.ctrl_d();
        EXPECT_TRUE(r.ui.favourites_writes.empty());
        // Compared as raw text: whatever is in a file that cannot be understood has to stay there
        // byte for byte.
        EXPECT_EQ(r.ui.favourites_file.text, c.file.text);
        EXPECT_EQ(r.strip(), "收藏夹无法保存：这次的更改在关闭浏览器后不会保留");
    }
}

TEST(Favourites, ADamagedFileSetAsideIsToldAndTheListStartsAfresh) {
    FavRig r;
    // The file counts as read, though empty, because the damaged one now has another name. That
    // makes writing allowed again, unlike in the test above, and the Ctrl+D below is stored.
    r.ui.favourites_file = {true, "", "favourites.damaged"};
    r.star();
    EXPECT_EQ(r.strip(), "收藏夹文件已损坏，已另存为“favourites.damaged”，收藏夹从空白开始");
    r.on_page("http://a.test/", "a");
    r.ctrl_d();
    EXPECT_EQ(titles(r.stored()), std::vector<std::string>{"a"});
}

TEST(Favourites, ImportAddsWhatIsNewAndSaysWhatHappened) {
    FavRig r;
    r.store({{{}, "mine", "http://one.test/", 1}});
    // Of these three only the second is added. The first has an address that is kept already, so
    // the user's own title and time stay, and the javascript address does not enter the list.
    const std::string html = write_bookmark_file({{{}, "theirs", "http://one.test/", 5},
                                                  {{"工具"}, "二", "http://two.test/", 6},
                                                  {{}, "js", "javascript:alert(1)", 0}});
    r.ui.raise(r.p.main_window, EventKind::UserFileOpened, kImportFavourites, 1, 0, html);
    EXPECT_EQ(r.stored(), (std::vector<Favourite>{{{}, "mine", "http://one.test/", 1},
                                                  {{"工具"}, "二", "http://two.test/", 6}}));
    EXPECT_EQ(r.strip(), "已导入 1 个收藏");

    // These run one after another on the list the first import left. Importing the same bytes
    // again therefore adds 0, and after each outcome there are still two entries.
    const struct {
        int32_t read;
        std::string bytes;
        std::string said;
    } outcomes[] = {
        {0, "", "无法读取这个文件，没有导入收藏"},
        {1, "not a bookmark file", "这个文件里没有可以导入的收藏"},
        {1, html, "已导入 0 个收藏"},
    };
    for (const auto& o : outcomes) {
        SCOPED_TRACE(o.said);
        r.ui.raise(r.p.main_window, EventKind::UserFileOpened, kImportFavourites, o.read, 0, o.bytes);
        EXPECT_EQ(r.strip(), o.said);
        EXPECT_EQ(r.stored().size(), 2u);
    }
    // The first number after the purpose is 1 when the file was written and 0 when it was not; the
    // text is the file's name for the message.
    r.ui.raise(r.p.main_window, EventKind::UserFileSaved, kExportFavourites, 1, 0, "书签.html");
    EXPECT_EQ(r.strip(), "收藏夹已导出到“书签.html”");
    r.ui.raise(r.p.main_window, EventKind::UserFileSaved, kExportFavourites, 0, 0, "书签.html");
    EXPECT_EQ(r.strip(), "无法写入这个文件，收藏夹没有导出");
}

TEST(Favourites, SuggestionsGetEveryTitleAndAddress) {
    FavRig r;
    r.store({{{}, "一", "http://one.test/", 1}, {{"a", "b"}, "二", "http://two.test/", 2}});
    // The pairs keep the order of the file, and an entry inside folders is listed like one at the
    // top, without its path.
    EXPECT_EQ(favourite_titles_and_addresses(r.p),
              (std::vector<std::pair<std::string, std::string>>{{"一", "http://one.test/"}, {"二", "http://two.test/"}}));
}

}  // namespace
}  // namespace tavrel::testing
