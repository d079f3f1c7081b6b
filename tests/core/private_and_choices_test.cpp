/*
 * Raises events on a headless platform and reads its records to check two things: what a private
 * run leaves behind, and how the chosen search engine and home page take effect. A private run has
 * its mode and arguments set before start-up, because the first tab's first navigation already
 * depends on them. The choices are made through the settings dialog, which has to be opened before
 * its controls are used. Outcomes are then read from the registry map, the list of private calls
 * and the calls each tab's web view received. The last test builds the new tab page straight from
 * a history list and searches its HTML.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/browsing_choices.h"
#include "base/text.h"
#include "page/own_pages.h"
#include "page/site_permissions.h"
#include "page_rig.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {
namespace {

namespace m = main_form;
namespace s = settings_form;

constexpr int32_t kCtrl = 1, kShift = 2;

struct PrivateRig : Rig {
    // Mode and arguments must be in place before the boot: with an address in args, the first tab
    // opens that address instead of the private start page.
    explicit PrivateRig(std::vector<std::string> args = {}) {
        ui.private_mode = true;
        ui.args = std::move(args);
        boot_and_activate();
    }
    ControlRef view(int tab) { return p.tabs().at(tab).browser; }
    // Returns the live list, so a test can clear it and then look only at what a later step adds.
    std::vector<std::string>& web_calls(int tab) { return ui.control(view(tab)).web_calls; }
    // The view's location is written before the events go out, so a handler that asks the view and
    // one that reads the event's text get the same address and title.
    void commit(int tab, const std::string& address, const std::string& title = "t") {
        ui.set_location(view(tab), address, title);
        ui.raise(view(tab), EventKind::NavigateComplete, 0, 0, 0, address);
        ui.raise(view(tab), EventKind::TitleChange, 0, 0, 0, title);
    }
    void press(int32_t key, int32_t mods) { ui.raise(p.main_window, EventKind::ShortcutKey, key, mods); }
    // Looks for the part anywhere in a key and ignores the values, so one matching key at any
    // depth is enough.
    bool registry_has(const std::string& part) {
        return std::any_of(ui.registry.begin(), ui.registry.end(),
                           [&](const auto& kv) { return kv.first.find(part) != std::string::npos; });
    }
};

TEST(PrivateInstance, StartsOnItsOwnPageUnderATitleThatSaysSo) {
    PrivateRig r;
    // The front entry is the view's first call, so this also shows that no other page was asked
    // for before it.
    EXPECT_EQ(r.web_calls(1).front(), "navigate tavrel://private/");
    ASSERT_TRUE(r.ui.own_pages.count("private"));
    EXPECT_NE(r.ui.own_pages["private"].find("关闭窗口后"), std::string::npos);
    r.commit(1, "http://a.test/", "A");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "隐私浏览 - A");
    EXPECT_EQ(r.text(r.main(m::标题标签), Prop::Caption), "隐私浏览 - A");
}

// Both tabs show pages of a.test, so a level or an answer given for the site concerns both. What
// must hold within the run is checked apart from what must not be written.
TEST(PrivateInstance, KeepsNoHistorySessionZoomOrPermissionAndTouchesNoOtherInstance) {
    PrivateRig r({"http://a.test/"});
    EXPECT_EQ(r.web_calls(1).front(), "navigate http://a.test/");
    open_tab(r.p);
    r.commit(1, "http://a.test/");
    r.commit(2, "http://a.test/other");
    r.press(187, kCtrl);  // Ctrl+=
    // The answer has to be accepted here, otherwise the check below for no permission writes would
    // pass without anything having been tried.
    ASSERT_TRUE(set_site_permission(r.p, "http://a.test", "geolocation", SiteDecision::Allow));

    EXPECT_TRUE(r.ui.history_calls.empty());
    EXPECT_TRUE(r.ui.session_held.empty());
    EXPECT_TRUE(r.ui.session_writes.empty());
    EXPECT_TRUE(r.ui.site_permissions_writes.empty());
    EXPECT_FALSE(r.registry_has("zoom"));
    // Within the run the answers hold: the site's other tab took the level,
    // and the page learns what the user said.
    EXPECT_EQ(r.web_calls(2).back(), "zoom 110");
    EXPECT_EQ(permission_state(r.p, "http://a.test", "geolocation"), 1);
    // No lock, no mark: a later normal start neither finds it nor restores it.
    auto& native_calls = static_cast<HeadlessNative&>(r.ui.native()).calls;
    // rfind with position 0 is a starts-with test, so a mutex of whatever name would be found.
    EXPECT_TRUE(std::none_of(native_calls.begin(), native_calls.end(),
                             [](const std::string& c) { return c.rfind("create_named_mutex", 0) == 0; }));
}

TEST(PrivateInstance, OpenedByTheKeyAndTheStarMenu) {
    PageRig r;
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'N', kCtrl | kShift);
    // Comparing the whole list shows the order: start-up hands over the search template, then the
    // key adds one private call with nothing after its space.
    ASSERT_EQ(r.ui.private_calls, std::vector<std::string>({"search https://www.bing.com/search?q=%s", "private "}));

    r.ui.raise(r.main(m::图形按钮_收藏), EventKind::Clicked);
    // The entry is found by its text because its id is only known from the menu just built;
    // MenuChosen then carries that id. The assertion after it keeps the end iterator from being
    // dereferenced.
    const auto item = std::find_if(r.ui.menu.begin(), r.ui.menu.end(),
                                   [](const Platform::MenuItem& i) { return i.text == "新建隐私窗口"; });
    ASSERT_NE(item, r.ui.menu.end());
    r.ui.raise(r.p.main_window, EventKind::MenuChosen, item->id);
    EXPECT_EQ(r.ui.private_calls.back(), "private ");
}

struct ChoicesRig : PageRig {
    void open_dialog() { ui.raise(main(m::图形按钮_配置), EventKind::Clicked); }
    ControlRef dlg(uint32_t id) const { return p.settings(id); }
    // The selection is written first and the event raised after it with the same index, so the
    // control and the event agree for the handler.
    void choose(uint32_t box, int32_t index) {
        ui.set_int(dlg(box), Prop::SelectedItem, index);
        ui.raise(dlg(box), EventKind::ListItemSelected, index);
    }
    void keep(uint32_t edit, uint32_t button, const std::string& typed) {
        ui.set_text(dlg(edit), Prop::Text, typed);
        ui.raise(dlg(button), EventKind::Clicked);
    }
    std::string stored(const char* key) {
        auto it = ui.registry.find(std::string("HKCU\\") + key);
        return it == ui.registry.end() ? "<none>" : it->second;
    }
    std::string note() { return text(dlg(s::标签_选择提示), Prop::Caption); }
};

TEST(SearchChoice, AnEngineFromTheListIsKeptAndHandedToTheEngineAtOnce) {
    ChoicesRig r;
    r.open_dialog();
    EXPECT_EQ(r.get(r.dlg(s::组合框_搜索引擎), Prop::SelectedItem), 0);  // the default
    r.choose(s::组合框_搜索引擎, 1);
    EXPECT_EQ(r.stored(kSearchKey), kSearchEngines[1].search_template);
    EXPECT_EQ(r.ui.private_calls.back(), std::string("search ") + kSearchEngines[1].search_template);
    // The keyword is percent-encoded as UTF-8: 天 gives E5 A4 A9, 气 gives E6 B0 94, the space %20.
    // The & becomes %26, so "b" stays part of the keyword and does not start a new parameter.
    EXPECT_EQ(search_address_for(r.p, "天气 a&b"), "https://www.baidu.com/s?wd=%E5%A4%A9%E6%B0%94%20a%26b");
}

TEST(SearchChoice, ACustomAddressMustBeWebAndHoldThePlaceOfTheKeyword) {
    struct Case {
        const char* typed;
        bool kept;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/s?q=%s", true},
        {"  https://search.test/?k=%s&x=1 ", true},
        {"https://search.test/?q=", false},      // nowhere for the keyword
        {"ftp://search.test/%s", false},
        {"javascript:alert('%s')", false},
        {"https://search.test/?q=%s x", false},   // a space
        {"https://user@evil.test/?q=%s", false},  // a name in front of the host
        {"https:///?q=%s", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ChoicesRig r;
        r.open_dialog();
        r.keep(s::编辑框_搜索地址, s::按钮_搜索地址, c.typed);
        if (c.kept) {
            EXPECT_EQ(r.stored(kSearchKey), trim_spaces(c.typed));
            // The built-in engines take indices 0 to kSearchEngineCount - 1, so the custom entry
            // is the one right after them.
            EXPECT_EQ(r.get(r.dlg(s::组合框_搜索引擎), Prop::SelectedItem), int32_t(kSearchEngineCount));
            EXPECT_EQ(r.note(), "已改用自定义搜索引擎");
        } else {
            EXPECT_EQ(r.stored(kSearchKey), "<none>");
            EXPECT_EQ(r.note(), "搜索地址须以 http:// 或 https:// 开头，并含有 %s");
        }
    }
}

TEST(SearchChoice, AStoredTemplateThatIsNoWebAddressGivesTheDefault) {
    Rig r;
    // Seeded before the boot because start-up reads the template and hands it over. The check on
    // the front entry shows that the stored text was not passed on first.
    r.ui.registry["HKCU\\kst\\search\\"] = "q\\=%s";
    r.boot_and_activate();
    EXPECT_EQ(r.ui.private_calls.front(), std::string("search ") + kSearchEngines[0].search_template);
}

TEST(HomeChoice, EachChoiceIsWhatHomeAndANewTabOpen) {
    struct Case {
        int32_t item;
        const char* custom;
        const char* opened;
    };
    const Case cases[] = {
        {0, nullptr, "navigate cn.bing.com/?pj"},
        {1, nullptr, "navigate about:blank"},
        {2, nullptr, "navigate tavrel://newtab/"},
        {3, "https://home.test/", "navigate https://home.test/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ChoicesRig r;
        r.open_dialog();
        r.choose(s::组合框_主页, c.item);
        // Only item 3 needs a typed address. Choosing it is not enough to store a home page, as
        // the refusal test below shows.
        if (c.custom) r.keep(s::编辑框_主页地址, s::按钮_主页地址, c.custom);
        EXPECT_EQ(r.note(), "主页已更改");
        r.ui.raise(r.main(m::图形按钮_新建标签), EventKind::Clicked);
        EXPECT_EQ(r.web_calls(2).front(), c.opened);
        r.web_calls(1).clear();
        r.ui.raise(r.main(m::图形按钮_主页), EventKind::Clicked);
        EXPECT_EQ(r.web_calls(2).back(), c.opened);
    }
}

TEST(HomeChoice, ACustomHomeThatIsNoWebAddressIsRefused) {
    ChoicesRig r;
    r.open_dialog();
    r.choose(s::组合框_主页, 3);
    r.keep(s::编辑框_主页地址, s::按钮_主页地址, "file:///etc/passwd");
    EXPECT_EQ(r.stored(kHomePageKey), "<none>");
    EXPECT_EQ(r.note(), "主页地址须以 http:// 或 https:// 开头");
}

TEST(NewTabPage, ShowsTheMostVisitedAndTheFavouritesAsEscapedText) {
    PageRig r;
    r.ui.history = {
        {"http://a.test/?q=\"><script>alert(1)</script>", "<img src=x onerror=alert(2)>", 0, 9},
        {"javascript://%0Aalert(3)", "script", 0, 8},
        {"https://b.test/", "乙网站", 0, 7},
    };
    const std::string html = new_tab_page_html(r.p);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    // The quote in the address arrives as &quot;, so it cannot end the href attribute and let the
    // rest of the address in as markup.
    EXPECT_NE(html.find("href=\"http://a.test/?q=&quot;&gt;&lt;script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos);
    EXPECT_EQ(html.find("javascript:"), std::string::npos);  // not a tile
    EXPECT_NE(html.find("乙网站"), std::string::npos);
    // Nothing on it reaches the network.
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::testing
