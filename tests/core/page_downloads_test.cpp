#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/downloads.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

namespace d = downloads_form;

struct DownloadRig : PageRig {
    DownloadRig() : PageRig(1) {}

    void started(uint64_t id, bool click, uint32_t page, const std::string& name) {
        ui.raise(p.main_window, EventKind::DownloadStarted, click ? 1 : 0, int32_t(page), 0, name, id);
    }
    void progress(uint64_t id, int32_t percent, int32_t total = 0, int32_t received = 0, const std::string& name = {}) {
        ui.raise(p.main_window, EventKind::DownloadProgress, percent, total, received, name, id);
    }
    void finished(uint64_t id, const std::string& name) {
        ui.raise(p.main_window, EventKind::DownloadFinished, 0, 0, 0, name, id);
    }
    void failed(uint64_t id, int32_t reason) { ui.raise(p.main_window, EventKind::DownloadFailed, reason, 0, 0, {}, id); }

    std::vector<std::string> calls() {
        auto c = ui.download_calls;
        ui.download_calls.clear();
        return c;
    }
    std::string strip() { return text(status(status_form::标签_状态文本), Prop::Caption); }
    bool strip_takes_clicks() {
        auto& c = static_cast<HeadlessNative&>(ui.native()).calls;
        std::string handle = std::to_string(ui.native_handle(p.status_window));
        for (auto it = c.rbegin(); it != c.rend(); ++it)
            if (it->rfind("set_click_through " + handle, 0) == 0) return it->back() == '0';
        return false;
    }
    ControlRef dl(uint32_t control) { return {p.downloads_window.window, control}; }
    void click(uint32_t control) { ui.raise(dl(control), EventKind::Clicked); }
    std::string row(int r) { return text(dl(d::row_name(r)), Prop::Caption) + " | " + text(dl(d::row_state(r)), Prop::Caption); }
    std::string buttons(int r) {
        std::string s = visible(dl(d::row_primary(r))) ? text(dl(d::row_primary(r)), Prop::Caption) : "-";
        return s + "/" + (visible(dl(d::row_secondary(r))) ? text(dl(d::row_secondary(r)), Prop::Caption) : "-");
    }
};

using Calls = std::vector<std::string>;

TEST(Downloads, APageGetsOneDownloadUnaskedAndTheUserDecidesOnMore) {
    DownloadRig r;
    r.started(1, false, 7, "a.csv");
    EXPECT_EQ(r.calls(), Calls{"take 1"});
    // The second unasked one waits; the strip asks, and takes clicks.
    r.started(2, false, 7, "b.csv");
    EXPECT_EQ(r.calls(), Calls{});
    EXPECT_NE(r.strip().find("b.csv"), std::string::npos);
    EXPECT_NE(r.strip().find("允许"), std::string::npos);
    EXPECT_TRUE(r.strip_takes_clicks());
    // While it waits, the page's further ones are dropped.
    r.started(3, false, 7, "c.csv");
    EXPECT_EQ(r.calls(), Calls{"cancel 3"});
    // Clicks and other pages are not held.
    r.started(4, true, 7, "d.csv");
    r.started(5, false, 8, "e.csv");
    EXPECT_EQ(r.calls(), (Calls{"take 4", "take 5"}));

    // A click on the strip opens the list, where the question is answered.
    r.ui.raise(r.status(status_form::标签_状态文本), EventKind::MouseDown);
    ASSERT_TRUE(r.ui.window_exists(r.p.downloads_window));
    EXPECT_EQ(r.row(2), "b.csv | 等待您决定：网页未经点击要求下载此文件");
    EXPECT_EQ(r.buttons(2), "允许/拒绝");
    r.click(d::row_primary(2));
    EXPECT_EQ(r.calls(), Calls{"take 2"});
    r.started(6, false, 7, "f.csv");  // the page is trusted from now on
    EXPECT_EQ(r.calls(), Calls{"take 6"});

    // Saying no drops the waiting one and every later one of that page.
    r.started(7, false, 8, "g.csv");
    r.click(d::row_secondary(0));
    EXPECT_EQ(r.calls(), Calls{"cancel 7"});
    r.failed(7, 1);  // the engine's answer to our cancel
    EXPECT_EQ(r.row(0), "g.csv | 已拒绝");
    r.started(8, false, 8, "h.csv");
    EXPECT_EQ(r.calls(), Calls{"cancel 8"});
}

TEST(Downloads, TheStripReportsProgressAndOutcomeAroundThePagesOwnTexts) {
    DownloadRig r;
    r.started(1, true, 1, "预算.xlsx");
    EXPECT_EQ(r.strip(), "正在下载 预算.xlsx");
    EXPECT_TRUE(r.visible(r.p.status_window));
    r.progress(1, 45, 2048, 921, "预算 (1).xlsx");  // the name it got beside a file of the same name
    EXPECT_EQ(r.strip(), "正在下载 预算 (1).xlsx  45%");
    // A link under the pointer takes the strip (and the pointer passes
    // through to the page again); progress does not push it away; when the
    // link text goes, the news comes back.
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "http://127.0.0.1/x");
    EXPECT_FALSE(r.strip_takes_clicks());
    r.progress(1, 60, 2048, 1228);
    EXPECT_EQ(r.strip(), "http://127.0.0.1/x");
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "");
    EXPECT_EQ(r.strip(), "正在下载 预算 (1).xlsx  60%");
    EXPECT_TRUE(r.strip_takes_clicks());

    r.finished(1, "预算 (1).xlsx");
    EXPECT_EQ(r.strip(), "下载完成：预算 (1).xlsx");
    ControlRef timer = r.status(status_form::时钟_下载提示);
    EXPECT_GT(r.get(timer, Prop::TimerPeriod), 0);
    r.ui.tick(timer);
    EXPECT_EQ(r.get(timer, Prop::TimerPeriod), 0);
    EXPECT_FALSE(r.strip_takes_clicks());
    EXPECT_EQ(r.p.fade_direction, 0);  // fading out
    // With no news on it, a click on the strip opens nothing.
    r.ui.raise(r.status(status_form::标签_状态文本), EventKind::MouseDown);
    EXPECT_FALSE(r.ui.window_exists(r.p.downloads_window));

    r.started(2, true, 1, "x.zip");
    r.failed(2, 0);
    EXPECT_EQ(r.strip(), "下载失败：x.zip");

    // The server names the file: its name reaches the strip and the list on one line.
    r.started(3, true, 1, "two\u2028lines\u0085.csv");
    EXPECT_EQ(r.strip(), "正在下载 two lines .csv");
    r.ui.raise(r.status(status_form::标签_状态文本), EventKind::MouseDown);
    ASSERT_TRUE(r.ui.window_exists(r.p.downloads_window));
    EXPECT_EQ(r.text(r.dl(d::row_name(0)), Prop::Caption), "two lines .csv");
}

TEST(Downloads, TheWindowListsNewestFirstWithTheActionsOfEachState) {
    DownloadRig r;
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'J', 1);  // Ctrl+J
    ASSERT_TRUE(r.ui.window_exists(r.p.downloads_window));
    EXPECT_TRUE(r.visible(r.dl(d::标签_无下载)));

    r.started(1, true, 1, "done.pdf");
    r.progress(1, 100, 3072, 3072);
    r.finished(1, "done.pdf");
    r.started(2, true, 1, "broken.bin");
    r.failed(2, 0);
    r.started(3, true, 1, "big.iso");
    r.progress(3, 12, 10240, 1229);
    r.calls();
    EXPECT_FALSE(r.visible(r.dl(d::标签_无下载)));
    EXPECT_EQ(r.row(0), "big.iso | 正在下载  12%  1.2 MB / 10.0 MB");
    EXPECT_EQ(r.row(1), "broken.bin | 下载失败：连接中断或服务器出错");
    EXPECT_EQ(r.row(2), "done.pdf | 已完成  3.0 MB");
    EXPECT_EQ(r.buttons(0), "取消/-");
    EXPECT_EQ(r.buttons(1), "重试/-");
    EXPECT_EQ(r.buttons(2), "打开/文件夹");
    EXPECT_FALSE(r.visible(r.dl(d::row_name(3))));

    r.click(d::row_primary(0));
    r.click(d::row_primary(2));
    r.click(d::row_secondary(2));
    r.click(d::按钮_打开文件夹);
    EXPECT_EQ(r.calls(), (Calls{"cancel 3", "open 1", "folder 1", "folder 0"}));
    // A retry is a new download: the failed row makes way for it.
    r.click(d::row_primary(1));
    EXPECT_EQ(r.calls(), Calls{"retry 2"});
    EXPECT_EQ(r.row(1), "done.pdf | 已完成  3.0 MB");

    // More than a window of rows: pages.
    for (uint64_t id = 10; id < 20; ++id) r.started(id, true, 1, "f" + std::to_string(id));
    EXPECT_TRUE(r.visible(r.dl(d::按钮_下一页)));
    EXPECT_EQ(r.text(r.dl(d::标签_页码), Prop::Caption), "1-8/12");
    r.click(d::按钮_下一页);
    EXPECT_EQ(r.text(r.dl(d::标签_页码), Prop::Caption), "9-12/12");
    EXPECT_EQ(r.row(3), "done.pdf | 已完成  3.0 MB");
    EXPECT_FALSE(r.visible(r.dl(d::row_name(4))));
}

TEST(Downloads, CtrlJIsTakenFromTheWindowAndCtrlShiftJIsNot) {
    DownloadRig r;
    const auto& keys = r.ui.shortcut_keys;
    EXPECT_NE(std::find(keys.begin(), keys.end(), std::pair<int32_t, int32_t>{'J', 1}), keys.end());
    EXPECT_EQ(std::find(keys.begin(), keys.end(), std::pair<int32_t, int32_t>{'J', 3}), keys.end());
    r.ui.raise(r.p.main_window, EventKind::ShortcutKey, 'J', 1 | 2);  // Ctrl+Shift+J is no command
    EXPECT_FALSE(r.ui.window_exists(r.p.downloads_window));
}

}  // namespace
}  // namespace tavrel::testing
