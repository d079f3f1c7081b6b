#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "page_rig.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

constexpr int32_t kNone = 0, kOffered = 1, kOn = 2;
constexpr int32_t kEsc = 27;
constexpr int32_t kCtrlAlt = 1 | 4;

int32_t mark(PageRig& r) { return r.get(r.box(), Prop::ReaderMark); }

// A whole load of a page in the tab, as the engine reports it, and the
// engine's check of it at the end.
void load(PageRig& r, int tab, const std::string& address, bool article, bool error_page = false) {
    r.from_tab(tab, EventKind::DownloadBegin);
    r.from_tab(tab, EventKind::NavigateComplete, error_page ? 1 : 0, 0, address);
    r.from_tab(tab, EventKind::DownloadComplete);
    if (!error_page) r.from_tab(tab, EventKind::ArticleChecked, article ? 1 : 0);
}

// The reader page's load: its commit, then the engine's word that it is the reader page.
void reader_page(PageRig& r, int tab, const std::string& address) {
    r.from_tab(tab, EventKind::DownloadBegin);
    r.from_tab(tab, EventKind::NavigateComplete, 0, 0, address);
    r.from_tab(tab, EventKind::ReaderViewChanged, 1);
    r.from_tab(tab, EventKind::DownloadComplete);
}

// The button is offered only for an article that has loaded to the end, on
// a page of the web: never while a load runs, for the browser's own pages
// or for an error page standing where a page failed.
TEST(ReaderView, TheButtonIsOfferedForALoadedArticleOfTheWebOnly) {
    struct Case {
        const char* name;
        const char* address;
        bool article, error_page;
        int32_t expected;
    };
    const Case cases[] = {
        {"an article", "http://a.test/story", true, false, kOffered},
        {"a form page", "http://a.test/login", false, false, kNone},
        {"the browser's own page", "tavrel://home/", true, false, kNone},
        {"an error page", "http://a.test/gone", true, true, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig r(1);
        load(r, 1, c.address, c.article, c.error_page);
        if (c.error_page) r.from_tab(1, EventKind::ArticleChecked, 1);  // a late word of the failed page
        EXPECT_EQ(mark(r), c.expected);
    }

    // The next load takes it away at its start; its own check decides again.
    PageRig r(1);
    load(r, 1, "http://a.test/story", true);
    r.from_tab(1, EventKind::DownloadBegin);
    EXPECT_EQ(mark(r), kNone);
    r.from_tab(1, EventKind::NavigateComplete, 0, 0, "http://a.test/next");
    r.from_tab(1, EventKind::DownloadComplete);
    EXPECT_EQ(mark(r), kNone);
    r.from_tab(1, EventKind::ArticleChecked, 1);
    EXPECT_EQ(mark(r), kOffered);
}

// Each tab keeps its own state; the box shows the one on show.
TEST(ReaderView, TheButtonFollowsTheTabOnShow) {
    PageRig r(3);
    load(r, 1, "http://a.test/form", false);
    load(r, 2, "http://b.test/story", true);
    load(r, 3, "http://c.test/story", true);
    reader_page(r, 3, "http://c.test/story");
    EXPECT_EQ(mark(r), kNone);  // none of it is the tab on show's
    select_tab(r.p, 2);
    EXPECT_EQ(mark(r), kOffered);
    select_tab(r.p, 3);
    EXPECT_EQ(mark(r), kOn);
    select_tab(r.p, 1);
    EXPECT_EQ(mark(r), kNone);
}

// In and out: the button and its key ask the tab on show's view for its
// reader page and back; Esc leaves it too, and stops a load only outside it.
TEST(ReaderView, TheButtonTheKeyAndEscGoInAndOut) {
    PageRig r(2);
    const auto asked = [&] { return std::exchange(r.web_calls(1), {}); };
    load(r, 1, "http://a.test/form", false);
    asked();
    r.ui.raise(r.box(), EventKind::ReaderClicked);
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'R', kCtrlAlt);
    EXPECT_TRUE(asked().empty());  // no article: nothing to show

    load(r, 1, "http://a.test/story", true);
    asked();
    r.ui.raise(r.box(), EventKind::ReaderClicked);
    EXPECT_EQ(asked(), (std::vector<std::string>{"show reader"}));
    EXPECT_TRUE(r.web_calls(2).empty());
    reader_page(r, 1, "http://a.test/story");
    EXPECT_EQ(mark(r), kOn);
    EXPECT_EQ(r.box_text(), "http://a.test/story");

    struct Way {
        const char* name;
        std::function<void()> go;
    };
    const Way ways[] = {
        {"the button", [&] { r.ui.raise(r.box(), EventKind::ReaderClicked); }},
        {"the key", [&] { r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'R', kCtrlAlt); }},
        {"Esc", [&] { r.ui.raise(r.p.main_window, EventKind::ShortcutKey, kEsc, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        asked();
        way.go();
        EXPECT_EQ(asked(), (std::vector<std::string>{"leave reader"}));
    }

    // Any other page committed in the tab leaves the reader view (Back, a
    // link): the button is the article's again once its check says so.
    load(r, 1, "http://a.test/story", true);
    EXPECT_EQ(mark(r), kOffered);
    asked();
    r.from_tab(1, EventKind::DownloadBegin);
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, kEsc, 0);
    EXPECT_EQ(asked(), (std::vector<std::string>{"stop"}));
}

}  // namespace
}  // namespace tavrel::testing
