// Page text (titles, link addresses) on its way into the browser's labels:
// cut to a bounded size, and kept from reordering the browser's own text.
#include <gtest/gtest.h>

#include <string>

#include "base/page_text.h"
#include "base/text.h"
#include "page/status_window.h"
#include "page_rig.h"
#include "tabs/tab_strip.h"

namespace tavrel::testing {
namespace {

const std::string FSI = "\u2068", PDI = "\u2069", RLO = "\u202e", PDF = "\u202c", RLI = "\u2067";
const std::string LRM = "\u200e";
const std::string HEBREW = "\u05e9\u05dc\u05d5\u05dd";  // four letters, 8 GBK bytes
const std::string ELLIPSIS = "\u2026";

std::string spaces(int n) { return std::string(size_t(n), ' '); }

TEST(PageText, CutsToTheLimitWithAnEllipsisAndNeverSplitsACharacter) {
    struct Case {
        std::string text;
        int32_t limit;
        std::string cut;
    };
    const Case cases[] = {
        {"abc", 8, "abc"},
        {"abcdefgh", 8, "abcdefgh"},              // exactly the limit: untouched
        {"abcdefghi", 8, "abcdef" + ELLIPSIS},    // the ellipsis counts two bytes
        {"中文中文中", 8, "中文中" + ELLIPSIS},
        {"a中文中文", 8, "a中文" + ELLIPSIS},       // 7 bytes of room would split the third character
        {"", 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(cut_page_text(c.text, c.limit), c.cut);
        EXPECT_LE(gbk_length(cut_page_text(c.text, c.limit)), c.limit);
    }

    // The display form cuts in one pass; it must agree with the two steps
    // at and around the limit, controls or not.
    std::string chinese, overrides;
    for (int i = 0; i < 300; ++i) chinese += "中";
    for (int i = 0; i < 1000; ++i) overrides += RLO;
    const std::string around[] = {std::string(512, 'a'), std::string(513, 'a'), chinese.substr(0, 3 * 256),
                                  "a" + chinese.substr(0, 3 * 256), "a" + chinese.substr(0, 3 * 255),
                                  overrides + chinese};
    for (const auto& t : around) {
        SCOPED_TRACE(t.size());
        EXPECT_EQ(page_text_for_display(t), cut_page_text(without_bidi_controls(t), kPageTextBytes));
    }

    const std::string huge = "http://127.0.0.1/" + std::string(1 << 20, 'x');
    const std::string shown = page_text_for_display(huge);
    EXPECT_EQ(gbk_length(shown), kPageTextBytes);
    EXPECT_EQ(shown.substr(0, 17), "http://127.0.0.1/");
    EXPECT_EQ(shown.substr(shown.size() - ELLIPSIS.size()), ELLIPSIS);
}

// Plain text comes through byte for byte; controls that could stay open go;
// right-to-left text is isolated from whatever the browser puts after it.
TEST(PageText, DisplayFormStripsBidiControlsAndIsolatesRightToLeftText) {
    struct Case {
        std::string page, shown;
    };
    const Case cases[] = {
        {"Tavrel浏览器 - 网页", "Tavrel浏览器 - 网页"},
        {"", ""},
        {RLO + "abc def", "abc def"},                          // an override left open
        {"abc" + RLO + "xyz" + PDF, "abcxyz"},                // a closed one goes too
        {"a" + PDI + RLO + "b", "ab"},                         // a stray PDI would end our isolate early
        {RLI + "abc", "abc"},
        {HEBREW + " abc", FSI + HEBREW + " abc" + PDI},
        {RLO + HEBREW, FSI + HEBREW + PDI},
        {"x" + LRM + "y", "x" + LRM + "y"},                    // marks open nothing: they stay
        {"\xff" + RLO + "\xe2\x80", "\xff\xe2\x80"},           // broken UTF-8 is no control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(page_text_for_display(c.page), c.shown);
    }
    // The cut comes first, the marks after it: they are never cut off, and
    // right-to-left text the cut dropped brings none.
    EXPECT_EQ(page_text_for_display(std::string(600, 'a') + HEBREW), std::string(510, 'a') + ELLIPSIS);
    const std::string rtl_long = page_text_for_display(HEBREW + std::string(600, 'a'));
    EXPECT_EQ(rtl_long.substr(0, FSI.size()), FSI);
    EXPECT_EQ(rtl_long.substr(rtl_long.size() - PDI.size()), PDI);
    EXPECT_EQ(gbk_length(plain_form(rtl_long).text), kPageTextBytes);
}

// Whatever would break a label's one line or draw as a box becomes a space,
// counted as the one byte it now is.
TEST(PageText, LineBreaksControlsAndBoxesBecomeSpaces) {
    struct Case {
        std::string page, shown;
    };
    const Case cases[] = {
        {"a\u2028b\u2029c", "a b c"},                       // line and paragraph separators
        {"a\u0085b\u000bc\u000cd", "a b c d"},             // next line, vertical tab, form feed
        {"a\r\nb\tc", "a  b c"},
        {std::string("a\0b", 3) + "\x1f\x7f", "a b  "},      // NUL, unit separator, DEL
        {"a\u0080\u009fb", "a  b"},                          // the C1 range's ends
        {"a\uffff\ufdd0\ufffc\ufff9b", "a    b"},            // noncharacters, placeholders
        {"a\xed\xa0\x80" "b", "a b"},                     // an encoded surrogate
        {"a\u00a0\u3000\u200bb", "a\u00a0\u3000\u200bb"},   // spaces that keep the line stay
        {"\x85\xff", "\x85\xff"},                            // stray bytes are no controls
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(page_text_for_display(c.page), c.shown);
    }
    // The limit counts the spaces, not the separators they replace.
    std::string separators;
    for (int i = 0; i < 600; ++i) separators += "\u2028";
    EXPECT_EQ(page_text_for_display(separators), std::string(510, ' ') + ELLIPSIS);
}

// The isolate marks lie outside the caption's byte budget: the title part
// and the padding measure exactly what a plain title's would.
TEST(PageText, TabCaptionsIsolateTheTitleOutsideTheirByteBudget) {
    struct Case {
        std::string title, caption;
    };
    const Case cases[] = {
        {"abc", "abc" + spaces(16)},
        {RLO + "abc", "abc" + spaces(16)},
        {HEBREW, FSI + HEBREW + PDI + spaces(11)},
        {HEBREW + HEBREW + "abc", FSI + HEBREW + HEBREW + PDI + "  "},  // cut at 16 bytes
        {"0123456789abcdef" + HEBREW, "0123456789abcdef  "},           // the cut drops the Hebrew
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        PageRig r(2);
        ASSERT_EQ(r.p.caption_length, 16);
        const std::string caption = make_tab_caption(r.p, c.title, 1);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(gbk_length(plain_form(caption).text), gbk_length(without_bidi_controls(c.title)) < 16 ? 19 : 18);
        EXPECT_EQ(r.ui.control(r.strip()).tabs.at(1).hint, page_text_for_display(c.title));
    }

    // Halving cuts the title part and keeps both marks.
    PageRig r(2);
    r.ui.set_tab_caption(r.strip(), 0, make_tab_caption(r.p, HEBREW + HEBREW, 0));
    EXPECT_EQ(pad_caption(r.ui.tab_caption(r.strip(), 0), 4), FSI + "\u05e9\u05dc" + PDI + " ");
    EXPECT_EQ(pad_caption(FSI + HEBREW + PDI + spaces(11), 12), FSI + HEBREW + PDI + spaces(5));
}

TEST(PageText, TitlesAndStatusTextsReachTheWindowInDisplayForm) {
    PageRig r(2);
    const std::string title = RLO + "evil" + std::string(1 << 16, 't');
    r.ui.set_location(r.view(1), "http://127.0.0.1/", title);
    r.from_tab(1, EventKind::TitleChange, 0, 0, title);
    const std::string shown = page_text_for_display(title);
    EXPECT_EQ(shown.substr(0, 4), "evil");
    EXPECT_EQ(r.text(r.main(main_form::标题标签), Prop::Caption), shown);
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), shown);
    r.ui.set_int(r.strip(), Prop::SelectedTab, 0);  // a switch syncs the caption from the view
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), shown);

    // One line, in the caption, the title bar, the hint and the window's caption.
    const std::string broken = "Two\u2028lines\u0085here";
    r.ui.set_location(r.view(1), "http://127.0.0.1/", broken);
    r.from_tab(1, EventKind::TitleChange, 0, 0, broken);
    EXPECT_EQ(r.text(r.main(main_form::标题标签), Prop::Caption), "Two lines here");
    EXPECT_EQ(r.text(r.p.main_window, Prop::Caption), "Two lines here");
    EXPECT_EQ(r.ui.control(r.strip()).tabs.at(0).hint, "Two lines here");
    EXPECT_EQ(r.ui.tab_caption(r.strip(), 0), "Two lines here" + spaces(5));

    const std::string link = "http://127.0.0.1/" + RLO + std::string(1 << 16, 'x');
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, link);
    EXPECT_EQ(r.text(r.status(status_form::标签_状态文本), Prop::Caption), page_text_for_display(link));
}

}  // namespace
}  // namespace tavrel::testing
