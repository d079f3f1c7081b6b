// The browser's own messages in the status window, and the end the system asks for.
#include <gtest/gtest.h>

#include <string>

#include "page/status_window.h"
#include "rig.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {
namespace {

// The notice waits for the end of the first load on show, comes once, and
// is the browser's own text.
TEST(StatusNotice, AnUnwritableDataFolderIsReportedOnceAfterTheFirstLoad) {
    for (bool writable : {true, false}) {
        SCOPED_TRACE(writable);
        Rig r;
        r.ui.data_writable = writable;
        r.boot_and_activate();
        const ControlRef view = r.p.tabs().at(1).browser;
        const ControlRef label = r.status(status_form::标签_状态文本);
        r.ui.raise(view, EventKind::StatusTextChange, 0, 0, 0, "");  // the pointer over a loading page
        EXPECT_FALSE(r.visible(r.p.status_window));
        r.ui.raise(view, EventKind::StatusTextChange, 0, 0, 0, "完毕");
        EXPECT_EQ(r.visible(r.p.status_window), !writable);
        EXPECT_EQ(r.text(label, Prop::Caption), writable ? "" : "无法保存网站数据：数据文件夹不可写");
        while (r.ui.tick(r.status(status_form::时钟_渐隐显示))) {
        }
        EXPECT_EQ(r.visible(r.p.status_window), !writable);  // it stays for the user to read

        // A link and the next load's end go the usual way.
        r.ui.raise(view, EventKind::StatusTextChange, 0, 0, 0, "http://127.0.0.1/a");
        EXPECT_EQ(r.text(label, Prop::Caption), "http://127.0.0.1/a");
        while (r.ui.tick(r.status(status_form::时钟_渐隐显示))) {
        }
        r.ui.raise(view, EventKind::StatusTextChange, 0, 0, 0, "完毕");
        while (r.ui.tick(r.status(status_form::时钟_渐隐显示))) {
        }
        EXPECT_FALSE(r.visible(r.p.status_window));
        EXPECT_TRUE(r.p.status_notice.empty());
    }
}

TEST(Ending, AnEndRequestClosesTheMainWindowWithoutAsking) {
    Rig r;
    r.boot_and_activate();
    r.ui.raise(r.p.main_window, EventKind::EndRequested);
    EXPECT_FALSE(r.ui.window_exists(r.p.main_window));
}

}  // namespace
}  // namespace tavrel::testing
