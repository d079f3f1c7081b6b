#include "tabs/tab_menu.h"

#include <vector>

#include "base/forms.h"
#include "base/program.h"
#include "tabs/navigation.h"
#include "tabs/session.h"
#include "tabs/tab_close.h"
#include "tabs/tab_model.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// Below the favourites menu's own ids, which are its entries' places (0 up)
// and a few small negative ones.
enum MenuId : int32_t {
    kReload = -100, kDuplicate = -101, kPin = -102, kMute = -103,
    kClose = -104, kCloseOthers = -105, kCloseRight = -106, kReopen = -107,
};

ControlRef tab_strip(Program& p) { return p.main(main_form::高级选择夹_网页); }

void reload_tab(Program& p, int32_t i) {
    TabRecord& r = p.tabs().at(i);
    // A sleeping tab has no page to load again: it wakes instead.
    if (r.pending) wake_tab(p, i);
    else p.ui.reload(r.browser);
}

// A new tab right after this one, with its history, shown.
void duplicate_tab(Program& p, int32_t i) {
    const SessionTab t = tab_snapshot(p, p.tabs().at(i));
    const TabId original = p.tabs().at(i).id;
    const int32_t n = open_tab(p);
    const TabId copy = p.tabs().at(n).id;
    move_tab(p, n, p.tabs().index_of(original) + 1);
    const int32_t place = p.tabs().index_of(copy);
    TabRecord& r = p.tabs().at(place);
    r.opener = original;
    if (t.address.empty() && t.history.empty()) p.ui.navigate(r.browser, home_page_address(p));
    else if (!show_saved_source(p, r.browser, t.address)) p.ui.restore_history(r.browser, t.history, t.address);
    if (t.muted) mute_tab(p, place, true);
    select_tab(p, place);
    fit_tab_page(p, place);
    refresh_selected_tab(p);
}

// Closes the tabs the test picks, each asked as its close button would ask
// it; found again by identity, as every close may move the rest.
template <typename Pick>
void close_tabs(Program& p, Pick pick) {
    std::vector<TabId> doomed;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (pick(i, p.tabs().at(i))) doomed.push_back(p.tabs().at(i).id);
    for (TabId id : doomed) {
        if (!p.tab_table) return;
        const int32_t i = p.tabs().index_of(id);
        if (i != 0) request_tab_close(p, i - 1, CloseWay::Tab);
    }
}

}  // namespace

void on_tab_menu_requested(Program& p, int32_t position) {
    if (!p.tab_table || !p.tabs().has(position + 1)) return;
    const TabRecord& r = p.tabs().at(position + 1);
    p.tabs().menu_tab = r.id;
    const bool has_right = position + 1 < p.tabs().count();
    std::vector<Platform::MenuItem> items = {
        {"重新载入", kReload, {}},
        {"复制标签页", kDuplicate, {}},
        {r.pinned ? "取消固定标签页" : "固定标签页", kPin, {}},
        {r.muted ? "取消静音" : "静音标签页", kMute, {}},
        {"", -1, {}},
        {"关闭标签页", kClose, {}},
        {"关闭其他标签页", kCloseOthers, {}},
    };
    if (has_right) items.push_back({"关闭右侧标签页", kCloseRight, {}});
    if (p.session_book && !p.session_book->closed.empty()) {
        items.push_back({"", -1, {}});
        items.push_back({"重新打开关闭的标签页", kReopen, {}});
    }
    p.ui.show_menu(tab_strip(p), items);
}

bool on_tab_menu_chosen(Program& p, int32_t id) {
    if (id > kReload || id < kReopen) return false;
    if (!p.tab_table) return true;
    const TabId tab = p.tabs().menu_tab;
    p.tabs().menu_tab = {};
    if (id == kReopen) {
        reopen_closed_tab(p);
        return true;
    }
    const int32_t i = p.tabs().index_of(tab);
    // The tab closed while its menu showed: nothing to act on.
    if (i == 0) return true;
    switch (id) {
        case kReload: reload_tab(p, i); break;
        case kDuplicate: duplicate_tab(p, i); break;
        case kPin: pin_tab(p, i, p.tabs().at(i).pinned == 0); break;
        case kMute: mute_tab(p, i, p.tabs().at(i).muted == 0); break;
        case kClose: request_tab_close(p, i - 1, CloseWay::Tab); break;
        case kCloseOthers:
            // Pinned tabs stay: they are kept on purpose.
            close_tabs(p, [&](int32_t j, const TabRecord& r) { return j != i && !r.pinned; });
            break;
        case kCloseRight:
            close_tabs(p, [&](int32_t j, const TabRecord& r) { return j > i && !r.pinned; });
            break;
        default: break;
    }
    if (p.ui.window_exists(p.main_window)) p.ui.refresh_display(p.main_window);
    return true;
}

}  // namespace tavrel
