#include "page/find_in_page.h"

#include <algorithm>

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;

constexpr int32_t kStripHeight = 28;
constexpr int32_t kEnter = 13, kEscape = 27, kDelete = 46;
constexpr int32_t kShift = 2;
// Typing is looked for once it pauses this long: each search starts over
// from the top of the page.
constexpr int32_t kTypingPauseMs = 120;
const char* const kNoMatch = "无匹配";

constexpr uint32_t kStripControls[] = {m::标签_查找栏,    m::标签_查找,     m::查找编辑框, m::按钮_上一个,
                                       m::按钮_下一个, m::标签_查找结果, m::按钮_关闭查找};

ControlRef find_box(Program& p) { return p.main(m::查找编辑框); }

// The view of the tab on show, or {} without one.
ControlRef shown_view(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return {};
    return p.tabs().at(p.current_tab).browser;
}

// Whether the view still belongs to a tab (a closed tab's is gone).
bool is_tab_view(Program& p, ControlRef view) {
    if (!p.tab_table || view == ControlRef{}) return false;
    for (int32_t i = 1; i <= p.tabs().count(); ++i)
        if (p.tabs().at(i).browser == view) return true;
    return false;
}

void show_count(Program& p) { p.ui.set_text(p.main(m::标签_查找结果), Prop::Caption, find_count_text(p)); }

// The search in the old view ends; its highlights go.
void leave_view(Program& p) {
    if (is_tab_view(p, p.find.view) && !p.find.text.empty()) p.ui.end_find(p.find.view);
    p.find.view = {};
}

// Looks for the box's text afresh in the tab on show.
void search_afresh(Program& p) {
    const std::string text = p.ui.get_text(find_box(p), Prop::Text);
    const ControlRef view = shown_view(p);
    if (p.find.view != view) leave_view(p);
    p.find.view = view;
    p.find.text = text;
    p.find.matches = -1;
    // The first match, once the engine has counted them.
    p.find.index = 1;
    if (view == ControlRef{}) return;
    if (text.empty()) p.ui.end_find(view);
    else p.ui.find_in_page(view, text, 0);
    show_count(p);
}

void show_strip(Program& p, bool on) {
    if ((p.find.shown != 0) == on) return;
    p.find.shown = on ? 1 : 0;
    for (uint32_t id : kStripControls) p.ui.set_int(p.main(id), Prop::Visible, on ? 1 : 0);
    if (p.rows_changed) p.rows_changed(p);
}

}  // namespace

int32_t find_strip_height(const Program& p) { return p.find.shown ? kStripHeight : 0; }

void place_find_strip(Program& p, int32_t left, int32_t top, int32_t width) {
    if (!p.find.shown) return;
    auto place = [&](uint32_t id, int32_t l, int32_t t, int32_t w) {
        p.ui.set_int(p.main(id), Prop::Left, l);
        p.ui.set_int(p.main(id), Prop::Top, t);
        if (w > 0) p.ui.set_int(p.main(id), Prop::Width, w);
    };
    place(m::标签_查找栏, left, top, width);
    place(m::标签_查找, left + 6, top + 6, 0);
    place(m::查找编辑框, left + 44, top + 4, 0);
    place(m::按钮_上一个, left + 250, top + 2, 0);
    place(m::按钮_下一个, left + 314, top + 2, 0);
    place(m::标签_查找结果, left + 382, top + 6, 0);
    const int32_t close_w = p.ui.get_int(p.main(m::按钮_关闭查找), Prop::Width);
    // The close button keeps to the right end, but never over the count.
    const int32_t count_end = left + 382 + p.ui.get_int(p.main(m::标签_查找结果), Prop::Width);
    place(m::按钮_关闭查找, std::max(count_end + 4, left + width - close_w - 4), top + 2, 0);
}

std::string find_count_text(const Program& p) {
    if (p.find.text.empty() || p.find.matches < 0) return "";
    if (p.find.matches == 0) return kNoMatch;
    return number_to_text(p.find.index) + "/" + number_to_text(p.find.matches);
}

void open_find(Program& p) {
    if (!p.find.shown && shown_view(p) != ControlRef{} && p.ui.open_find_dialog(shown_view(p))) return;
    show_strip(p, true);
    p.ui.focus(find_box(p));
    // A text kept from before is looked for in the page now on show.
    const std::string text = p.ui.get_text(find_box(p), Prop::Text);
    if (!text.empty() && (p.find.view != shown_view(p) || p.find.text != text)) search_afresh(p);
}

void close_find(Program& p) {
    if (!p.find.shown) return;
    p.ui.set_int(p.main(m::时钟_查找), Prop::TimerPeriod, 0);
    const ControlRef view = p.find.view;
    leave_view(p);
    p.find.matches = -1;
    p.find.index = 0;
    show_strip(p, false);
    show_count(p);
    if (is_tab_view(p, view)) p.ui.focus(view);
    else if (shown_view(p) != ControlRef{}) p.ui.focus(shown_view(p));
}

bool close_find_if_shown(Program& p) {
    if (!p.find.shown) return false;
    close_find(p);
    return true;
}

void find_step(Program& p, int32_t direction) {
    const std::string text = p.ui.get_text(find_box(p), Prop::Text);
    if (text.empty()) {
        open_find(p);
        return;
    }
    if (!p.find.shown) show_strip(p, true);
    const ControlRef view = shown_view(p);
    if (view == ControlRef{}) return;
    if (p.find.view != view || p.find.text != text) {
        search_afresh(p);
        return;
    }
    p.ui.find_in_page(view, text, direction);
    // The engine goes round past either end; so does the count. Steps taken
    // before the engine has counted are put in place when it has.
    if (p.find.matches > 0) p.find.index = (p.find.index - 1 + direction + p.find.matches) % p.find.matches + 1;
    else if (p.find.matches < 0) p.find.index += direction;
    show_count(p);
}

void on_find_box_key(Program& p, int32_t key, int32_t modifiers) {
    if (key == kEnter && (modifiers == 0 || modifiers == kShift)) {
        // A text typed just now is looked for first, from the top.
        p.ui.set_int(p.main(m::时钟_查找), Prop::TimerPeriod, 0);
        find_step(p, modifiers == kShift ? -1 : 1);
    } else if (key == kEscape && modifiers == 0) {
        close_find(p);
    } else if (key == kDelete) {
        on_find_box_char(p);
    }
}

void on_find_box_char(Program& p) {
    // The box has not taken the key yet: its text is read once typing pauses.
    ControlRef timer = p.main(m::时钟_查找);
    p.ui.set_int(timer, Prop::TimerPeriod, 0);
    p.ui.set_int(timer, Prop::TimerPeriod, kTypingPauseMs);
}

void on_find_timer_tick(Program& p) {
    p.ui.set_int(p.main(m::时钟_查找), Prop::TimerPeriod, 0);
    if (!p.find.shown) return;
    const std::string text = p.ui.get_text(find_box(p), Prop::Text);
    if (text != p.find.text || p.find.view != shown_view(p)) search_afresh(p);
}

void on_find_matches(Program& p, int32_t count) {
    // Only the answer of the search on show counts: a tab left behind may
    // still answer for its own.
    if (p.ui.event_sender() != p.find.view || p.find.text.empty()) return;
    p.find.matches = count < 0 ? 0 : count;
    const int32_t n = p.find.matches;
    p.find.index = n == 0 ? 0 : ((p.find.index - 1) % n + n) % n + 1;
    show_count(p);
}

void find_follow_tab(Program& p) {
    if (!p.find.shown || p.find.view == shown_view(p)) return;
    // What the box holds is looked for in the page now on show.
    search_afresh(p);
}

}  // namespace tavrel
