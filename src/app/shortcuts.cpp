#include "app/shortcuts.h"

#include <utility>
#include <vector>

#include "base/program.h"
#include "page/downloads.h"
#include "tabs/session.h"

namespace tavrel {

namespace {

const KeyCommand kKeyCommands[] = {
    {'J', kModCtrl, open_downloads_window, "the downloads window"},
    {'T', kModCtrl | kModShift, reopen_closed_tab, "the tab closed last, back at its place"},
};

}  // namespace

void announce_shortcut_keys(Program& p) {
    std::vector<std::pair<int32_t, int32_t>> keys;
    for (const auto& k : kKeyCommands) keys.emplace_back(k.key, k.modifiers);
    p.ui.set_shortcut_keys(keys);
}

void on_shortcut_key(Program& p, int32_t key, int32_t modifiers) {
    for (const auto& k : kKeyCommands) {
        if (k.key == key && k.modifiers == modifiers) {
            k.run(p);
            return;
        }
    }
}

}  // namespace tavrel
