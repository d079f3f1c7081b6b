#include <gtest/gtest.h>

#include "page/browser_events.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

int lock_shown(PageRig& r) { return r.ui.get_int(r.box(), Prop::SecureMark); }

// The lock tells about the tab on show only: a background tab's report is
// kept for when it is selected, and every commit replaces the last report.
TEST(Security, LockFollowsTheTabOnShow) {
    PageRig r(3);
    EXPECT_EQ(lock_shown(r), 0);
    r.from_tab(1, EventKind::SecurityChange, 1);
    EXPECT_EQ(lock_shown(r), 1);

    r.from_tab(2, EventKind::SecurityChange, 1);
    r.from_tab(3, EventKind::SecurityChange, 0);
    EXPECT_EQ(lock_shown(r), 1);
    select_tab(r.p, 3);
    EXPECT_EQ(lock_shown(r), 0);
    select_tab(r.p, 2);
    EXPECT_EQ(lock_shown(r), 1);

    // The next page of the same tab came over a plain connection.
    r.from_tab(2, EventKind::SecurityChange, 0);
    EXPECT_EQ(lock_shown(r), 0);
    r.from_tab(2, EventKind::SecurityChange, 1);

    // Closing the tab on show shows the next one's state, not the closed one's.
    close_tab(r.p, 1);  // 0-based: the second tab, on show
    EXPECT_NE(r.p.current_tab, 0);
    EXPECT_EQ(lock_shown(r), r.p.tabs().at(r.p.current_tab).secure);
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

}  // namespace
}  // namespace tavrel::testing
