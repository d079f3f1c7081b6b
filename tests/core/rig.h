// A fresh program over a fresh headless platform, for core tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/forms.h"
#include "base/program.h"
#include "platform/headless/headless_platform.h"

namespace tavrel::testing {

struct Rig {
    HeadlessPlatform ui;
    Program p{ui};

    // Start-up up to the message loop, as the real program does it.
    void boot() { boot_program(p); }
    // Boot, then the first activation that the message loop delivers.
    void boot_and_activate() {
        boot();
        ui.activate(p.main_window);
    }

    ControlRef main(uint32_t id) const { return p.main(id); }
    ControlRef status(uint32_t id) const { return p.status(id); }
    ControlRef strip() const { return p.main(main_form::高级选择夹_网页); }

    int32_t get(ControlRef r, Prop prop) { return ui.get_int(r, prop); }
    std::string text(ControlRef r, Prop prop) { return ui.get_text(r, prop); }
    bool visible(ControlRef r) { return ui.get_int(r, Prop::Visible) != 0; }

    // Index of the first trace entry that starts with the prefix, or -1.
    int trace_index(const std::string& prefix, int from = 0) const {
        for (size_t i = size_t(std::max(from, 0)); i < ui.trace.size(); ++i)
            if (ui.trace[i].rfind(prefix, 0) == 0) return int(i);
        return -1;
    }
};

}  // namespace tavrel::testing
