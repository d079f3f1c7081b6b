// A booted, activated program with a given number of tabs, for the
// address-bar and web-view event tests. Tab 1 is on show; the others are
// opened but not selected.
#pragma once

#include <string>
#include <vector>

#include "base/forms.h"
#include "rig.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {

struct PageRig : Rig {
    explicit PageRig(int tabs = 1) {
        boot_and_activate();
        while (p.tabs().count() < tabs) open_tab(p);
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
};

}  // namespace tavrel::testing
