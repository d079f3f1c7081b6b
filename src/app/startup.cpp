#include "app/startup.h"

#include "app/dispatch.h"
#include "app/shortcuts.h"
#include "app/single_instance.h"
#include "base/forms.h"
#include "base/program.h"
#include "frame/fullscreen.h"
#include "frame/layout.h"
#include "page/blocked_requests.h"
#include "page/dev_tools.h"
#include "page/favourites.h"
#include "page/find_in_page.h"
#include "page/hung_page.h"
#include "page/notices.h"
#include "page/own_pages.h"
#include "page/passwords.h"
#include "page/site_permissions.h"
#include "page/status_window.h"
#include "settings/browsing_settings.h"
#include "settings/settings_store.h"
#include "tabs/session.h"
#include "tabs/tab_model.h"
#include "tabs/tab_sleep.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// What follows the tabs from the layers above them: the title bar's buttons
// their number; the find strip, the page's question bar, the star,
// fullscreen and the offer to stop a hung page the tab on show.
class RoofTabObserver : public TabObserver {
public:
    explicit RoofTabObserver(Program& p) : p_(p) {}
    // The title buttons once per batch: a restored session inserts a
    // thousand tabs in one operation.
    void tab_inserted(TabId, int32_t) override { titles_due_ = true; }
    void tab_removed(TabId, int32_t) override {
        titles_due_ = true;
        // A closed tab's questions go with it.
        permission_bar_follow_tab(p_);
    }
    void changes_done() override {
        if (!titles_due_) return;
        titles_due_ = false;
        place_title_buttons(p_);
    }
    void selection_changed(TabId, TabId before) override {
        // The first tab's selection as the program starts: nothing follows
        // yet, and the favourites file is not read before it is needed.
        if (!before) return;
        find_follow_tab(p_);
        permission_bar_follow_tab(p_);
        show_favourite_state(p_);
        fullscreen_follows_tab(p_);
        update_stop_offer(p_);
        blocked_count_follows_tab(p_);
    }

private:
    Program& p_;
    bool titles_due_ = false;
};

// The module start-ups, in their fixed order. Only two of them do anything:
// the crash-reporting kit's (the eleventh) and the window margin's.
void run_module_startups(Program& p) {
    crash_kit_startup(*p.crash_kit);
    p.window_margin = 3;
}

struct Tooltip {
    uint32_t button;
    const char* text;
};

// The toolbar and title-bar hints. The Go hint is two lines that line up:
// a space ends the first, six spaces follow "Enter" in the second.
constexpr Tooltip kTooltips[] = {
    {main_form::图形按钮_后退, "后退"},
    {main_form::图形按钮_前进, "前进"},
    {main_form::图形按钮_主页, "主页"},
    {main_form::图形按钮_刷新, "刷新"},
    {main_form::图形按钮_收藏, "收藏夹"},
    {main_form::图形按钮_停止载入, "停止"},
    {main_form::图形按钮_配置, "配置"},
    {main_form::图形按钮_转到, "按 Ctrl+Enter 在新窗口中打开网页。 \r\n按 Enter      在当前窗口打开网页。"},
    {main_form::图形按钮_最小化, "最小化"},
    {main_form::图形按钮_最大化, "最大化"},
    {main_form::图形按钮_还原, "还原"},
    {main_form::图形按钮_退出程序, "退出程序"},
    {main_form::图形按钮_关闭标签, "关闭当前标签"},
};

constexpr const char* kDataNotWritableNotice = "无法保存网站数据：数据文件夹不可写";

}  // namespace

void create_program_state(Program& p) {
    p.maximised_size = std::make_unique<MaximisedSize>();
    p.frame_insets = std::make_unique<FrameInsets>();
    p.tab_table = std::make_unique<TabTable>();
    p.app_settings = std::make_unique<AppSettings>();
    p.restore_rect = std::make_unique<Rect>();
    p.crash_kit = std::make_unique<CrashKit>();
    p.rows_changed = handle_main_window_resize;
    p.own_page_wanted = write_own_page;
    watch_tab_looks(p);
    p.tabs().add_observer(std::make_unique<RoofTabObserver>(p));
}

void exit_cleanup(Program& p) {
    end_session(p);
    p.maximised_size.reset();
    p.frame_insets.reset();
    if (p.tab_table) p.tab_table->clear();
    p.tab_table.reset();
    p.app_settings.reset();
    p.restore_rect.reset();
    p.crash_kit.reset();
}

void crash_report_callback(const std::string&) {}

void on_end_requested(Program& p) {
    // The system, not the user, is asking (a shutdown, a terminal closing, a
    // service manager): nobody is there to answer a page's question, so the
    // program closes the way the exit button closes it, without asking.
    if (p.ui.window_exists(p.main_window)) p.ui.destroy(p.main_window);
}

void boot_program(Program& p) {
    create_program_state(p);
    p.ui.register_exit_routine([&p] { exit_cleanup(p); });
    run_module_startups(p);
    p.ui.set_event_sink([&p](const Event& e) { dispatch_event(p, e); });
    p.main_window =
        p.ui.load_window(p.ui.private_browsing() ? private_main_window_form() : main_window_form(), ControlRef{}, false);
}

int start_program(Program& p) {
    boot_program(p);
    p.ui.run_message_loop();
    p.ui.exit_program(0);
    return 0;
}

void on_main_window_created(Program& p) {
    CrashKitOptions options;
    options.report_routine = crash_report_callback;
    options.show_message = 0;
    options.end_thread_only = 0;
    options.hook_given = false;
    options.owner_class = "";
    options.number_option = 0;
    crash_kit_set_options(*p.crash_kit, p.ui, options);
    crash_kit_hook(*p.crash_kit, p.ui);

    std::string address = get_start_address(p);

    *p.frame_insets = FrameInsets{3, 3, 3, 3};

    // Without this the user would only find out at the next start, with
    // every site signed out.
    if (!p.ui.web_data_writable()) p.status_notice = kDataNotWritableNotice;
    announce_unseen_crash_report(p);

    // The first page is asked for as soon as the tab strip knows its side:
    // the engine starts its web process and the page's request while the
    // rest is set up. Nothing below shows before the window does, which
    // comes after this handler; the status window stays hidden until a
    // page has something to say, and events reach it only from the loop.
    apply_stored_settings(p);
    // Before the first tab: a keyword given on the command line is searched
    // where the user chose.
    apply_search_choice(p);
    apply_developer_tools_setting(p);
    p.caption_length = 16;
    start_session(p, address);
    start_tab_sleep(p);
    apply_spell_checking(p);

    p.status_window = p.ui.load_window(status_window_form(), p.main_window, false);
    place_status_window(p);
    set_toolbar_tooltips(p);
    announce_shortcut_keys(p);
}

void set_toolbar_tooltips(Program& p) {
    for (const auto& t : kTooltips)
        p.ui.set_tooltip(p.ui.native_handle(p.main(t.button)), t.text, false, false);
}

}  // namespace tavrel
