// Random opens, closes, selections and title changes against a reference
// model: the tabs' identities in strip order and the strip's selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tabs_fixture.h"

namespace tavrel::testing {
namespace {

// What the user sees: which pages, in which order, and which is on show.
// The strip keeps its selection when another header goes (the position
// shifting), and when the selected header itself goes it selects the header
// now at that place, or the last one.
struct Model {
    std::vector<uint32_t> pages;  // browser ids, strip order
    int selected = 0;

    int count() const { return int(pages.size()); }

    void remove_header(int position, int headers_before) {
        if (position < selected) --selected;
        else if (position == selected) selected = std::min(position, headers_before - 2);
    }
    // A close by a tab's button or the strip: the first position stays and
    // the second tab's page moves into it.
    void close(int position) {
        if (count() == 1) return;  // reloaded, never closed
        if (position != 0) return discard(position);
        int headers = count();
        pages.erase(pages.begin());
        remove_header(1, headers);
    }
    // A close by the title bar (and by close() for other positions).
    void discard(int position) {
        if (count() == 1) return;
        int headers = count();
        pages.erase(pages.begin() + position);
        if (position == headers - 1) selected = headers - 2;
        remove_header(position, headers);
    }
};

std::string random_title(std::mt19937& rng) {
    static const char* pieces[] = {"a", "Page", " ", "中", "文", "标题", "0123456789", "é"};
    std::string t;
    for (uint32_t k = rng() % 8; k > 0; --k) t += pieces[rng() % 8];
    return t;
}

TEST(TabModel, ThousandRandomStepsKeepTableStripAndModelTogether) {
    TabsRig r;
    Model m;
    m.pages.push_back(r.view(1).control);
    std::mt19937 rng(20240611u);
    int opens = 0, closes = 0, selections = 0, titles = 0;

    for (int step = 0; step < 1000; ++step) {
        const int n = r.count();
        const uint32_t dice = rng() % 100;
        std::string what;
        bool closed = false;
        if (dice < 22 && n < 14) {
            r.open("http://127.0.0.1/" + std::to_string(step));
            m.pages.push_back(r.view(r.count()).control);
            m.selected = m.count() - 1;
            what = "open";
            ++opens;
        } else if (dice < 45) {
            int q = int(rng() % uint32_t(n));
            r.click_close_button(q);
            m.close(q);
            what = "close button " + std::to_string(q);
            closed = true;
        } else if (dice < 60) {
            int q = int(rng() % uint32_t(n));
            r.strip_close(q);
            m.close(q);
            what = "strip close " + std::to_string(q);
            closed = true;
        } else if (dice < 70) {
            int q = r.selected();
            r.title_bar_close();
            m.discard(q);
            what = "title-bar close";
            closed = true;
        } else if (dice < 88) {
            int q = int(rng() % uint32_t(n));
            r.select_in_strip(q);
            m.selected = q;
            what = "select " + std::to_string(q);
            ++selections;
        } else {
            int t = 1 + int(rng() % uint32_t(n));
            std::string title = random_title(rng);
            r.ui.set_location(r.view(t), "http://127.0.0.1/t" + std::to_string(step), title);
            r.ui.raise(r.view(t), EventKind::TitleChange, 0, 0, 0, title);
            EXPECT_EQ(r.hint(t - 1), title);
            what = "title of " + std::to_string(t);
            ++titles;
        }
        closes += closed;
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);

        ASSERT_TRUE(r.ui.runtime_errors.empty()) << r.ui.runtime_errors.front();
        ASSERT_EQ(check_tab_invariants(r.p), "");
        std::vector<uint32_t> pages;
        for (int i = 1; i <= r.count(); ++i) pages.push_back(r.view(i).control);
        ASSERT_EQ(pages, m.pages);
        ASSERT_EQ(r.p.current_tab, m.selected + 1);
        ASSERT_EQ(r.ui.live_clones_of(r.main(main_form::互联网浏览器1)).size(), pages.size());
        ASSERT_EQ(r.ui.live_clones_of(r.main(main_form::关闭标签按钮)).size(), pages.size());
        if (closed && r.count() == 1) {
            ASSERT_EQ(r.p.caption_length, 16);
        }
        ASSERT_GE(r.p.caption_length, 1);
    }
    // The walk reached every kind of step often enough to mean something.
    EXPECT_GT(opens, 100);
    EXPECT_GT(closes, 150);
    EXPECT_GT(selections, 100);
    EXPECT_GT(titles, 50);
}

}  // namespace
}  // namespace tavrel::testing
