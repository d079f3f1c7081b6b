#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/hung_page.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

struct HungRig : PageRig {
    HungRig() : PageRig(2) {}

    std::string strip() { return text(status(status_form::标签_状态文本), Prop::Caption); }
    bool offer_shown() { return visible(p.status_window) && p.fade_direction == 1 && strip() == kStopOfferText; }
    bool strip_takes_clicks() {
        auto& c = static_cast<HeadlessNative&>(ui.native()).calls;
        std::string handle = std::to_string(ui.native_handle(p.status_window));
        for (auto it = c.rbegin(); it != c.rend(); ++it)
            if (it->rfind("set_click_through " + handle, 0) == 0) return it->back() == '0';
        return false;
    }
    // Runs the fade until its timer rests; the strip's opacity then.
    int32_t settled_opacity() {
        const ControlRef timer = status(status_form::时钟_渐隐显示);
        for (int guard = 0; guard < 100 && !ui.parked(timer) && ui.tick(timer); ++guard) {
        }
        return p.status_opacity;
    }
    void click_strip() { ui.raise(status(status_form::标签_状态文本), EventKind::MouseDown); }
    void show_tab(int tab) { ui.set_int(main(main_form::高级选择夹_网页), Prop::SelectedTab, tab - 1); }
    int ended(int tab) {
        int n = 0;
        for (const auto& c : web_calls(tab)) n += c == "end_page";
        return n;
    }
};

TEST(HungPage, TheStripOffersToStopTheHungPageOnShowAndAClickEndsIt) {
    HungRig r;
    r.from_tab(1, EventKind::PageUnresponsive, 1);
    EXPECT_TRUE(r.offer_shown());
    EXPECT_TRUE(r.strip_takes_clicks());

    r.click_strip();
    EXPECT_EQ(r.ended(1), 1);
    EXPECT_EQ(r.ended(2), 0);
    // The offer is spent: the strip lets the pointer through and fades out.
    EXPECT_FALSE(r.strip_takes_clicks());
    EXPECT_EQ(r.p.fade_direction, 0);
    EXPECT_EQ(r.p.tabs().at(1).unresponsive, 0);
    // A second click stops nothing more.
    r.click_strip();
    EXPECT_EQ(r.ended(1), 1);
}

TEST(HungPage, TheOfferFollowsTheTabOnShow) {
    HungRig r;
    // A background tab's hang is not said while another tab is on show...
    r.from_tab(2, EventKind::PageUnresponsive, 1);
    EXPECT_FALSE(r.offer_shown());
    EXPECT_FALSE(r.strip_takes_clicks());
    // ...but is once its tab is shown, and goes again when the user leaves it.
    r.show_tab(2);
    ASSERT_EQ(r.p.current_tab, 2);
    EXPECT_TRUE(r.offer_shown());
    r.show_tab(1);
    EXPECT_FALSE(r.offer_shown());
    EXPECT_FALSE(r.strip_takes_clicks());
    r.click_strip();
    EXPECT_EQ(r.ended(2), 0);

    // A page that answers again withdraws its offer.
    r.show_tab(2);
    EXPECT_TRUE(r.offer_shown());
    r.from_tab(2, EventKind::PageUnresponsive, 0);
    EXPECT_FALSE(r.offer_shown());
    EXPECT_FALSE(r.strip_takes_clicks());

    // A new tab opened over a hung one takes the strip's offer away.
    r.from_tab(2, EventKind::PageUnresponsive, 1);
    EXPECT_TRUE(r.offer_shown());
    r.ui.raise(r.main(main_form::图形按钮_新建标签), EventKind::Clicked);
    ASSERT_EQ(r.p.current_tab, 3);
    EXPECT_FALSE(r.offer_shown());
}

// The offer is drawn opaque, over a strip already on show too; the strip's
// own texts keep their lighter look, also after an offer.
TEST(HungPage, TheOfferIsDrawnAtFullStrength) {
    HungRig r;
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "http://a.test/link");
    EXPECT_EQ(r.settled_opacity(), 200);
    r.from_tab(1, EventKind::PageUnresponsive, 1);
    EXPECT_EQ(r.settled_opacity(), 255);
    EXPECT_TRUE(r.offer_shown());
    r.from_tab(1, EventKind::PageUnresponsive, 0);
    r.settled_opacity();
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "http://a.test/other");
    EXPECT_EQ(r.settled_opacity(), 200);
}

// A click on the offer stops the page it was made for, even when the tabs
// were renumbered since; download news keeps its own click.
TEST(HungPage, TheClickStopsThePageTheOfferNames) {
    HungRig r;
    r.show_tab(2);
    r.from_tab(2, EventKind::PageUnresponsive, 1);
    const ControlRef hung = r.view(2);
    // Closing the first tab moves the hung one to the front.
    r.ui.raise(r.p.tabs().at(1).close_button, EventKind::Clicked);
    ASSERT_EQ(r.p.tabs().count(), 1);
    ASSERT_EQ(r.view(1), hung);
    EXPECT_TRUE(r.offer_shown());
    r.click_strip();
    EXPECT_EQ(r.ended(1), 1);
    EXPECT_FALSE(r.ui.window_exists(r.p.downloads_window));

    // News of a download over the offer: the click opens the downloads window.
    r.from_tab(1, EventKind::PageUnresponsive, 1);
    r.ui.raise(r.p.main_window, EventKind::DownloadStarted, 1, 0, 0, "a.zip", 9);
    EXPECT_FALSE(r.offer_shown());
    r.click_strip();
    EXPECT_TRUE(r.ui.window_exists(r.p.downloads_window));
    EXPECT_EQ(r.ended(1), 1);
}

}  // namespace
}  // namespace tavrel::testing
