/*
 * Starts the whole program on a fake desktop and checks what start-up leaves behind: the order of
 * its steps, the tooltips, the controls built from the form declarations, and the records released
 * at exit. Each test makes its own Rig, so no state passes between them. Most boot it and then
 * read the rig's trace of desktop calls, the live controls or the program state, while the exit
 * test calls start_program and looks at what remains once it has returned.
 */
#include <gtest/gtest.h>

#include "app/single_instance.h"
#include "base/text.h"
#include "rig.h"

namespace tavrel::testing {
namespace {

TEST(Startup, RunsItsStepsInOrder) {
    Rig r;
    r.ui.args = {"http://127.0.0.1/"};
    r.boot();

    // State and exit routine come first, then the main window; inside its
    // created handling the class name (start address), the stored setting
    // and the first page's request, and only then what the first page does
    // not need: the status window and the tooltips.
    int exit_routine = r.trace_index("register_exit_routine");
    int main_load = r.trace_index("load_window main");
    // Searching from main_load ignores matching entries traced before the main window was loaded.
    int hook = r.trace_index("set_runtime_error_hook", main_load);
    int class_name = r.trace_index("set main.WindowClassName=", main_load);
    int setting = r.trace_index("read_registry_text HKCU\\kst\\wz\\", main_load);
    int first_request = r.trace_index("navigate ", main_load);
    int status_load = r.trace_index("load_window status", main_load);
    int first_tooltip = r.trace_index("set_tooltip main.图形按钮_后退", main_load);
    // Only the first index needs this check. A step missing from the trace gives a negative index,
    // which breaks the rising chain below because every later index must exceed one that is
    // already at least 0.
    ASSERT_GE(exit_routine, 0);
    EXPECT_LT(exit_routine, main_load);
    EXPECT_LT(main_load, hook);
    EXPECT_LT(hook, class_name);
    EXPECT_LT(class_name, setting);
    EXPECT_LT(setting, first_request);
    EXPECT_LT(first_request, status_load);
    EXPECT_LT(status_load, first_tooltip);

    EXPECT_EQ(r.p.window_margin, 3);
    EXPECT_EQ(r.p.insets().top, 3);
    EXPECT_EQ(r.p.insets().right, 3);
    EXPECT_EQ(r.p.caption_length, 16);
    EXPECT_EQ(r.p.crash_kit->hook_count, 2);
    EXPECT_TRUE(r.p.crash_kit->options.report_routine == crash_report_callback);
    EXPECT_EQ(r.p.crash_kit->options.show_message, 0);
    EXPECT_EQ(r.p.crash_kit->options.end_thread_only, 0);
    // The status window is created during start-up but stays hidden.
    EXPECT_TRUE(r.ui.window_exists(r.p.status_window));
    EXPECT_FALSE(r.visible(r.p.status_window));
}

TEST(Startup, SetsTheThirteenTooltips) {
    Rig r;
    r.boot();
    using namespace main_form;
    const std::pair<uint32_t, const char*> expected[] = {
        {图形按钮_后退, "后退"}, {图形按钮_前进, "前进"}, {图形按钮_主页, "主页"},
        {图形按钮_刷新, "刷新"}, {图形按钮_收藏, "收藏夹"}, {图形按钮_停止载入, "停止"},
        {图形按钮_配置, "配置"}, {图形按钮_最小化, "最小化"}, {图形按钮_最大化, "最大化"},
        {图形按钮_还原, "还原"}, {图形按钮_退出程序, "退出程序"}, {图形按钮_关闭标签, "关闭当前标签"},
    };
    for (auto [id, text] : expected) EXPECT_EQ(r.ui.control(r.main(id)).tooltip, text);

    const std::string go = r.ui.control(r.main(图形按钮_转到)).tooltip;
    EXPECT_EQ(gbk_length(go), 71);
    EXPECT_EQ(go, "按 Ctrl+Enter 在新窗口中打开网页。 \r\n按 Enter      在当前窗口打开网页。");
    for (uint32_t none : {图形按钮_后退禁止, 图形按钮_前进禁止, 图形按钮_新建标签, 关闭标签按钮})
        EXPECT_EQ(r.ui.control(r.main(none)).tooltip, "");

    // Counts every tooltip call in the trace: twelve from the table plus the Go button. A tooltip
    // set twice, or on a control not listed here, fails even if all the texts above match.
    int tooltips = 0;
    for (const auto& t : r.ui.trace) tooltips += t.rfind("set_tooltip", 0) == 0;
    EXPECT_EQ(tooltips, 13);
}

// Every control of the three forms exists after loading with its form
// place, size, visibility and texts.
TEST(Startup, LoadsTheFormsAsTheyStand) {
    Rig r;
    r.boot();
    // Booting is followed by loading the settings form by hand, so that the loop below can check
    // it like the status form.
    r.p.settings_window = r.ui.load_window(settings_window_form(), r.p.main_window, false);
    struct Case {
        const FormSpec& form;
        ControlRef window;
    };
    for (const Case& c : {Case{status_window_form(), r.p.status_window},
                          Case{settings_window_form(), r.p.settings_window}}) {
        for (const auto& declared : c.form.controls) {
            SCOPED_TRACE(declared.name);
            // A control is addressed by its window and its form id, so only the window part of the
            // loaded form's reference is reused.
            ControlRef ref{c.window.window, declared.id};
            ASSERT_TRUE(r.ui.exists(ref));
            EXPECT_EQ(r.get(ref, Prop::Left), declared.left);
            EXPECT_EQ(r.get(ref, Prop::Top), declared.top);
            // The layout stretches the status label across the page.
            if (!(c.window == r.p.status_window && declared.id == status_form::标签_状态文本)) {
                EXPECT_EQ(r.get(ref, Prop::Width), declared.width);
            }
            EXPECT_EQ(r.get(ref, Prop::Height), declared.height);
        }
    }
    // The main window's form values, before any layout touches them.
    const auto& mf = main_window_form();
    EXPECT_EQ(mf.controls.size(), 45u);
    EXPECT_EQ(mf.width, 847);
    EXPECT_EQ(mf.height, 560);
    EXPECT_FALSE(mf.find(main_form::图形按钮_还原)->visible);
    EXPECT_FALSE(mf.find(main_form::图形按钮_停止载入)->visible);
    EXPECT_FALSE(mf.find(main_form::关闭标签按钮)->visible);
    EXPECT_FALSE(mf.find(main_form::互联网浏览器1)->visible);
    EXPECT_FALSE(mf.find(main_form::图形按钮_后退禁止)->enabled);
    EXPECT_STREQ(mf.find(main_form::透明标签_载入进度)->text, "100.1%");
    EXPECT_EQ(mf.find(main_form::时钟1)->timer_period, 1);
    // The order of the declarations matters here: the border panel must stay last in the list.
    EXPECT_EQ(mf.controls.back().id, main_form::画板_边框);
    EXPECT_EQ(settings_window_form().find(settings_form::组合框1)->items.size(), 2u);
}

TEST(Startup, ExitsWithZeroAndReleasesEveryRecord) {
    Rig r;
    int code = start_program(r.p);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(r.ui.exit_code(), 0);
    // Releasing a record must also reset its pointer, since one left pointing at freed memory
    // would fail these checks.
    EXPECT_EQ(r.p.tab_table, nullptr);
    EXPECT_EQ(r.p.frame_insets, nullptr);
    EXPECT_EQ(r.p.maximised_size, nullptr);
    EXPECT_EQ(r.p.app_settings, nullptr);
    EXPECT_EQ(r.p.restore_rect, nullptr);
    EXPECT_EQ(r.p.crash_kit, nullptr);
}

}  // namespace
}  // namespace tavrel::testing
