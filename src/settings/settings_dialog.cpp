#include "settings/settings_dialog.h"

#include <iterator>
#include <string>

#include "platform/common/number_text.h"

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "settings/browsing_settings.h"
#include "page/passwords.h"
#include "page/site_settings_rows.h"
#include "settings/default_browser.h"
#include "settings/settings_store.h"
#include "tabs/session.h"
#include "tabs/tab_sleep.h"

namespace tavrel {

namespace {

namespace s = settings_form;

constexpr const char* kStatusOurs = "(当前默认浏览器为：Kestrin浏览器)";
constexpr const char* kStatusOther = "(当前默认浏览器为：其他浏览器)";
constexpr const char* kActionHandBack = "设置为其他浏览器";
constexpr const char* kActionRegister = "将Kestrin设置为默认浏览器";
// The idle times the dialog offers, in the order of its box.
constexpr int32_t kSleepMinuteChoices[] = {5, 10, 15, 30, 60, 120};

int32_t sleep_minutes_choice(Program& p) {
    const std::string stored = p.ui.read_registry_text(RegistryRoot::CurrentUser, kSleepMinutesKey, "");
    const double minutes = stored.empty() ? kDefaultSleepMinutes : text_to_number(stored);
    int32_t index = 0;
    for (int32_t m : kSleepMinuteChoices) {
        if (m == minutes) return index;
        ++index;
    }
    return -1;  // a time set elsewhere: none of the box's
}

}  // namespace

void on_settings_button_clicked(Program& p) {
    // The window is modeless, so the button stays live while it is open; a
    // second click brings the open window back instead of stacking another
    // one over it.
    if (p.settings_window.window != 0 && p.ui.window_exists(p.settings_window)) {
        p.ui.set_int(p.settings_window, Prop::WindowState, 0);
        p.ui.set_int(p.settings_window, Prop::Visible, 1);
        return;
    }
    p.settings_window = p.ui.load_window(settings_window_form(), p.main_window, false);
}

void on_settings_window_created(Program& p) {
    refresh_default_browser_state(p);
    p.ui.set_int(p.settings(s::组合框1), Prop::SelectedItem, p.app_settings->tab_bar_position);
    const bool restore = p.ui.read_registry_text(RegistryRoot::CurrentUser, kRestoreSessionKey, "1") != "0";
    p.ui.set_int(p.settings(s::组合框2), Prop::SelectedItem, restore ? 0 : 1);
    const bool sleeping = p.ui.read_registry_text(RegistryRoot::CurrentUser, kSleepTabsKey, "1") != "0";
    p.ui.set_int(p.settings(s::组合框3), Prop::SelectedItem, sleeping ? 0 : 1);
    p.ui.set_int(p.settings(s::组合框4), Prop::SelectedItem, sleep_minutes_choice(p));
    show_browsing_choices(p);
    passwords_dialog_opened(p);
    site_rows_dialog_opened(p);
}

void on_sleep_choice_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框3), Prop::SelectedItem);
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepTabsKey, index == 1 ? "0" : "1");
    start_tab_sleep(p);
}

void on_sleep_minutes_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框4), Prop::SelectedItem);
    if (index < 0 || index >= int32_t(std::size(kSleepMinuteChoices))) return;
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kSleepMinutesKey,
                              std::to_string(kSleepMinuteChoices[index]));
    start_tab_sleep(p);
}

void on_start_choice_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框2), Prop::SelectedItem);
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kRestoreSessionKey, index == 1 ? "0" : "1");
}

void refresh_default_browser_state(Program& p) {
    const bool ours = is_default_browser(p);
    p.ui.set_text(p.settings(s::标签2), Prop::Caption, ours ? kStatusOurs : kStatusOther);
    p.ui.set_text(p.settings(s::按钮1), Prop::Caption, ours ? kActionHandBack : kActionRegister);
}

void on_default_browser_button_clicked(Program& p) {
    // The caption names the action, so it is the dialog's whole state.
    if (p.ui.get_text(p.settings(s::按钮1), Prop::Caption) == kActionRegister)
        register_as_default_browser(p);
    else
        hand_back_default_browser(p);
    refresh_default_browser_state(p);
}

void on_tab_position_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框1), Prop::SelectedItem);
    save_setting(p, "wz", number_to_text(index));
}

}  // namespace tavrel
