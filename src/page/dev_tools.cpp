#include "page/dev_tools.h"

#include "base/program.h"
#include "base/page_text.h"
#include "page/status_window.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// "0" turns them off; anything else, or nothing stored, leaves them on.
constexpr const char* kDeveloperToolsKey = "kst\\kfzgj\\";

bool has_page_on_show(Program& p) { return p.tab_table && p.tabs().has(p.current_tab); }

// The strip's selection events while the tab is half made do not sync the
// window to it (as for every new tab).
struct HoldTabSync {
    explicit HoldTabSync(Program& p) : p_(p) { p_.suppress_tab_sync = 1; }
    ~HoldTabSync() { p_.suppress_tab_sync = 0; }
    HoldTabSync(const HoldTabSync&) = delete;
    HoldTabSync& operator=(const HoldTabSync&) = delete;
    Program& p_;
};

}  // namespace

bool developer_tools_on(Program& p) {
    return p.ui.read_registry_text(RegistryRoot::CurrentUser, kDeveloperToolsKey, "1") != "0";
}

void apply_developer_tools_setting(Program& p) { p.ui.set_developer_tools(developer_tools_on(p)); }

void set_developer_tools_setting(Program& p, bool on) {
    p.ui.write_registry_value(RegistryRoot::CurrentUser, kDeveloperToolsKey, on ? "1" : "0");
    apply_developer_tools_setting(p);
}

void open_developer_tools(Program& p) {
    if (!has_page_on_show(p) || !developer_tools_on(p)) return;
    p.ui.open_inspector(p.tabs().at(p.current_tab).browser);
}

namespace {

void show_source_of_tab(Program& p, int32_t tab) {
    if (!p.tab_table || !p.tabs().has(tab)) return;
    const ControlRef page = p.tabs().at(tab).browser;
    if (p.ui.show_source_apart(page)) return;
    HoldTabSync hold(p);
    TabOperation op(p);
    const TabId of = p.tabs().at(tab).id;
    const TabId id = p.tabs().at(open_tab(p)).id;
    // Right after its page, where the user looks for it, not at the end of
    // the strip (the table's rule keeps it after the pinned tabs).
    move_tab(p, p.tabs().index_of(id), p.tabs().index_of(of) + 1);
    const int32_t n = p.tabs().index_of(id);
    TabRecord& r = p.tabs().at(n);
    r.opener = of;
    p.ui.show_page_source(r.browser, page);
    select_tab(p, n);
    fit_tab_page(p, n);
}

}  // namespace

void view_page_source(Program& p) { show_source_of_tab(p, p.current_tab); }

void view_source_of_sender(Program& p) { show_source_of_tab(p, event_tab_index(p)); }

void save_current_page(Program& p) {
    if (has_page_on_show(p)) p.ui.save_page(p.tabs().at(p.current_tab).browser);
}

void on_page_saved(Program& p, bool written, const std::string& name) {
    if (p.status_window.window == 0 || !p.ui.window_exists(p.status_window)) return;
    show_status_notice(p, written ? "网页已保存到“" + page_text_for_display(name) + "”" : "无法写入这个文件，网页没有保存");
}

}  // namespace tavrel
