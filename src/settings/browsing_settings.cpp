#include "settings/browsing_settings.h"

#include <string>

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "platform/common/address_fixup.h"

namespace tavrel {

namespace {

namespace s = settings_form;

// The home box's items, in order.
enum HomeChoice : int32_t { kHomeDefault = 0, kHomeBlank = 1, kHomeNewTab = 2, kHomeCustom = 3 };

const int32_t kCustomEngine = int32_t(kSearchEngineCount);

void note(Program& p, const std::string& text) { p.ui.set_text(p.settings(s::标签_选择提示), Prop::Caption, text); }

void keep_search_template(Program& p, const std::string& search_template) {
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kSearchKey, search_template);
    apply_search_choice(p);
}

}  // namespace

void apply_search_choice(Program& p) { p.ui.set_search_template(search_template(p)); }

void show_browsing_choices(Program& p) {
    const std::string tpl = search_template(p);
    int32_t engine = kCustomEngine;
    for (int32_t i = 0; i < kCustomEngine; ++i)
        if (tpl == kSearchEngines[i].search_template) engine = i;
    p.ui.set_int(p.settings(s::组合框_搜索引擎), Prop::SelectedItem, engine);
    p.ui.set_text(p.settings(s::编辑框_搜索地址), Prop::Text, engine == kCustomEngine ? tpl : "");

    const std::string home = p.ui.read_registry_text(RegistryRoot::CurrentUser, kHomePageKey, "");
    int32_t choice = kHomeDefault;
    if (home == kBlankPage) choice = kHomeBlank;
    else if (own_page_name(home) == "newtab") choice = kHomeNewTab;
    else if (valid_home_address(home)) choice = kHomeCustom;
    p.ui.set_int(p.settings(s::组合框_主页), Prop::SelectedItem, choice);
    p.ui.set_text(p.settings(s::编辑框_主页地址), Prop::Text, choice == kHomeCustom ? home : "");
}

void on_search_engine_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框_搜索引擎), Prop::SelectedItem);
    if (index >= 0 && index < kCustomEngine) {
        keep_search_template(p, kSearchEngines[index].search_template);
        note(p, std::string("已改用") + kSearchEngines[index].name + "搜索");
    } else if (index == kCustomEngine) {
        // Nothing changes until an address that works is given.
        p.ui.focus(p.settings(s::编辑框_搜索地址));
        note(p, "在下面输入搜索地址（用 %s 表示关键字），再点“应用”");
    }
}

void on_search_address_kept(Program& p) {
    const std::string typed = trim_spaces(p.ui.get_text(p.settings(s::编辑框_搜索地址), Prop::Text));
    if (!valid_search_template(typed)) {
        note(p, "搜索地址须以 http:// 或 https:// 开头，并含有 %s");
        return;
    }
    // The box first: should choosing its item be reported, the note below still has the last word.
    p.ui.set_int(p.settings(s::组合框_搜索引擎), Prop::SelectedItem, kCustomEngine);
    keep_search_template(p, typed);
    note(p, "已改用自定义搜索引擎");
}

void on_home_choice_selected(Program& p) {
    const int32_t index = p.ui.get_int(p.settings(s::组合框_主页), Prop::SelectedItem);
    const char* stored = nullptr;
    switch (index) {
        case kHomeDefault: stored = ""; break;
        case kHomeBlank: stored = kBlankPage; break;
        case kHomeNewTab: {
            static const std::string new_tab = own_page_address("newtab");
            stored = new_tab.c_str();
            break;
        }
        case kHomeCustom:
            p.ui.focus(p.settings(s::编辑框_主页地址));
            note(p, "在下面输入主页地址，再点“应用”");
            return;
        default: return;
    }
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kHomePageKey, stored);
    note(p, "主页已更改");
}

void on_home_address_kept(Program& p) {
    const std::string typed = trim_spaces(p.ui.get_text(p.settings(s::编辑框_主页地址), Prop::Text));
    if (!valid_home_address(typed)) {
        note(p, "主页地址须以 http:// 或 https:// 开头");
        return;
    }
    p.ui.set_int(p.settings(s::组合框_主页), Prop::SelectedItem, kHomeCustom);
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kHomePageKey, typed);
    note(p, "主页已更改");
}

}  // namespace tavrel
