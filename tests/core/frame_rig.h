// A booted program whose main window can be given any size and tab count,
// for the frame tests. Extra tabs are real clones with their tags and strip
// headers, so that the tab routines the layout calls find what they expect.
#pragma once

#include <string>
#include <vector>

#include "base/forms.h"
#include "frame/layout.h"
#include "rig.h"
#include "tabs/tab_table.h"

namespace tavrel::testing {

struct FrameRig : Rig {
    FrameRig() {
        boot();
        p.app_settings->tab_bar_position = 0;
    }

    HeadlessNative& native() { return static_cast<HeadlessNative&>(ui.native()); }
    ControlRef win() const { return p.main_window; }
    ControlRef canvas() const { return main(main_form::画板_边框); }

    // Grows or shrinks the tab table to n entries (0 allowed).
    void set_tab_count(int n) {
        if (n >= 1 && p.tabs().count() >= 1 && p.tabs().at(1).browser == ControlRef{}) {
            p.tabs().put(1, make_record(1));
            p.current_tab = 1;
        }
        while (p.tabs().count() < n) {
            p.tabs().append(make_record(p.tabs().count() + 1));
            ui.add_tab(strip(), "载入..");
        }
        while (p.tabs().count() > n) p.tabs().remove(p.tabs().count());
        if (p.current_tab > n) p.current_tab = n;
    }

    // Moves and sizes the main window without running any handler, then
    // runs the size handling once, as a settled size change would.
    void place_window(Rect r) {
        auto& window = ui.control(win());
        window.left = r.left;
        window.top = r.top;
        window.width = r.width;
        window.height = r.height;
        handle_main_window_resize(p);
    }

    Rect window_rect() {
        return {get(win(), Prop::Left), get(win(), Prop::Top), get(win(), Prop::Width),
                get(win(), Prop::Height)};
    }

    int count_trace(const std::string& prefix, int from = 0) const {
        int n = 0;
        for (size_t i = size_t(from); i < ui.trace.size(); ++i) n += ui.trace[i].rfind(prefix, 0) == 0;
        return n;
    }

private:
    TabRecord make_record(int) {
        TabRecord r;
        r.browser = ui.clone_control(main(main_form::互联网浏览器1));
        r.close_button = ui.clone_control(main(main_form::关闭标签按钮));
        return r;
    }
};

}  // namespace tavrel::testing
