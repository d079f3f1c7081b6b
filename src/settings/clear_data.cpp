#include "settings/clear_data.h"

#include "base/forms.h"
#include "base/program.h"
#include "page/history_window.h"
#include "page/suggestions.h"

namespace tavrel {

namespace {

namespace cd = clear_data_form;

ControlRef cdc(Program& p, uint32_t control) { return {p.clear_data_window.window, control}; }

bool window_open(Program& p) { return p.clear_data_window.window != 0 && p.ui.window_exists(p.clear_data_window); }

}  // namespace

int32_t clear_data_kinds(int32_t what_choice) {
    switch (what_choice) {
        case 1: return ClearData::History;
        case 2: return ClearData::Cookies;
        case 3: return ClearData::Cache;
        default: return ClearData::History | ClearData::Cookies | ClearData::Cache;
    }
}

int32_t clear_data_seconds(int32_t range_choice) {
    switch (range_choice) {
        case 0: return 3600;
        case 1: return 24 * 3600;
        default: return 0;
    }
}

void open_clear_data_window(Program& p) {
    if (window_open(p)) {
        p.ui.set_int(p.clear_data_window, Prop::WindowState, 0);
        p.ui.set_int(p.clear_data_window, Prop::Visible, 1);
        return;
    }
    const ControlRef owner = p.settings_window.window != 0 && p.ui.window_exists(p.settings_window)
                                 ? p.settings_window
                                 : p.main_window;
    p.clear_data_window = p.ui.load_window(clear_data_window_form(), owner, false);
}

void on_clear_data_window_created(Program& p) {
    p.ui.set_int(cdc(p, cd::组合框_内容), Prop::SelectedItem, 0);
    p.ui.set_int(cdc(p, cd::组合框_时间), Prop::SelectedItem, 0);
    on_clear_data_choice_changed(p);
}

void on_clear_data_choice_changed(Program& p) {
    const int32_t kinds = clear_data_kinds(p.ui.get_int(cdc(p, cd::组合框_内容), Prop::SelectedItem));
    const int32_t seconds = clear_data_seconds(p.ui.get_int(cdc(p, cd::组合框_时间), Prop::SelectedItem));
    // The engine removes cookies only all at once: it keeps no time for them.
    const bool cookies_kept = (kinds & ClearData::Cookies) && seconds != 0;
    p.ui.set_text(cdc(p, cd::标签_说明), Prop::Caption,
                  cookies_kept ? "Cookie 只能全部清除：选“全部”时才会清除 Cookie。" : "");
}

void on_clear_data_clicked(Program& p) {
    const int32_t kinds = clear_data_kinds(p.ui.get_int(cdc(p, cd::组合框_内容), Prop::SelectedItem));
    const int32_t seconds = clear_data_seconds(p.ui.get_int(cdc(p, cd::组合框_时间), Prop::SelectedItem));
    p.ui.clear_browsing_data(kinds, seconds);
    if (kinds & ClearData::History) {
        hide_suggestions(p);
        refresh_history_window(p);
    }
    p.ui.destroy(p.clear_data_window);
}

void on_clear_data_cancelled(Program& p) { p.ui.destroy(p.clear_data_window); }

}  // namespace tavrel
