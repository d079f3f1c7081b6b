// What the browser says when a launch finds no program, and the notice of
// a start after a crash, whose click shows the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "page/notices.h"
#include "page_rig.h"

namespace tavrel::testing {
namespace {

using status_form::标签_状态文本;

struct NoticeRig : PageRig {
    NoticeRig() : PageRig(1) {}
    std::string caption() { return text(status(标签_状态文本), Prop::Caption); }
    bool shown() { return visible(p.status_window); }
    // The last click-through the status window was given: 0 it takes clicks.
    int last_click_through() {
        const std::string prefix = "set_click_through " + std::to_string(ui.native_handle(p.status_window)) + " ";
        auto& calls = static_cast<HeadlessNative&>(ui.native()).calls;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->rfind(prefix, 0) == 0) return std::stoi(it->substr(prefix.size()));
        return -1;
    }
};

TEST(Notices, ALaunchWithNoProgramIsSaidOnTheStrip) {
    struct Case {
        int32_t what, failed;
        std::string name, said;
    };
    const Case cases[] = {
        {0, 0, "mailto:", "没有程序可以打开“mailto:”链接"},
        {1, 0, "报告.zip", "没有程序可以打开“报告.zip”"},
        {2, 0, "Downloads", "没有程序可以打开文件夹“Downloads”"},
        {1, 1, "a.pdf", "无法启动打开“a.pdf”的程序"},
        {1, 0, "two\u2028lines\u202e.exe", "没有程序可以打开“two lines.exe”"},  // shown on one line, in order
        {1, 0, std::string(300, 'x'), "没有程序可以打开“" + std::string(78, 'x') + "\u2026”"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        NoticeRig r;
        r.ui.raise(r.p.main_window, EventKind::NoProgram, c.what, c.failed, 0, c.name);
        EXPECT_TRUE(r.shown());
        EXPECT_EQ(r.caption(), c.said);
    }
}

TEST(Notices, TheCrashNoticeWaitsForTheFirstPageAndItsClickOpensTheReport) {
    NoticeRig r;
    r.p.crash_report_path = "/home/u/.cache/tavrel/last-crash.txt";
    r.p.status_notice = kCrashNoticeText;
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "完毕");
    EXPECT_EQ(r.caption(), kCrashNoticeText);
    EXPECT_EQ(r.last_click_through(), 0);

    const int32_t tabs = r.p.tabs().count();
    r.ui.raise(r.status(标签_状态文本), EventKind::MouseDown);
    ASSERT_EQ(r.p.tabs().count(), tabs + 1);
    const auto& calls = r.web_calls(tabs + 1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "navigate " + r.p.crash_report_path), calls.end());
    EXPECT_EQ(r.last_click_through(), 1);
    EXPECT_EQ(r.p.fade_direction, 0);

    // Once gone, a click on the strip opens nothing.
    r.ui.raise(r.status(标签_状态文本), EventKind::MouseDown);
    EXPECT_EQ(r.p.tabs().count(), tabs + 1);
}

TEST(Notices, APageTextOverTheCrashNoticeLetsClicksThroughAgain) {
    NoticeRig r;
    r.p.crash_report_path = "/r/last-crash.txt";
    r.p.status_notice = kCrashNoticeText;
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "完毕");
    ASSERT_EQ(r.last_click_through(), 0);
    r.from_tab(1, EventKind::StatusTextChange, 0, 0, "http://127.0.0.1/link");
    EXPECT_EQ(r.last_click_through(), 1);
    const int32_t tabs = r.p.tabs().count();
    r.ui.raise(r.status(标签_状态文本), EventKind::MouseDown);
    EXPECT_EQ(r.p.tabs().count(), tabs);
}

#if defined(__unix__)
// A report the user was not told of waits for the first page; told once, the
// setting names it and the next start says nothing.
TEST(Notices, AKeptReportIsAnnouncedOnceAtStartUp) {
    const std::string dir = std::string(std::getenv("XDG_CACHE_HOME")) + "/tavrel";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/last-crash.txt";
    std::ofstream(path) << "Tavrel crash report\nwhat: segmentation fault\npid: 42\n";

    Rig first;
    first.boot();
    EXPECT_EQ(first.p.status_notice, kCrashNoticeText);
    EXPECT_EQ(first.p.crash_report_path, path);
    const std::string seen = first.ui.read_registry_text(RegistryRoot::CurrentUser, kCrashReportSeenKey, "");
    EXPECT_FALSE(seen.empty());

    Rig again;
    again.ui.write_registry_value(RegistryRoot::CurrentUser, kCrashReportSeenKey, seen);
    again.boot();
    EXPECT_EQ(again.p.status_notice, "");

    // A new crash is a new report: told again.
    std::ofstream(path) << "Tavrel crash report\nwhat: abort\npid: 43\n";
    Rig later;
    later.ui.write_registry_value(RegistryRoot::CurrentUser, kCrashReportSeenKey, seen);
    later.boot();
    EXPECT_EQ(later.p.status_notice, kCrashNoticeText);
    std::filesystem::remove(path);
}
#endif

}  // namespace
}  // namespace tavrel::testing
