#include <gtest/gtest.h>

#include "base/page_identity.h"
#include "page/browser_events.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

int mark_shown(PageRig& r) { return r.ui.get_int(r.box(), Prop::SecureMark); }

// A tab commits a page and its view reports the connection, in the order
// the engine does.
void commit(PageRig& r, int tab, const std::string& address, int32_t connection, bool own_page = false) {
    r.from_tab(tab, EventKind::NavigateComplete, own_page ? 1 : 0, 0, address);
    r.from_tab(tab, EventKind::SecurityChange, connection);
}

TEST(Security, IdentityFromAddressAndConnection) {
    struct Case {
        const char* address;
        int32_t connection;
        bool own_page;
        int32_t identity;
    } cases[] = {
        {"https://a.test/", Connection::Valid, false, PageIdentity::Secure},
        {"HTTPS://a.test/", Connection::Valid, false, PageIdentity::Secure},
        {"https://a.test/", Connection::Accepted, false, PageIdentity::Accepted},
        {"https://a.test/", Connection::Mixed, false, PageIdentity::NotSecure},
        {"https://a.test/", Connection::Plain, false, PageIdentity::NotSecure},
        // A report of a valid connection never makes a plain page secure.
        {"http://a.test/", Connection::Valid, false, PageIdentity::NotSecure},
        {"http://a.test/", Connection::Plain, false, PageIdentity::NotSecure},
        // A failed load's page stands under the address, but is the browser's own.
        {"https://a.test/", Connection::Plain, true, PageIdentity::OwnPage},
        {"http://a.test/", Connection::Plain, true, PageIdentity::OwnPage},
        {"about:blank", Connection::Plain, false, PageIdentity::None},
        {"", Connection::Plain, false, PageIdentity::None},
        {"file:///tmp/a.html", Connection::Plain, false, PageIdentity::None},
        {"httpsx://a.test/", Connection::Valid, false, PageIdentity::None},
        {"a.test/https:", Connection::Valid, false, PageIdentity::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_identity(c.address, c.connection, c.own_page), c.identity)
            << c.address << " " << c.connection << " " << c.own_page;
}

// The mark tells about the tab on show only: a background tab's report is
// kept for when it is selected, and every commit replaces the last one.
TEST(Security, MarkFollowsTheTabOnShow) {
    PageRig r(3);
    EXPECT_EQ(mark_shown(r), PageIdentity::None);
    commit(r, 1, "https://a.test/", Connection::Valid);
    EXPECT_EQ(mark_shown(r), PageIdentity::Secure);

    commit(r, 2, "https://b.test/", Connection::Accepted);
    commit(r, 3, "http://c.test/", Connection::Plain);
    EXPECT_EQ(mark_shown(r), PageIdentity::Secure);
    select_tab(r.p, 3);
    EXPECT_EQ(mark_shown(r), PageIdentity::NotSecure);
    select_tab(r.p, 2);
    EXPECT_EQ(mark_shown(r), PageIdentity::Accepted);

    // The next page of the same tab is plain: the mark changes at its commit,
    // before the connection is reported.
    r.from_tab(2, EventKind::NavigateComplete, 0, 0, "http://b.test/");
    EXPECT_EQ(mark_shown(r), PageIdentity::NotSecure);
    r.from_tab(2, EventKind::SecurityChange, Connection::Plain);
    commit(r, 2, "https://b.test/", Connection::Plain, true);
    EXPECT_EQ(mark_shown(r), PageIdentity::OwnPage);
    // A report out of range counts as a plain connection.
    commit(r, 2, "https://b.test/", 9);
    EXPECT_EQ(mark_shown(r), PageIdentity::NotSecure);
    commit(r, 2, "https://b.test/", Connection::Valid);

    // Closing the tab on show shows the next one's state, not the closed one's.
    close_tab(r.p, 1);  // 0-based: the second tab, on show
    EXPECT_NE(r.p.current_tab, 0);
    EXPECT_EQ(mark_shown(r), r.p.tabs().at(r.p.current_tab).identity);
    EXPECT_TRUE(r.ui.runtime_errors.empty());
}

}  // namespace
}  // namespace tavrel::testing
