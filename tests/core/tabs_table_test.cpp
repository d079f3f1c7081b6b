/*
 * Drives the tab table through a simulated user interface and checks that table, strip headers,
 * cloned controls and current tab stay in step. A rig builds the window, a test opens, closes or
 * damages tabs, and then the table, the controls and the recorded trace of interface calls are
 * compared with what should hold. Table entries and the current tab count from 1 while strip
 * positions count from 0, so an index must be shifted when it passes between the two. Intact
 * states are judged by check_tab_invariants, which has its own test with deliberately broken
 * tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabs/navigation.h"
#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

using namespace main_form;

// The address expected when no usable host is stored. A stored host replaces only the part before
// the slash, and the same /?pj follows it.
const std::string kHome = "cn.bing.com/?pj";

// Uses the plain Rig and boots it by hand, because the arguments have to be in place before the
// start creates and loads the first tab.
TEST(TabTable, FirstTabLoadsTheStartAddressOrTheHomePage) {
    struct Case {
        std::vector<std::string> args;
        std::string loaded;
    };
    // An empty first argument counts as no argument. A real one is loaded unchanged, space and
    // query included, and a second one is ignored.
    const Case cases[] = {
        {{}, kHome},
        {{""}, kHome},
        {{"http://127.0.0.1:8080/a b?x"}, "http://127.0.0.1:8080/a b?x"},
        {{"127.0.0.1/first", "ignored"}, "127.0.0.1/first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        Rig r;
        r.ui.args = c.args;
        r.boot();
        ASSERT_EQ(r.p.tabs().count(), 1);
        EXPECT_EQ(r.p.current_tab, 1);
        const TabRecord& t = r.p.tabs().at(1);
        // View and close button must both lead back to entry 1, since a control is traced to its
        // tab through this lookup.
        EXPECT_EQ(r.p.tabs().index_of_control(t.browser), 1);
        EXPECT_EQ(r.p.tabs().index_of_control(t.close_button), 1);
        EXPECT_EQ(r.p.tabs().selected(), t.id);
        EXPECT_TRUE(r.visible(t.browser));
        EXPECT_TRUE(r.visible(t.close_button));
        // The whole call list is compared, so a second load, such as the home page before the
        // given address, would fail too.
        EXPECT_EQ(r.ui.control(t.browser).web_calls, std::vector<std::string>{"navigate " + c.loaded});
        EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), c.loaded);
        EXPECT_EQ(r.text(r.main(标题标签), Prop::Caption), "Tavrel浏览器");
        EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "Tavrel浏览器");
        // The strip's one header comes from the form; none is added.
        EXPECT_EQ(r.ui.tab_count(r.strip()), 1);
        EXPECT_EQ(r.ui.tab_caption(r.strip(), 0), "载入..");
        // A fresh tab shows both disabled looks.
        EXPECT_TRUE(r.visible(r.main(图形按钮_后退禁止)));
        EXPECT_TRUE(r.visible(r.main(图形按钮_前进禁止)));
        EXPECT_EQ(check_tab_invariants(r.p), "");
    }
}

TEST(TabTable, FirstTabCoversThePageAreaOfTheStoredHeaderSide) {
    for (const char* stored : {"0", "1"}) {
        SCOPED_TRACE(stored);
        Rig r;
        // Stored before boot, because the first tab is already fitted to the strip when boot
        // returns.
        r.ui.registry["HKCU\\kst\\wz\\"] = stored;
        r.boot();
        ControlRef s = r.strip();
        ControlRef b = r.p.tabs().at(1).browser;
        // The side is read back from the strip, so the test does not depend on how the stored text
        // maps to a side.
        int side = r.get(s, Prop::HeaderSide);
        // With headers below, the page starts at the strip's top. Otherwise it starts 3 pixels
        // under the headers: a strip at 53 with headers 20 high gives 76.
        int top = r.get(s, Prop::Top) + (side == 1 ? 0 : r.get(s, Prop::HeaderHeight) + 3);
        EXPECT_EQ(r.get(b, Prop::Left), r.get(s, Prop::Left));
        EXPECT_EQ(r.get(b, Prop::Top), top);
        // The view is slightly larger than the strip's page area: 836 by 479 becomes 838 by 480.
        EXPECT_EQ(r.get(b, Prop::Width), r.get(s, Prop::PageWidth) + 2);
        EXPECT_EQ(r.get(b, Prop::Height), r.get(s, Prop::PageHeight) + 1);
    }
}

// The host comes from the store; anything but a plain host name (with an
// optional port) could turn the address into another one.
TEST(TabTable, HomePageAddressTakesOnlyAPlainStoredHost) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        std::string address;
    };
    const Case cases[] = {
        {nullptr, kHome},
        {"start.example.org", "start.example.org/?pj"},
        {"127.0.0.1:8080", "127.0.0.1:8080/?pj"},
        {"intra_net-1", "intra_net-1/?pj"},
        {"", kHome},
        {"a b", kHome},
        {" example.org", kHome},
        {"evil.org/x", kHome},
        {"evil.org\\x", kHome},
        {"a?b", kHome},
        {"a#b", kHome},
        {"user@evil.org", kHome},
        {"a\tb", kHome},
        {"a\nb", kHome},
        {"javascript:alert(1)", kHome},
        {"file:", kHome},
        {"host:", kHome},
        {"host:123456", kHome},
        {":80", kHome},
        {"例子.中国", kHome},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        TabsRig r;
        // Written after the rig is built, so home_page_address has to read the store when it is
        // called and cannot rely on a value kept from the start.
        if (c.stored) r.ui.registry["HKCU\\kst\\homehost\\"] = c.stored;
        EXPECT_EQ(home_page_address(r.p), c.address);
    }
}

TEST(TabTable, OpenTabAppendsANumberedTabWithoutSelectingIt) {
    TabsRig r;
    for (int n = 2; n <= 4; ++n) {
        // Marks the end of the trace before this round, so the searches below find the calls of
        // this open and not those of an earlier one.
        size_t from = r.ui.trace.size();
        EXPECT_EQ(open_tab(r.p), n);
        ASSERT_EQ(r.count(), n);
        EXPECT_EQ(r.ui.tab_count(r.strip()), n);
        // Tab n has its header at position n - 1.
        EXPECT_EQ(r.caption(n - 1), "载入..");
        EXPECT_TRUE(r.visible(r.button(n)));
        EXPECT_FALSE(r.visible(r.view(n)));
        // Opening only creates the tab; it neither loads an address nor shows the view. The caller
        // has to do both, and until then tab 1 stays current, which is why it is the opener in
        // every round.
        EXPECT_TRUE(r.web_calls(n).empty());
        EXPECT_EQ(r.p.current_tab, 1);
        EXPECT_EQ(r.shown(), std::vector<int>{1});

        // Clones, the close button shown, then the header.
        int clone_view = r.trace_index("clone_control main.互联网浏览器1", int(from));
        int clone_button = r.trace_index("clone_control main.关闭标签按钮", int(from));
        int shown = r.trace_index("set main.关闭标签按钮#" + std::to_string(r.button(n).control) + ".Visible=1",
                                  int(from));
        int header = r.trace_index("add_tab 载入..", int(from));
        EXPECT_LT(clone_view, clone_button);
        EXPECT_LT(clone_button, shown);
        EXPECT_LT(shown, header);
        // Each new tab is its own, opened from the tab on show.
        EXPECT_EQ(r.p.tabs().at(n).opener, r.p.tabs().at(1).id);
        EXPECT_NE(r.p.tabs().at(n).id, r.p.tabs().at(n - 1).id);
    }
    EXPECT_EQ(r.tags(), TabsRig::expected_tags(4));
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

// Four tabs A, B, C, D with the titles "A".."D"; one of them selected; one
// closed by one of the three ways. The strip picks the next selection: the
// tab now at the same place (or the last), the left neighbour when the
// rightmost goes.
TEST(TabTable, ClosingATabKeepsTableStripAndTagsTogether) {
    enum Way { CloseButton, StripClose, TitleBar };
    struct Case {
        const char* name;
        int selected;
        Way way;
        int position;             // for TitleBar: the selected one
        std::string remaining;    // titles in strip order
        char current;
    };
    // Two rules decide the last column. Closing A while B is selected keeps position 1, which now
    // holds C, so C becomes current and not B. Closing A while D is selected leaves position 3
    // empty, so the last tab, D, is taken. Closing the rightmost tab moves to its left neighbour
    // even when A was selected, hence C.
    const Case cases[] = {
        {"first by its button, first selected", 0, CloseButton, 0, "BCD", 'B'},
        {"first by its button, second selected", 1, CloseButton, 0, "BCD", 'C'},
        {"first by its button, third selected", 2, CloseButton, 0, "BCD", 'C'},
        {"first by the strip, last selected", 3, StripClose, 0, "BCD", 'D'},
        {"first by the title bar", 0, TitleBar, 0, "BCD", 'B'},
        {"middle, selected", 1, CloseButton, 1, "ACD", 'C'},
        {"middle, a later one selected", 3, StripClose, 2, "ABD", 'D'},
        {"middle, an earlier one selected", 0, CloseButton, 2, "ABD", 'A'},
        {"middle by the title bar", 2, TitleBar, 2, "ABD", 'D'},
        {"rightmost, selected", 3, CloseButton, 3, "ABC", 'C'},
        {"rightmost, not selected", 0, StripClose, 3, "ABC", 'C'},
        {"rightmost by the title bar", 3, TitleBar, 3, "ABC", 'C'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabsRig r(4);
        // Taken before the close, because afterwards the table no longer names the closed tab's
        // controls and the later entries have moved down by one.
        std::vector<ControlRef> views, buttons;
        for (int i = 1; i <= 4; ++i) {
            std::string title(1, char('A' + i - 1));
            r.ui.set_location(r.view(i), "http://127.0.0.1/" + title, title);
            r.select_in_strip(i - 1);  // builds each header from its title
            views.push_back(r.view(i));
            buttons.push_back(r.button(i));
        }
        r.select_in_strip(c.selected);
        ASSERT_EQ(r.p.current_tab, c.selected + 1);

        switch (c.way) {
            case CloseButton: r.click_close_button(c.position); break;
            case StripClose: r.strip_close(c.position); break;
            case TitleBar: r.title_bar_close(); break;
        }

        ASSERT_EQ(r.count(), 3);
        std::string titles, captions;
        for (int i = 1; i <= 3; ++i) {
            titles += r.text(r.view(i), Prop::LocationTitle);
            captions += r.caption(i - 1).substr(0, 1);
            // A one-letter title is padded to 19 bytes at caption length 16, so the letter is
            // followed by 18 spaces.
            EXPECT_EQ(r.caption(i - 1).size(), 19u) << i;
            EXPECT_EQ(r.hint(i - 1), r.text(r.view(i), Prop::LocationTitle)) << i;
        }
        // Titles come from the pages in table order and captions from the headers in strip order.
        // Removing the wrong header would leave the pages reading BCD but the headers, say, ACD,
        // which a count of three alone would not show.
        EXPECT_EQ(titles, c.remaining);
        EXPECT_EQ(captions, c.remaining);  // each header goes with its page
        EXPECT_EQ(r.text(r.view(r.p.current_tab), Prop::LocationTitle), std::string(1, c.current));
        EXPECT_EQ(r.shown(), std::vector<int>{r.p.current_tab});
        EXPECT_EQ(r.selected(), r.p.current_tab - 1);
        EXPECT_EQ(r.tags(), TabsRig::expected_tags(3));
        EXPECT_EQ(check_tab_invariants(r.p), "");
        EXPECT_TRUE(r.ui.runtime_errors.empty());

        // The closed tab's controls are gone: stopped, hidden, then destroyed.
        int closed = c.remaining.find('A') == std::string::npos ? 0
                     : c.remaining.find('B') == std::string::npos ? 1
                     : c.remaining.find('C') == std::string::npos ? 2
                                                                  : 3;
        EXPECT_FALSE(r.ui.exists(views[size_t(closed)]));
        EXPECT_FALSE(r.ui.exists(buttons[size_t(closed)]));
        const std::string v = "main.互联网浏览器1#" + std::to_string(views[size_t(closed)].control);
        int stop = r.trace_index("stop " + v);
        // The search starts at the stop because this view may have been hidden before, when
        // another tab was selected during the setup. An earlier hide must not count as part of the
        // close.
        int hide = r.trace_index("set " + v + ".Visible=0", stop);
        int gone = r.trace_index("destroy " + v, hide);
        EXPECT_GE(stop, 0);
        EXPECT_LT(stop, hide);
        EXPECT_LT(hide, gone);
        // Three clones for three tabs: the first tab's controls are clones as well, so any tab can
        // be destroyed while the form's own control remains to clone from.
        EXPECT_EQ(r.ui.live_clones_of(r.main(互联网浏览器1)).size(), 3u);
        EXPECT_EQ(r.ui.live_clones_of(r.main(关闭标签按钮)).size(), 3u);
    }
}

// The left neighbour is selected while the closed header is still there.
TEST(TabTable, ClosingTheRightmostMovesTheSelectionBeforeTheHeaderGoes) {
    TabsRig r(3);
    size_t from = r.ui.trace.size();
    r.click_close_button(2);
    int select = r.trace_index("set main.高级选择夹_网页.SelectedTab=1", int(from));
    int remove = r.trace_index("remove_tab 2", int(from));
    // Checked on its own because a selection missing from the trace would give a negative index
    // and still pass the order check below.
    ASSERT_GE(select, 0);
    EXPECT_LT(select, remove);
    EXPECT_EQ(r.p.current_tab, 2);
}

// The close request is still handled: the only tab keeps its view, and the caption length returns
// to 16 whichever way the request came.
TEST(TabTable, TheLastTabIsNeverClosed) {
    enum Way { CloseButton, StripClose, TitleBar };
    for (Way way : {CloseButton, StripClose, TitleBar}) {
        SCOPED_TRACE(int(way));
        TabsRig r;
        ControlRef view = r.view(1);
        // Drops the calls made while the rig was set up, so the list holds only what the close
        // request causes.
        r.web_calls(1).clear();
        r.p.caption_length = 4;
        r.ui.set_text(r.main(地址编辑框), Prop::Text, "typed");
        switch (way) {
            case CloseButton: r.click_close_button(0); break;
            case StripClose: r.strip_close(0); break;
            case TitleBar: r.title_bar_close(); break;
        }
        ASSERT_EQ(r.count(), 1);
        EXPECT_EQ(r.view(1), view);
        EXPECT_TRUE(r.visible(view));
        EXPECT_EQ(r.p.caption_length, 16);
        // The title bar way leaves page and typed address alone, while the two closes aimed at the
        // tab itself load the home page and put its address in the box.
        if (way == TitleBar) {
            EXPECT_TRUE(r.web_calls(1).empty());
            EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), "typed");
        } else {
            // Whatever it showed, it goes back to the home page.
            EXPECT_EQ(r.web_calls(1), std::vector<std::string>{"navigate " + kHome});
            EXPECT_EQ(r.text(r.main(地址编辑框), Prop::Text), kHome);
        }
        EXPECT_EQ(r.tags(), TabsRig::expected_tags(1));
        EXPECT_EQ(check_tab_invariants(r.p), "");
        EXPECT_TRUE(r.ui.runtime_errors.empty());
    }
}

// Whichever tab of two is closed, and however, the one left gets its caption
// back at full length, rebuilt from its title.
TEST(TabTable, ACloseThatLeavesOneTabRestoresFullCaptions) {
    enum Way { CloseButton, StripClose, TitleBar };
    for (int position : {0, 1}) {
        for (Way way : {CloseButton, StripClose, TitleBar}) {
            SCOPED_TRACE(std::to_string(position) + " " + std::to_string(int(way)));
            TabsRig r(2);
            r.ui.set_location(r.view(1), "http://127.0.0.1/1", "A long first title");
            r.ui.set_location(r.view(2), "http://127.0.0.1/2", "A long second title");
            // The tab to be closed is also the selected one, since the title bar way takes no
            // position and acts on the tab on show.
            r.select_in_strip(position);
            r.p.caption_length = 4;
            // Cuts both headers to four bytes and a space. The sixteen bytes expected after the
            // close can then come only from the page title, not from the old header.
            for (int i = 0; i < 2; ++i) r.ui.set_tab_caption(r.strip(), i, pad_caption(r.caption(i), 4));
            switch (way) {
                case CloseButton: r.click_close_button(position); break;
                case StripClose: r.strip_close(position); break;
                case TitleBar: r.title_bar_close(); break;
            }
            ASSERT_EQ(r.count(), 1);
            EXPECT_EQ(r.p.caption_length, 16);
            const std::string left = position == 0 ? "A long second ti" : "A long first tit";
            EXPECT_EQ(r.caption(0), left + "  ");
        }
    }
}

// The strip and handlers report positions of their own; a position with no
// tab behind it closes nothing.
TEST(TabTable, APositionWithNoTabClosesNothing) {
    // With three tabs the valid positions are 0 to 2, so these are one before the first, one past
    // the last and one far outside.
    for (int position : {-1, 3, 99}) {
        SCOPED_TRACE(position);
        TabsRig r(3);
        std::vector<ControlRef> before{r.view(1), r.view(2), r.view(3)};
        r.strip_close(position);
        // Called directly as well, so discard_tab has to check the position itself and not lean on
        // the strip's close handling.
        discard_tab(r.p, position);
        ASSERT_EQ(r.count(), 3);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.view(i), before[size_t(i - 1)]);
        EXPECT_EQ(r.ui.tab_count(r.strip()), 3);
        EXPECT_EQ(check_tab_invariants(r.p), "");
        EXPECT_TRUE(r.ui.runtime_errors.empty());
    }
}

TEST(TabTable, TheInvariantCheckNamesWhatIsBroken) {
    struct Case {
        const char* name;
        void (*spoil)(TabsRig&);
        const char* mentions;
    };
    // The rig starts with tab 3 of 3 on show, and the cases build on that: hiding view 3 leaves no
    // page visible, showing view 1 gives two, and selecting tab 1 in the model disagrees with the
    // current tab. Indexes 0 and 4 lie just outside the table.
    const Case cases[] = {
        {"a shared web view", [](TabsRig& r) { r.p.tabs().at(3).browser = r.view(2); }, "shares a control"},
        {"a shared close button", [](TabsRig& r) { r.p.tabs().at(1).close_button = r.button(3); }, "shares a control"},
        {"a repeated identity", [](TabsRig& r) { r.p.tabs().at(2).id = r.p.tabs().at(1).id; }, "identity"},
        {"a pinned tab after an unpinned one", [](TabsRig& r) { r.p.tabs().at(3).pinned = 1; }, "pinned"},
        {"the model selecting another tab", [](TabsRig& r) { r.p.tabs().select(r.p.tabs().at(1).id); }, "model selects"},
        {"a second browser shown", [](TabsRig& r) { r.ui.set_int(r.view(1), Prop::Visible, 1); }, "shown"},
        {"no browser shown", [](TabsRig& r) { r.ui.set_int(r.view(3), Prop::Visible, 0); }, "hidden"},
        {"current beyond the table", [](TabsRig& r) { r.p.current_tab = 4; }, "names no tab"},
        {"current below the table", [](TabsRig& r) { r.p.current_tab = 0; }, "names no tab"},
        {"a header too many", [](TabsRig& r) { r.ui.add_tab(r.strip(), "x"); }, "headers"},
        {"an entry without its header", [](TabsRig& r) { r.ui.remove_tab(r.strip(), 0); }, "headers"},
        {"a destroyed browser", [](TabsRig& r) { r.ui.destroy(r.view(2)); }, "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TabsRig r(3);
        // The table must be intact before the damage, otherwise the message found below could have
        // another cause.
        ASSERT_EQ(check_tab_invariants(r.p), "");
        c.spoil(r);
        EXPECT_NE(check_tab_invariants(r.p).find(c.mentions), std::string::npos)
            << check_tab_invariants(r.p);
    }
}

#ifdef TAVREL_CHECK_INVARIANTS
// A tab operation that ends with a broken table says so through the
// runtime's error report.
TEST(TabTable, AnOperationEndingInABrokenStateIsReported) {
    TabsRig r(2);
    r.ui.set_text(r.view(1), Prop::Tag, "7");
    update_back_forward_look(r.p);  // not a tab-table operation: no check
    EXPECT_TRUE(r.ui.runtime_errors.empty());
    // A third header with only two table entries breaks the match between strip and table, and
    // select_tab then ends in that state.
    r.ui.add_tab(r.strip(), "stray");
    select_tab(r.p, 2);
    // Exactly one report is expected for the one operation. The assertion also stops the test
    // before the next line reads the first element of an empty list.
    ASSERT_EQ(r.ui.runtime_errors.size(), 1u);
    EXPECT_NE(r.ui.runtime_errors[0].find("tab invariants"), std::string::npos);
}
#endif

}  // namespace
}  // namespace tavrel::testing
