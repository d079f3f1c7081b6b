#include "tabs/tab_sleep.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/forms.h"
#include "platform/common/number_text.h"
#include "tabs/session.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

// The longest wait between two looks while some tab could sleep: the
// system's memory is read at each look.
constexpr int32_t kLongestLookMs = 30000;
constexpr int32_t kShortestLookMs = 250;
// While memory is low, tabs sleep one at a time, so each gets to give its
// memory back before the next is chosen.
constexpr int32_t kLowMemoryLookMs = 2000;
// Low: less than a tenth of the memory available, and never less than this.
constexpr int64_t kLowestRoomKib = 256 * 1024;

ControlRef sleep_timer(Program& p) { return p.main(main_form::时钟_休眠); }
ControlRef tab_strip(Program& p) { return p.main(main_form::高级选择夹_网页); }

bool sleeping_on(Program& p) {
    return p.ui.read_registry_text(RegistryRoot::CurrentUser, kSleepTabsKey, "1") != "0";
}

double idle_seconds(Program& p) {
    const std::string stored = p.ui.read_registry_text(RegistryRoot::CurrentUser, kSleepMinutesKey, "");
    double minutes = stored.empty() ? kDefaultSleepMinutes : text_to_number(stored);
    // Nothing sensible below a second; a bad value keeps the default.
    if (!(minutes * 60 >= 1)) minutes = kDefaultSleepMinutes;
    return minutes * 60;
}

bool memory_low(Program& p) {
    const Platform::MemoryState m = p.ui.memory_state();
    if (m.available_kib < 0 || m.total_kib <= 0) return false;
    return m.available_kib < std::max(m.total_kib / 10, kLowestRoomKib);
}

bool table_settled(Program& p) {
    return p.tab_table && p.tabs().operations_running == 0 && !p.suppress_tab_sync && p.current_tab >= 1 &&
           p.tabs().has(p.current_tab) && p.ui.window_exists(p.main_window);
}

// Whether the tab could sleep now, whenever its time comes.
bool may_sleep(Program& p, int32_t index) {
    const TabRecord& r = p.tabs().at(index);
    if (index == p.current_tab || r.pending || r.loading || r.busy || r.close_asked) return false;
    return !p.ui.page_keeps_awake(r.browser);
}

void set_look_period(Program& p, int32_t ms) {
    const ControlRef timer = sleep_timer(p);
    // Written through 0 so that the same period counts as a change: a tick
    // that changes nothing would otherwise put the timer to sleep with the
    // tabs still waiting for it.
    p.ui.set_int(timer, Prop::TimerPeriod, 0);
    p.ui.set_int(timer, Prop::TimerPeriod, ms);
}

}  // namespace

bool tab_asleep(Program& p, int32_t index) {
    return p.tab_table && p.tabs().has(index) && p.tabs().at(index).pending != nullptr;
}

bool sleep_tab(Program& p, int32_t index) {
    if (!p.tab_table || !p.tabs().has(index)) return false;
    if (tab_asleep(p, index)) return true;
    if (!may_sleep(p, index)) return false;
    TabRecord& r = p.tabs().at(index);
    SessionTab t = tab_snapshot(p, r);
    // A tab that has shown nothing has no page to let go, and waking it
    // would load the home page in its place.
    if (t.address.empty() && t.history.empty()) return false;
    if (!p.ui.sleep_view(r.browser)) return false;
    t.busy = 0;
    t.starts = 0;
    r.loading_starts = 0;
    r.pending = std::make_shared<const SessionTab>(std::move(t));
    return true;
}

void start_tab_sleep(Program& p) {
    if (!p.ui.window_exists(p.main_window)) return;
    if (!sleeping_on(p)) {
        p.ui.set_int(sleep_timer(p), Prop::TimerPeriod, 0);
        return;
    }
    const int32_t ms = static_cast<int32_t>(std::clamp(idle_seconds(p) * 1000 / 4, double(kShortestLookMs),
                                                       double(kLongestLookMs)));
    set_look_period(p, ms);
}

void on_sleep_timer(Program& p) {
    if (!sleeping_on(p)) {
        p.ui.set_int(sleep_timer(p), Prop::TimerPeriod, 0);
        return;
    }
    if (!table_settled(p)) return;
    const double now = p.ui.now_seconds();
    const double idle = idle_seconds(p);
    TabTable& table = p.tabs();
    std::vector<int32_t> waiting;
    for (int32_t i = 1; i <= table.count(); ++i) {
        if (!may_sleep(p, i)) continue;
        if (now - table.at(i).shown_at >= idle && sleep_tab(p, i)) continue;
        waiting.push_back(i);
    }
    const bool low = !waiting.empty() && memory_low(p);
    if (low) {
        // The tab shown longest ago goes first.
        std::stable_sort(waiting.begin(), waiting.end(),
                         [&](int32_t a, int32_t b) { return table.at(a).shown_at < table.at(b).shown_at; });
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (!sleep_tab(p, *it)) continue;
            waiting.erase(it);
            break;
        }
    }
    // With nothing left that could sleep the timer rests; the next change
    // (a tab opened, another one shown) starts it again.
    if (waiting.empty()) return;
    if (low) {
        set_look_period(p, kLowMemoryLookMs);
        return;
    }
    start_tab_sleep(p);
}

void note_tab_on_show(Program& p) {
    if (!p.tab_table || p.tabs().operations_running > 0) return;
    TabTable& table = p.tabs();
    const double now = p.ui.now_seconds();
    for (int32_t i = 1; i <= table.count(); ++i) {
        TabRecord& r = table.at(i);
        if (i == p.current_tab || r.shown_at < 0) r.shown_at = now;
    }
}

void show_sleep_looks(Program& p) {
    if (!table_settled(p)) return;
    const ControlRef strip = tab_strip(p);
    TabTable& table = p.tabs();
    if (p.ui.tab_count(strip) != table.count()) return;
    for (int32_t i = 1; i <= table.count(); ++i) p.ui.set_tab_dimmed(strip, i - 1, table.at(i).pending != nullptr);
}

}  // namespace tavrel
