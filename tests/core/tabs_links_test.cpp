#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_rig.h"

namespace tavrel::testing {
namespace {

// A link asked for in a new tab: behind the tab on show (which keeps its
// address in the box), or shown at once.
TEST(LinksInNewTabs, BackgroundOrShown) {
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "shown" : "background");
        PageRig r(1);
        r.ui.set_text(r.box(), Prop::Text, "http://page.test/");
        r.from_tab(1, EventKind::OpenLinkInNewTab, show ? 1 : 0, 0, "http://link.test/x");
        ASSERT_EQ(r.p.tabs().count(), 2);
        EXPECT_EQ(r.web_calls(2), std::vector<std::string>{"navigate http://link.test/x"});
        EXPECT_EQ(r.p.current_tab, show ? 2 : 1);
        EXPECT_EQ(r.get(r.strip(), Prop::SelectedTab), show ? 1 : 0);
        EXPECT_EQ(r.visible(r.view(1)), !show);
        EXPECT_EQ(r.visible(r.view(2)), show);
        EXPECT_EQ(r.box_text(), show ? "http://link.test/x" : "http://page.test/");
    }
}

// window.close() from a page closes the tab only when a page's script made it.
TEST(LinksInNewTabs, PageCloseOnlyForTabsAPageOpened) {
    PageRig r(2);
    r.from_tab(1, EventKind::NewWindowRequested, 0, 0, {}, 7);
    ASSERT_EQ(r.p.tabs().count(), 3);
    const ControlRef popup = r.view(3);

    r.from_tab(2, EventKind::PageClosed);  // a tab the user opened
    r.from_tab(1, EventKind::PageClosed);
    EXPECT_EQ(r.p.tabs().count(), 3);

    r.from_tab(3, EventKind::PageClosed);
    EXPECT_EQ(r.p.tabs().count(), 2);
    EXPECT_FALSE(r.ui.exists(popup));
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(r.p.tabs().at(i).opened_by_page, 0);
}

}  // namespace
}  // namespace tavrel::testing
