#include "settings/settings_store.h"

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "frame/layout.h"

namespace tavrel {

namespace {

// The key's default value holds the setting: "kst\<name>\".
std::string setting_path(const std::string& name) { return "kst\\" + name + "\\"; }

}  // namespace

void apply_stored_settings(Program& p) {
    load_tab_bar_position(p);
    p.ui.set_int(p.main(main_form::高级选择夹_网页), Prop::HeaderSide,
                 p.app_settings->tab_bar_position);
}

void load_tab_bar_position(Program& p) {
    const std::string text = read_setting(p, "wz");
    p.app_settings->tab_bar_position = to_int32(text_to_number(text));
    handle_main_window_resize(p);
}

std::string read_setting(Program& p, const std::string& name) {
    // A first run has no value yet: the headers then go below the page.
    return p.ui.read_registry_text(RegistryRoot::CurrentUser, setting_path(name), "1");
}

void save_setting(Program& p, const std::string& name, const std::string& value) {
    p.ui.write_registry_value(RegistryRoot::CurrentUser, setting_path(name), value);
    // Read back rather than trusting the argument: a write that did not land
    // leaves the window matching what is really stored.
    load_tab_bar_position(p);
}

}  // namespace tavrel
