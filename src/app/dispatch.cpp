/*
 * Takes one platform event at a time and runs at most one handler for it, found by a top-down
 * search of a fixed table keyed on form, control and event kind. The matching row picks the values
 * its handler needs out of the event and passes them on with the shared Program. Fixed steps
 * surround the search: a new window's ref is stored first, the session and tab notes come before
 * the handler, and the tab, sleep and session calls follow it even when no row matched. A row for
 * one control must stand above its form's catch-all row for the same kind.
 */
#include "app/dispatch.h"

#include <climits>
#include <cstdint>
#include <exception>
#include <functional>

#include "app/shortcuts.h"
#include "app/startup.h"
#include "base/forms.h"
#include "base/program.h"
#include "frame/border_drag.h"
#include "frame/fullscreen.h"
#include "frame/fullscreen_notice.h"
#include "frame/layout.h"
#include "frame/work_area.h"
#include "page/blocked_requests.h"
#include "page/notices.h"
#include "page/address_bar.h"
#include "page/browser_events.h"
#include "page/dev_tools.h"
#include "page/downloads.h"
#include "page/find_in_page.h"
#include "page/hung_page.h"
#include "page/page_info.h"
#include "page/reader_view.h"
#include "page/passwords.h"
#include "page/site_settings_rows.h"
#include "page/site_policies.h"
#include "base/page_info_form.h"
#include "page/favourites.h"
#include "page/progress_label.h"
#include "page/site_permissions.h"
#include "page/status_window.h"
#include "page/zoom.h"
#include "page/history_window.h"
#include "page/progress_label.h"
#include "page/status_window.h"
#include "page/suggestions.h"
#include "settings/browsing_settings.h"
#include "settings/clear_data.h"
#include "settings/settings_dialog.h"
#include "tabs/session.h"
#include "tabs/navigation.h"
#include "tabs/tab_close.h"
#include "tabs/tab_menu.h"
#include "tabs/tab_model.h"
#include "tabs/tab_overflow.h"
#include "tabs/tab_sleep.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

using Handler = void (*)(Program&, const Event&);

// One row of the table. The first three fields are the key and the last is what runs; the rows are
// written as bare brace lists, so the order of the fields here is the order of the values in each
// row. Two rows may share a key without an error, but only the upper one is ever reached.
struct Binding {
    // Control ids are compared only together with the form, so they need to be distinct only
    // within one form. The id 0 shows it: it appears under nine forms here, each time for that
    // form's own window.
    FormId form;
    // kAnyControl stands for each id except 0, so a window's own events need a row of their own.
    // Such a catch-all row must come after the rows that name a control of the same form and kind,
    // or it would take their events.
    uint32_t control;  // 0: the window itself
    // One control may have many rows that differ only here. The address box has six: GotFocus,
    // LostFocus, KeyPressed, CharInput, IdentityClicked and ReaderClicked.
    EventKind kind;
    // A plain function pointer, so the lambdas in the rows cannot capture anything: all they use
    // comes from the Program and the event. What a, b, c, text and request mean depends on the
    // kind, and the row does the conversion. CloseAnswered tests a != 0 while NavigateComplete
    // tests a == 1, so an a of 2 is true for the first and false for the second. DownloadStarted
    // widens b through uint32_t, so -1 arrives as 4294967295 and is not sign-extended to 64 bits.
    Handler handler;
};

namespace m = main_form;
namespace s = status_form;
namespace c = settings_form;
using K = EventKind;

// A row for every control of its window.
constexpr uint32_t kAnyControl = UINT32_MAX;

// Which handler serves which event. An event that no row binds is not handled.
const Binding kBindings[] = {
    // main window
    {FormId::Main, 0, K::Created, [](Program& p, const Event&) { on_main_window_created(p); }},
    {FormId::Main, 0, K::SizeChanged, [](Program& p, const Event&) { handle_main_window_resize(p); }},
    {FormId::Main, 0, K::PositionChanged, [](Program& p, const Event&) { on_main_window_position_changed(p); }},
    {FormId::Main, 0, K::FirstActivated, [](Program& p, const Event&) { on_main_window_first_activated(p); }},
    {FormId::Main, 0, K::CloseRequested, [](Program& p, const Event&) { request_exit(p); }},
    {FormId::Main, 0, K::EndRequested, [](Program& p, const Event&) { on_end_requested(p); }},
    // title bar
    {FormId::Main, m::图形按钮_最大化, K::Clicked, [](Program& p, const Event&) { toggle_maximise(p); }},
    {FormId::Main, m::图形按钮_还原, K::Clicked, [](Program& p, const Event&) { toggle_maximise(p); }},
    {FormId::Main, m::标题标签, K::DoubleClicked, [](Program& p, const Event&) { toggle_maximise(p); }},
    {FormId::Main, m::标题标签, K::MouseDown, [](Program& p, const Event&) { on_title_label_mouse_down(p); }},
    {FormId::Main, m::图形按钮_最小化, K::Clicked, [](Program& p, const Event&) { on_minimise_clicked(p); }},
    {FormId::Main, m::图形按钮_退出程序, K::Clicked, [](Program& p, const Event&) { on_exit_clicked(p); }},
    {FormId::Main, m::图形按钮_关闭标签, K::Clicked, [](Program& p, const Event&) { on_close_current_tab_clicked(p); }},
    // tabs
    {FormId::Main, m::图形按钮_新建标签, K::Clicked, [](Program& p, const Event&) { on_new_tab_clicked(p); }},
    {FormId::Main, m::关闭标签按钮, K::Clicked, [](Program& p, const Event&) { on_tab_close_button_clicked(p); }},
    {FormId::Main, m::高级选择夹_网页, K::TabSelected, [](Program& p, const Event&) { refresh_selected_tab(p); }},
    {FormId::Main, m::高级选择夹_网页, K::TabClose, [](Program& p, const Event& e) { on_tab_strip_tab_close(p, e.a); }},
    {FormId::Main, m::高级选择夹_网页, K::TabsScrolled, [](Program& p, const Event&) { on_tab_strip_scrolled(p); }},
    {FormId::Main, m::高级选择夹_网页, K::TabMoved, [](Program& p, const Event& e) { on_tab_dropped(p, e.a, e.b); }},
    {FormId::Main, m::高级选择夹_网页, K::TabMenuRequested, [](Program& p, const Event& e) { on_tab_menu_requested(p, e.a); }},
    {FormId::Main, m::高级选择夹_网页, K::TabSoundClicked, [](Program& p, const Event& e) { on_tab_sound_clicked(p, e.a); }},
    {FormId::Main, m::高级选择夹_网页, K::TabHovered, [](Program& p, const Event& e) { on_tab_hovered(p, e.a); }},
    // toolbar
    {FormId::Main, m::图形按钮_后退, K::Clicked, [](Program& p, const Event&) { on_back_clicked(p); }},
    {FormId::Main, m::图形按钮_前进, K::Clicked, [](Program& p, const Event&) { on_forward_clicked(p); }},
    {FormId::Main, m::图形按钮_主页, K::Clicked, [](Program& p, const Event&) { on_home_clicked(p); }},
    {FormId::Main, m::图形按钮_刷新, K::Clicked, [](Program& p, const Event&) { on_refresh_clicked(p); }},
    {FormId::Main, m::图形按钮_停止载入, K::Clicked, [](Program& p, const Event&) { on_stop_clicked(p); }},
    {FormId::Main, m::图形按钮_配置, K::Clicked, [](Program& p, const Event&) { on_settings_button_clicked(p); }},
    {FormId::Main, m::图形按钮_收藏, K::Clicked, [](Program& p, const Event&) { on_favourites_button_clicked(p); }},
    // address bar
    {FormId::Main, m::图形按钮_转到, K::Clicked, [](Program& p, const Event&) { on_go_clicked(p); }},
    {FormId::Main, m::地址编辑框, K::GotFocus, [](Program& p, const Event&) { on_address_got_focus(p); }},
    {FormId::Main, m::地址编辑框, K::LostFocus, [](Program& p, const Event&) { on_address_lost_focus(p); }},
    {FormId::Main, m::地址编辑框, K::KeyPressed, [](Program& p, const Event& e) { on_address_key_pressed(p, e.a, e.b); }},
    {FormId::Main, m::地址编辑框, K::CharInput, [](Program& p, const Event& e) { on_address_char_input(p, e.a); }},
    // find strip
    {FormId::Main, m::查找编辑框, K::KeyPressed, [](Program& p, const Event& e) { on_find_box_key(p, e.a, e.b); }},
    {FormId::Main, m::查找编辑框, K::CharInput, [](Program& p, const Event&) { on_find_box_char(p); }},
    {FormId::Main, m::按钮_上一个, K::Clicked, [](Program& p, const Event&) { find_step(p, -1); }},
    {FormId::Main, m::按钮_下一个, K::Clicked, [](Program& p, const Event&) { find_step(p, 1); }},
    {FormId::Main, m::按钮_关闭查找, K::Clicked, [](Program& p, const Event&) { close_find(p); }},
    {FormId::Main, m::时钟_查找, K::TimerTick, [](Program& p, const Event&) { on_find_timer_tick(p); }},
    // progress
    {FormId::Main, m::时钟1, K::TimerTick, [](Program& p, const Event&) { on_progress_timer_tick(p); }},
    // frame
    {FormId::Main, m::画板_边框, K::MouseMove, [](Program& p, const Event& e) { on_frame_mouse_move(p, e.a, e.b); }},
    {FormId::Main, m::画板_边框, K::MouseDown, [](Program& p, const Event&) { on_frame_mouse_down(p); }},
    // every tab's web view
    {FormId::Main, m::互联网浏览器1, K::BeforeNavigate, [](Program& p, const Event&) { on_before_navigate(p); }},
    {FormId::Main, m::互联网浏览器1, K::NewWindowRequested, [](Program& p, const Event& e) { on_new_window_requested(p, e.request); }},
    {FormId::Main, m::互联网浏览器1, K::NavigateComplete, [](Program& p, const Event& e) { on_navigate_complete(p, e.text, e.a == 1); }},
    {FormId::Main, m::互联网浏览器1, K::DownloadBegin, [](Program& p, const Event&) { on_download_begin(p); }},
    {FormId::Main, m::互联网浏览器1, K::DownloadComplete, [](Program& p, const Event&) { on_download_complete(p); }},
    {FormId::Main, m::互联网浏览器1, K::TitleChange, [](Program& p, const Event& e) { on_title_change(p, e.text); }},
    {FormId::Main, m::互联网浏览器1, K::CommandStateChange, [](Program& p, const Event& e) { on_command_state_change(p, e.a, e.b); }},
    {FormId::Main, m::互联网浏览器1, K::CloseAnswered, [](Program& p, const Event& e) { on_close_answered(p, e.a != 0); }},
    {FormId::Main, m::互联网浏览器1, K::PageUnresponsive, [](Program& p, const Event& e) { on_page_unresponsive(p, e.a); }},
    {FormId::Main, m::互联网浏览器1, K::PopupsBlocked, [](Program& p, const Event& e) { on_popups_blocked(p, e.a); }},
    {FormId::Main, m::互联网浏览器1, K::RequestsBlocked, [](Program& p, const Event& e) { on_requests_blocked(p, e.a); }},
    {FormId::Main, m::互联网浏览器1, K::PageFullscreen, [](Program& p, const Event& e) { on_page_fullscreen(p, e.a != 0, e.b, e.c); }},
    {FormId::Main, m::互联网浏览器1, K::OpenLinkInNewTab, [](Program& p, const Event& e) { open_link_in_new_tab(p, e.text, e.a != 0); }},
    {FormId::Main, m::互联网浏览器1, K::PageClosed, [](Program& p, const Event&) { on_page_closed(p); }},
    {FormId::Main, m::互联网浏览器1, K::ViewSourceAsked, [](Program& p, const Event&) { view_source_of_sender(p); }},
    {FormId::Main, m::互联网浏览器1, K::PageSaved, [](Program& p, const Event& e) { on_page_saved(p, e.a != 0, e.text); }},
    {FormId::Main, m::互联网浏览器1, K::SecurityChange, [](Program& p, const Event& e) { on_security_change(p, e.a); }},
    {FormId::Main, m::互联网浏览器1, K::ProgressChange, [](Program& p, const Event& e) { on_progress_change(p, e.a, e.b); }},
    {FormId::Main, m::互联网浏览器1, K::FindMatches, [](Program& p, const Event& e) { on_find_matches(p, e.a); }},
    {FormId::Main, m::互联网浏览器1, K::PermissionRequested, [](Program& p, const Event& e) { on_permission_requested(p, e.request, e.a != 0, e.b); }},
    {FormId::Main, m::互联网浏览器1, K::PermissionQueried, [](Program& p, const Event& e) { on_permission_queried(p, e.request); }},
    // the question bar above the page
    {FormId::Main, m::按钮_权限允许, K::Clicked, [](Program& p, const Event&) { on_permission_bar_clicked(p, m::按钮_权限允许); }},
    {FormId::Main, m::按钮_权限拒绝, K::Clicked, [](Program& p, const Event&) { on_permission_bar_clicked(p, m::按钮_权限拒绝); }},
    {FormId::Main, m::按钮_始终允许, K::Clicked, [](Program& p, const Event&) { on_permission_bar_clicked(p, m::按钮_始终允许); }},
    {FormId::Main, m::按钮_关闭权限栏, K::Clicked, [](Program& p, const Event&) { on_permission_bar_clicked(p, m::按钮_关闭权限栏); }},
    {FormId::Main, m::互联网浏览器1, K::StatusTextChange, [](Program& p, const Event& e) { on_status_text_change(p, e.text); }},
    {FormId::Main, m::互联网浏览器1, K::AudioStateChange, [](Program& p, const Event& e) { on_audio_state_change(p, e.a != 0); }},
    // downloads and keys, reported on the main window
    {FormId::Main, 0, K::DownloadStarted, [](Program& p, const Event& e) { on_download_started(p, e.request, e.a != 0, uint64_t(uint32_t(e.b)), e.text); }},
    {FormId::Main, 0, K::DownloadProgress, [](Program& p, const Event& e) { on_download_progress(p, e.request, e.a, e.b, e.c, e.text); }},
    {FormId::Main, 0, K::DownloadFinished, [](Program& p, const Event& e) { on_download_finished(p, e.request, e.text); }},
    {FormId::Main, 0, K::DownloadFailed, [](Program& p, const Event& e) { on_download_failed(p, e.request, e.a); }},
    {FormId::Main, 0, K::ShortcutKey, [](Program& p, const Event& e) { on_shortcut_key(p, e.a, e.b); }},
    // favourites: the star's menu and the file chooser's answers
    {FormId::Main, 0, K::MenuChosen, [](Program& p, const Event& e) { if (!on_tab_menu_chosen(p, e.a)) on_favourites_menu_chosen(p, e.a); }},
    {FormId::Main, 0, K::UserFileOpened, [](Program& p, const Event& e) { on_user_file_opened(p, e.a, e.b != 0, e.text); }},
    {FormId::Main, 0, K::NoProgram, [](Program& p, const Event& e) { on_no_program(p, e.a, e.b != 0, e.text); }},
    {FormId::Main, 0, K::UserFileSaved, [](Program& p, const Event& e) { on_user_file_saved(p, e.a, e.b != 0, e.text); }},
    {FormId::Main, m::时钟_休眠, K::TimerTick, [](Program& p, const Event&) { on_sleep_timer(p); }},
    // status window
    {FormId::Status, 0, K::Created, [](Program& p, const Event&) { on_status_window_created(p); }},
    {FormId::Status, s::时钟_渐隐显示, K::TimerTick, [](Program& p, const Event&) { on_fade_timer_tick(p); }},
    {FormId::Status, s::时钟_下载提示, K::TimerTick, [](Program& p, const Event&) { on_download_news_timer_tick(p); }},
    {FormId::Status, s::时钟_缩放提示, K::TimerTick, [](Program& p, const Event&) { on_zoom_notice_timer_tick(p); }},
    {FormId::Status, s::标签_状态文本, K::MouseDown, [](Program& p, const Event&) { on_status_label_mouse_down(p); }},
    // downloads window
    {FormId::Downloads, 0, K::Created, [](Program& p, const Event&) { on_downloads_window_created(p); }},
    {FormId::Downloads, kAnyControl, K::Clicked, [](Program& p, const Event& e) { on_downloads_window_clicked(p, e.handler); }},
    // favourites window
    {FormId::Favourites, 0, K::Created, [](Program& p, const Event&) { on_favourites_window_created(p); }},
    {FormId::Favourites, kAnyControl, K::Clicked, [](Program& p, const Event& e) { on_favourites_window_clicked(p, e.handler); }},
    // settings window
    {FormId::Settings, 0, K::Created, [](Program& p, const Event&) { on_settings_window_created(p); }},
    {FormId::Settings, c::按钮1, K::Clicked, [](Program& p, const Event&) { on_default_browser_button_clicked(p); }},
    {FormId::Settings, c::组合框1, K::ListItemSelected, [](Program& p, const Event&) { on_tab_position_selected(p); }},
    {FormId::Settings, c::组合框2, K::ListItemSelected, [](Program& p, const Event&) { on_start_choice_selected(p); }},
    {FormId::Settings, c::按钮_清除浏览数据, K::Clicked, [](Program& p, const Event&) { open_clear_data_window(p); }},
    {FormId::Settings, c::组合框_搜索引擎, K::ListItemSelected, [](Program& p, const Event&) { on_search_engine_selected(p); }},
    {FormId::Settings, c::按钮_搜索地址, K::Clicked, [](Program& p, const Event&) { on_search_address_kept(p); }},
    {FormId::Settings, c::组合框_主页, K::ListItemSelected, [](Program& p, const Event&) { on_home_choice_selected(p); }},
    {FormId::Settings, c::按钮_主页地址, K::Clicked, [](Program& p, const Event&) { on_home_address_kept(p); }},
    // the address box's drop-down
    {FormId::Suggestions, suggestions_form::时钟_联想, K::TimerTick, [](Program& p, const Event&) { on_suggestions_timer_tick(p); }},
    {FormId::Suggestions, kAnyControl, K::MouseDown, [](Program& p, const Event& e) { on_suggestion_row_clicked(p, e.handler); }},
    // history window
    {FormId::History, 0, K::Created, [](Program& p, const Event&) { on_history_window_created(p); }},
    {FormId::History, history_form::编辑框_搜索, K::CharInput, [](Program& p, const Event& e) { on_history_search_char(p, e.a); }},
    {FormId::History, kAnyControl, K::Clicked, [](Program& p, const Event& e) { on_history_window_clicked(p, e.handler); }},
    {FormId::History, kAnyControl, K::MouseDown, [](Program& p, const Event& e) { on_history_window_mouse_down(p, e.handler); }},
    // clear-browsing-data dialog
    {FormId::ClearData, 0, K::Created, [](Program& p, const Event&) { on_clear_data_window_created(p); }},
    {FormId::ClearData, clear_data_form::组合框_内容, K::ListItemSelected, [](Program& p, const Event&) { on_clear_data_choice_changed(p); }},
    {FormId::ClearData, clear_data_form::组合框_时间, K::ListItemSelected, [](Program& p, const Event&) { on_clear_data_choice_changed(p); }},
    {FormId::ClearData, clear_data_form::按钮_清除, K::Clicked, [](Program& p, const Event&) { on_clear_data_clicked(p); }},
    {FormId::ClearData, clear_data_form::按钮_取消, K::Clicked, [](Program& p, const Event&) { on_clear_data_cancelled(p); }},
    // who the page is and what its site may do
    {FormId::Main, m::地址编辑框, K::IdentityClicked, [](Program& p, const Event&) { on_identity_clicked(p); }},
    // the reader view
    {FormId::Main, m::地址编辑框, K::ReaderClicked, [](Program& p, const Event&) { toggle_reader_view(p); }},
    {FormId::Main, m::互联网浏览器1, K::ArticleChecked, [](Program& p, const Event& e) { on_article_checked(p, e.a == 1); }},
    {FormId::Main, m::互联网浏览器1, K::ReaderViewChanged, [](Program& p, const Event& e) { on_reader_view_changed(p, e.a == 1); }},
    {FormId::Main, m::互联网浏览器1, K::PagePoliciesAsked, [](Program& p, const Event& e) { on_page_policies_asked(p, e.text); }},
    {FormId::Main, m::互联网浏览器1, K::NotificationAsked, [](Program& p, const Event& e) { on_notification_asked(p, e.request, e.text); }},
    {FormId::Main, m::互联网浏览器1, K::NotificationClicked, [](Program& p, const Event&) { on_notification_clicked(p); }},
    {FormId::Main, 0, K::SiteDataCounted, [](Program& p, const Event& e) { on_site_data_counted(p, e.text, e.a != 0, e.b != 0); }},
    {FormId::PageInfo, 0, K::Created, [](Program& p, const Event&) { on_page_info_created(p); }},
    {FormId::PageInfo, page_info_form::组合框_自动播放, K::ListItemSelected, [](Program& p, const Event& e) { on_page_info_autoplay_chosen(p, e.a); }},
    {FormId::PageInfo, page_info_form::按钮_清除数据, K::Clicked, [](Program& p, const Event&) { on_page_info_clear_data_clicked(p); }},
    {FormId::PageInfo, page_info_form::按钮_拦截, K::Clicked, [](Program& p, const Event&) { on_page_info_blocking_clicked(p); }},
    {FormId::PageInfo, page_info_form::按钮_关闭, K::Clicked, [](Program& p, const Event&) { on_page_info_close_clicked(p); }},
    {FormId::PageInfo, kAnyControl, K::ListItemSelected, [](Program& p, const Event& e) { on_page_info_permission_chosen(p, e.handler, e.a); }},
    {FormId::PageInfo, kAnyControl, K::Clicked, [](Program& p, const Event& e) { on_page_info_clicked(p, e.handler); }},
    // the notice that comes with fullscreen
    {FormId::FullscreenNotice, 0, K::Created, [](Program& p, const Event&) { on_fullscreen_notice_created(p); }},
    {FormId::FullscreenNotice, fullscreen_notice_form::时钟_全屏提示, K::TimerTick, [](Program& p, const Event&) { on_fullscreen_notice_timer(p); }},
    {FormId::Settings, c::组合框3, K::ListItemSelected, [](Program& p, const Event&) { on_sleep_choice_selected(p); }},
    {FormId::Settings, c::组合框4, K::ListItemSelected, [](Program& p, const Event&) { on_sleep_minutes_selected(p); }},
    {FormId::Main, m::互联网浏览器1, K::LoginSubmitted, [](Program& p, const Event& e) { on_login_submitted(p, e.request, e.a != 0); }},
    {FormId::Main, m::互联网浏览器1, K::LoginFormSeen, [](Program& p, const Event& e) { on_login_form_seen(p, e.text, e.a != 0, e.b != 0); }},
    {FormId::Main, 0, K::LoginStoreNews, [](Program& p, const Event& e) { on_login_store_news(p, e.a); }},
    {FormId::Settings, c::组合框_拼写检查, K::ListItemSelected, [](Program& p, const Event&) { on_spell_choice_selected(p); }},
    {FormId::Settings, c::按钮_上一个密码, K::Clicked, [](Program& p, const Event&) { on_saved_login_step(p, -1); }},
    {FormId::Settings, c::按钮_下一个密码, K::Clicked, [](Program& p, const Event&) { on_saved_login_step(p, 1); }},
    {FormId::Settings, c::按钮_删除密码, K::Clicked, [](Program& p, const Event&) { on_saved_login_delete(p); }},
    {FormId::Settings, c::按钮_显示密码, K::Clicked, [](Program& p, const Event&) { on_saved_login_reveal(p); }},
    {FormId::Settings, c::组合框_内容拦截, K::ListItemSelected, [](Program& p, const Event&) { on_blocking_switch_chosen(p); }},
    {FormId::Settings, c::组合框_开发者工具, K::ListItemSelected, [](Program& p, const Event&) { on_developer_tools_switch_chosen(p); }},
    {FormId::Settings, c::按钮_上一个权限, K::Clicked, [](Program& p, const Event&) { on_kept_permission_step(p, -1); }},
    {FormId::Settings, c::按钮_下一个权限, K::Clicked, [](Program& p, const Event&) { on_kept_permission_step(p, 1); }},
    {FormId::Settings, c::组合框_权限选择, K::ListItemSelected, [](Program& p, const Event&) { on_kept_permission_chosen(p); }},
    {FormId::Settings, c::按钮_删除权限, K::Clicked, [](Program& p, const Event&) { on_kept_permission_delete(p); }},
};

}  // namespace

// Calls can nest, because a handler may cause another event before it returns. Loading a window
// does so with its created event, and selecting a tab by shortcut does too: Ctrl+2 arrives as
// ShortcutKey, show_tab writes the strip's selection, and the TabSelected event that this raises
// runs refresh_selected_tab inside the first handler. The inner call goes through all its steps,
// the save included, before the outer handler continues, so a handler must leave Program in a
// usable state before it does anything that raises an event.
void dispatch_event(Program& p, const Event& e) {
    // A window's created event runs inside load_window, before the caller
    // has its ref: note the window here so that its handlers can use it.
    if (e.kind == K::Created) {
        // Plain assignment: when a form is loaded again, the ref of the new window replaces the
        // old one. An event carries one form, so at most one of these ten lines takes effect. They
        // must stay ahead of the search below, since the created handlers run from there and may
        // already reach for the ref.
        if (e.form == FormId::Main) p.main_window = e.sender.window_ref();
        if (e.form == FormId::Status) p.status_window = e.sender.window_ref();
        if (e.form == FormId::Settings) p.settings_window = e.sender.window_ref();
        if (e.form == FormId::Downloads) p.downloads_window = e.sender.window_ref();
        if (e.form == FormId::Favourites) p.favourites_window = e.sender.window_ref();
        // The one form of the ten without a Created row in the table. Its ref is still needed by
        // the handlers for its timer and its rows, so this line matters although no handler
        // answers the event.
        if (e.form == FormId::Suggestions) p.suggestions_window = e.sender.window_ref();
        if (e.form == FormId::History) p.history_window = e.sender.window_ref();
        if (e.form == FormId::ClearData) p.clear_data_window = e.sender.window_ref();
        if (e.form == FormId::PageInfo) p.page_info_window = e.sender.window_ref();
        // A form added to the program needs its line in this list as well as its rows in the
        // table; with rows alone its created handler would run before the ref is stored.
        if (e.form == FormId::FullscreenNotice) p.fullscreen_notice_window = e.sender.window_ref();
    }
    // Stands before the search, so it is given events that no row binds too, and it sees Program
    // as it was before this event's handler changed anything.
    note_session_event(p, e);
    // Called here and once more after the handler, so a handler that closes, moves or switches
    // tabs runs between two notes: this one taken with the tab that was on show when the event
    // came, the later one with whatever the handler left.
    note_tab_on_show(p);
    // The first match wins, which makes the order of the table a priority. On the PageInfo form a
    // click on 按钮_拦截 meets its own row first and runs on_page_info_blocking_clicked; a click on a
    // control without a Clicked row goes further down to the kAnyControl row and runs
    // on_page_info_clicked. An event that nothing binds is compared with the whole table.
    for (const auto& b : kBindings) {
        // Despite its name, e.handler holds the id of the control that raised the event, 0 for the
        // window itself. With a kAnyControl row, an id of 7 fails the first test but passes the
        // second. An id of 0 fails both, as UINT32_MAX is not 0 and the second test excludes it,
        // so a window's own event cannot land in a row meant for its controls.
        const bool control_matches = b.control == e.handler || (b.control == kAnyControl && e.handler != 0);
        // All three parts must agree. LostFocus from 查找编辑框 matches the form and the control of two
        // rows but the kind of neither, and the main window has no kAnyControl rows, so the loop
        // ends without a handler and only the closing steps run.
        if (b.form == e.form && control_matches && b.kind == e.kind) {
            try {
                // The row decides how the call is made. MenuChosen offers the choice to the tab
                // menu first and passes it to the favourites menu only when on_tab_menu_chosen
                // returns false. The four buttons of the permission bar share one handler and hand
                // it their own id, so it can tell them apart. Only exceptions derived from
                // std::exception are caught here; others go on to the caller.
                b.handler(p, e);
            } catch (const std::exception& ex) {
                // Reporting does not undo anything: what the handler changed before it threw stays
                // in Program, and the closing steps below work on that state. A handler that
                // changes several things that belong together should do the part that can fail
                // first.
                p.ui.report_runtime_error(ex.what());
            }
            // Keeps it to one handler per event, also when that handler threw. Without it a click
            // on 按钮_关闭 of the PageInfo form would run on_page_info_close_clicked and then
            // on_page_info_clicked from the catch-all row as well.
            break;
        }
    }
    // Whatever the event changed that the user would miss is saved.
    try {
        // These three calls have a try block of their own, apart from the handler's, so they also
        // run after a handler that failed. Within the block a throw skips the calls after it: if
        // this one fails, neither the sleep looks nor the session is brought up to date until the
        // next event passes through.
        note_tab_on_show(p);
        // Runs after each event and not only after a tick of 时钟_休眠, so a handler that changes a
        // tab's sleep state does not have to call it.
        show_sleep_looks(p);
        // Last on purpose, so that it works from the state the handler and the two calls above
        // have left. Because it comes after events of each kind, mouse moves over the frame and
        // timer ticks included, handlers need no save of their own, and any work added to it is
        // paid for at that rate.
        save_session(p);
    } catch (const std::exception& ex) {
        // Ends here for the caller just as an event without trouble does; the handler's own work
        // is already done and stays.
        p.ui.report_runtime_error(ex.what());
    }
}

}  // namespace tavrel
