#include <gtest/gtest.h>

#include "page/address_bar.h"
#include "page_rig.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

constexpr int32_t kGrey = rgb(200, 200, 200);
// A colour that neither focus handler sets, so a row expecting it proves that the colour was left
// alone.
constexpr int32_t kUntouched = rgb(1, 2, 3);

TEST(AddressBar, FocusChangesSwapBetweenHintAndTyping) {
    struct Case {
        EventKind event;
        const char* before;
        const char* after;
        int32_t colour;
    };
    const Case cases[] = {
        {EventKind::LostFocus, "", kAddressHint, kGrey},
        {EventKind::LostFocus, "    ", kAddressHint, kGrey},
        {EventKind::LostFocus, " 输入 网址或关键字  ", kAddressHint, kGrey},
        {EventKind::LostFocus, kAddressHint, kAddressHint, kGrey},
        {EventKind::LostFocus, "127.0.0.1", "127.0.0.1", kUntouched},
        {EventKind::LostFocus, " a ", " a ", kUntouched},
        {EventKind::LostFocus, "输入网址或关键字x", "输入网址或关键字x", kUntouched},
        {EventKind::LostFocus, "\t", "\t", kUntouched},  // only spaces are removed
        {EventKind::GotFocus, kAddressHint, "", 0},
        {EventKind::GotFocus, "输入网址 或关键字 ", "", 0},
        {EventKind::GotFocus, "127.0.0.1", "127.0.0.1", 0},
        {EventKind::GotFocus, "   ", "   ", 0},
        {EventKind::GotFocus, "输入网址", "输入网址", 0},
    };
    // One rig serves every row, so text and colour are both reset before each event; otherwise a
    // row would inherit the last one's result.
    PageRig r;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.event == EventKind::GotFocus ? "got '" : "lost '") + c.before + "'");
        r.ui.set_text(r.box(), Prop::Text, c.before);
        r.ui.set_int(r.box(), Prop::TextColour, kUntouched);
        r.ui.raise(r.box(), c.event);
        EXPECT_EQ(r.box_text(), c.after);
        EXPECT_EQ(r.get(r.box(), Prop::TextColour), c.colour);
    }
}

TEST(AddressBar, EnterLoadsTheTextInTheTabOnShowUnchanged) {
    for (const char* typed : {"127.0.0.1:8080/page", "  two words "}) {
        SCOPED_TRACE(typed);
        PageRig r(2);
        select_tab(r.p, 2);
        r.web_calls(1).clear();
        r.ui.set_text(r.box(), Prop::Text, typed);
        r.ui.raise(r.box(), EventKind::CharInput, 13);
        EXPECT_EQ(r.web_calls(2), std::vector<std::string>{std::string("navigate ") + typed});
        EXPECT_TRUE(r.web_calls(1).empty());
        EXPECT_EQ(r.box_text(), typed);
        EXPECT_EQ(r.p.tabs().count(), 2);
    }
}

TEST(AddressBar, CtrlEnterOpensANewCurrentTabAndTheLineFeedDoesNothing) {
    PageRig r;
    r.web_calls(1).clear();
    r.ui.set_text(r.p.main_window, Prop::Caption, "before");
    r.ui.set_text(r.box(), Prop::Text, "127.0.0.1/x");
    r.ui.raise(r.box(), EventKind::KeyPressed, 13, 1);
    r.ui.raise(r.box(), EventKind::CharInput, 10);

    ASSERT_EQ(r.p.tabs().count(), 2);
    EXPECT_EQ(r.p.current_tab, 2);
    EXPECT_EQ(r.get(r.strip(), Prop::SelectedTab), 1);
    EXPECT_EQ(r.web_calls(2), std::vector<std::string>{"navigate 127.0.0.1/x"});
    EXPECT_TRUE(r.web_calls(1).empty());
    EXPECT_TRUE(r.visible(r.view(2)));
    EXPECT_FALSE(r.visible(r.view(1)));
    EXPECT_EQ(r.box_text(), "127.0.0.1/x");
    EXPECT_EQ(r.p.suppress_tab_sync, 0);
    // The strip's selection events during the opening did not sync the
    // window to the half-made tab, but the window names the new tab at once,
    // as its header does until its page's title comes.
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "载入..");
}

TEST(AddressBar, OtherKeysAndModifiersDoNothing) {
    struct Case {
        EventKind kind;
        int32_t code, modifiers;
    };
    // Modifiers are bits, 1 for Ctrl, 2 for Shift and 4 for Alt, and key 13 must come with exactly
    // 1: Ctrl+Shift is 1 + 2 = 3 and is refused.
    const Case cases[] = {
        {EventKind::KeyPressed, 13, 3},  // Ctrl+Shift+Enter
        {EventKind::KeyPressed, 13, 5},  // Ctrl+Alt+Enter
        {EventKind::KeyPressed, 13, 0},  // the key itself: the character loads
        {EventKind::KeyPressed, 13, 2},
        {EventKind::KeyPressed, 10, 1},
        {EventKind::CharInput, 10, 0},
        {EventKind::CharInput, 'a', 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " / " + std::to_string(c.modifiers));
        PageRig r;
        r.web_calls(1).clear();
        r.ui.set_text(r.box(), Prop::Text, "127.0.0.1");
        r.ui.raise(r.box(), c.kind, c.code, c.modifiers);
        EXPECT_EQ(r.p.tabs().count(), 1);
        EXPECT_TRUE(r.web_calls(1).empty());
    }
}

TEST(AddressBar, GoOpensTheBoxTextInANewTabEvenWhenItIsTheHint) {
    PageRig r(2);
    r.ui.set_text(r.box(), Prop::Text, "");
    // Losing focus while empty puts the hint in the box. Go makes no exception for it, so the hint
    // itself is navigated to.
    r.ui.raise(r.box(), EventKind::LostFocus);
    ASSERT_EQ(r.box_text(), kAddressHint);
    r.ui.raise(r.main(main_form::图形按钮_转到), EventKind::Clicked);
    ASSERT_EQ(r.p.tabs().count(), 3);
    EXPECT_EQ(r.p.current_tab, 3);
    EXPECT_EQ(r.web_calls(3), std::vector<std::string>{std::string("navigate ") + kAddressHint});
    EXPECT_EQ(r.p.suppress_tab_sync, 0);
}

TEST(AddressBar, EnterOnAnEmptyBoxLoadsNothing) {
    for (const char* typed : {"", "   ", kAddressHint}) {
        SCOPED_TRACE(typed);
        PageRig r;
        r.web_calls(1).clear();
        r.ui.set_text(r.box(), Prop::Text, typed);
        r.ui.raise(r.box(), EventKind::CharInput, 13);
        r.ui.raise(r.box(), EventKind::KeyPressed, 13, 1);
        EXPECT_TRUE(r.web_calls(1).empty());
        EXPECT_EQ(r.p.tabs().count(), 1);
    }
}

// While the user types in the box, the page's own events leave the text as
// typed; a key that does not change the text, leaving the box, Esc, Enter
// or another tab end that. A page's address written into the focused box
// before any typing comes all selected, so the first key replaces it rather
// than being glued to its front.
TEST(AddressBar, TypedTextSurvivesThePagesEvents) {
    struct Case {
        const char* what;
        std::vector<int32_t> chars;  // CharInput codes after the focus
        int32_t key;                 // a KeyPressed after them (0 none)
        bool keeps;
    };
    const Case cases[] = {
        {"typing", {'a', 'b'}, 0, true},
        {"Backspace", {8}, 0, true},
        {"Ctrl+V", {22}, 0, true},
        {"Delete", {}, 46, true},
        {"only Ctrl+C", {3}, 0, false},
        {"only the focus", {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PageRig r;
        r.ui.set_location(r.view(1), "http://127.0.0.1/slow", "慢");
        r.ui.raise(r.box(), EventKind::GotFocus);
        for (int32_t ch : c.chars) r.ui.raise(r.box(), EventKind::CharInput, ch);
        if (c.key) r.ui.raise(r.box(), EventKind::KeyPressed, c.key, 0);
        r.ui.set_text(r.box(), Prop::Text, "typed words");
        r.ui.focused = {};
        r.from_tab(1, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/slow");
        r.from_tab(1, EventKind::TitleChange, 0, 0, "慢");
        EXPECT_EQ(r.box_text(), c.keeps ? "typed words" : "http://127.0.0.1/slow");
        EXPECT_EQ(r.ui.focused, c.keeps ? ControlRef{} : r.box());
        // The page's events that write the same address again leave the
        // selection (or a caret the user placed) alone.
        r.ui.focused = {};
        r.from_tab(1, EventKind::StatusTextChange, 0, 0, "完毕");
        r.from_tab(1, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/slow");
        EXPECT_EQ(r.ui.focused, ControlRef{});
    }
}

TEST(AddressBar, TheTypingEndsWithTheFocusEscOrAnotherTab) {
    for (const char* way : {"lost focus", "Esc", "tab switch"}) {
        SCOPED_TRACE(way);
        PageRig r(2);
        r.ui.set_location(r.view(1), "http://127.0.0.1/one", "一");
        r.ui.set_location(r.view(2), "http://127.0.0.1/two", "二");
        r.ui.raise(r.box(), EventKind::GotFocus);
        r.ui.raise(r.box(), EventKind::CharInput, 'x');
        r.ui.set_text(r.box(), Prop::Text, "x");
        r.ui.focused = {};
        const std::string w = way;
        if (w == "lost focus") r.ui.raise(r.box(), EventKind::LostFocus);
        if (w == "Esc") {
            r.ui.raise(r.box(), EventKind::KeyPressed, 27, 0);
            r.ui.raise(r.box(), EventKind::CharInput, 27);
            // Esc gives the page its address back at once and the focus.
            EXPECT_EQ(r.box_text(), "http://127.0.0.1/one");
            EXPECT_EQ(r.ui.focused, r.view(1));
        }
        if (w == "tab switch") {
            select_tab(r.p, 2);
            refresh_selected_tab(r.p);
            EXPECT_EQ(r.box_text(), "http://127.0.0.1/two");
            continue;
        }
        r.ui.focused = {};
        r.from_tab(1, EventKind::NavigateComplete, 0, 0, "http://127.0.0.1/one");
        EXPECT_EQ(r.box_text(), "http://127.0.0.1/one");
        // Out of the box, the page's address takes no focus with it.
        EXPECT_EQ(r.ui.focused, ControlRef{});
    }
}

}  // namespace
}  // namespace tavrel::testing
