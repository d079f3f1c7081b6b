// A booted program with a given number of tabs, for the address-bar and
// web-view event tests. Tabs beyond those the program opened itself are
// laid out exactly as the tab table keeps them (clones, tags, strip headers),
// so that events can be raised from any tab's web view.
#pragma once

#include <string>

#include "app/forms.h"
#include "rig.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {

struct PageRig : Rig {
    explicit PageRig(int tabs = 1) {
        boot_and_activate();
        if (p.tabs().at(1).browser == ControlRef{}) {
            p.tabs().put(1, make_record(1));
            p.current_tab = 1;
            ui.set_int(p.tabs().at(1).browser, Prop::Visible, 1);
        }
        while (p.tabs().count() < tabs) {
            p.tabs().append(make_record(p.tabs().count() + 1));
            ui.add_tab(strip(), "载入..");
        }
    }

    ControlRef view(int tab) { return p.tabs().at(tab).browser; }
    ControlRef box() const { return main(main_form::地址编辑框); }
    std::string box_text() { return text(box(), Prop::Text); }
    std::vector<std::string>& web_calls(int tab) { return ui.control(view(tab)).web_calls; }

    // The web view of the tab raises an event, as the engine would.
    void from_tab(int tab, EventKind kind, int32_t a = 0, int32_t b = 0,
                  const std::string& text = {}, uint64_t request = 0) {
        ui.raise(view(tab), kind, a, b, 0, text, request);
    }

private:
    TabRecord make_record(int index) {
        TabRecord r;
        r.browser = ui.clone_control(main(main_form::互联网浏览器1));
        r.close_button = ui.clone_control(main(main_form::关闭标签按钮));
        ui.set_text(r.browser, Prop::Tag, std::to_string(index));
        ui.set_text(r.close_button, Prop::Tag, std::to_string(index - 1));
        return r;
    }
};

}  // namespace tavrel::testing
