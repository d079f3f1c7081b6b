// A booted program for the tab tests, with the ways a user reaches the tabs:
// the per-tab close buttons, the strip's own close, the title bar's
// close-current button and a selection in the strip.
#pragma once

#include <string>
#include <vector>

#include "base/forms.h"
#include "base/text.h"
#include "page/address_bar.h"
#include "rig.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {

struct TabsRig : Rig {
    // The strip's place and size whatever the layout made of it, so that
    // geometry below is known: 840 wide, headers of 5 * bytes + 5 pixels.
    static constexpr Rect kStrip{3, 53, 840, 503};

    explicit TabsRig(int tabs = 1, bool activated = true) {
        boot();
        // A broken invariant is then recorded in runtime_errors instead of
        // ending the test process through the crash kit.
        ui.set_runtime_error_hook({});
        set_strip(kStrip);
        if (activated) {
            ui.activate(p.main_window);
            p.main_window_activated = 1;
            place_tab_buttons(p);
        }
        while (count() < tabs) open("http://127.0.0.1/" + std::to_string(count() + 1));
    }

    void set_strip(const Rect& r) {
        ui.set_int(strip(), Prop::Left, r.left);
        ui.set_int(strip(), Prop::Top, r.top);
        ui.set_int(strip(), Prop::Width, r.width);
        ui.set_int(strip(), Prop::Height, r.height);
    }

    // A new last tab that becomes current, as Go and the new-tab button open one.
    void open(const std::string& address) { open_in_new_tab(p, address); }

    int count() { return p.tabs().count(); }
    ControlRef view(int i) { return p.tabs().at(i).browser; }
    ControlRef button(int i) { return p.tabs().at(i).close_button; }
    std::vector<std::string>& web_calls(int i) { return ui.control(view(i)).web_calls; }
    int selected() { return get(strip(), Prop::SelectedTab); }
    std::string caption(int position) { return ui.tab_caption(strip(), position); }
    std::string hint(int position) { return ui.control(strip()).tabs.at(size_t(position)).hint; }
    Rect rect(ControlRef c) {
        return {get(c, Prop::Left), get(c, Prop::Top), get(c, Prop::Width), get(c, Prop::Height)};
    }

    // The user's ways of closing and selecting.
    void click_close_button(int position) { ui.raise(button(position + 1), EventKind::Clicked); }
    void strip_close(int position) { ui.raise(strip(), EventKind::TabClose, position); }
    void title_bar_close() { ui.raise(main(main_form::图形按钮_关闭标签), EventKind::Clicked); }
    void select_in_strip(int position) { ui.set_int(strip(), Prop::SelectedTab, position); }

    // Where each tab's controls lead, "browser's tab/close button's
    // position", in table order: what an event from either finds.
    std::vector<std::string> tags() {
        std::vector<std::string> out;
        for (int i = 1; i <= count(); ++i)
            out.push_back(std::to_string(p.tabs().index_of_control(view(i))) + "/" +
                          std::to_string(p.tabs().index_of_control(button(i)) - 1));
        return out;
    }
    static std::vector<std::string> expected_tags(int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i) out.push_back(std::to_string(i) + "/" + std::to_string(i - 1));
        return out;
    }

    // The browsers that show, in table order (1-based).
    std::vector<int> shown() {
        std::vector<int> out;
        for (int i = 1; i <= count(); ++i)
            if (visible(view(i))) out.push_back(i);
        return out;
    }
};

}  // namespace tavrel::testing
