#include "tabs/tab_model.h"

#include <algorithm>
#include <memory>

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "tabs/session.h"
#include "tabs/tab_strip.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;

ControlRef tab_strip(Program& p) { return p.main(m::高级选择夹_网页); }

int32_t pinned_count(const TabTable& table) {
    int32_t n = 0;
    while (n < table.count() && table.at(n + 1).pinned) ++n;
    return n;
}

int32_t sound_look(const TabRecord& r) { return r.muted ? 2 : r.playing_audio ? 1 : 0; }

// The strip's headers and the title bar, as the model changes. A title
// change writes the tab's caption and hint once, and the title bar only
// for the tab on show; the buttons over the headers move with the widths.
class TabLooks : public TabObserver {
public:
    explicit TabLooks(Program& p) : p_(p) {}

    void tab_changed(TabId id, uint32_t what) override {
        const int32_t i = p_.tabs().index_of(id);
        if (i == 0) return;
        const TabRecord& r = p_.tabs().at(i);
        const ControlRef strip = tab_strip(p_);
        if (what & kTabPinned) {
            p_.ui.set_tab_pinned(strip, i - 1, r.pinned != 0);
            // A pinned header has no close button; the strip's middle click still closes it.
            p_.ui.set_int(r.close_button, Prop::Visible, r.pinned ? 0 : 1);
        }
        if (what & kTabSound) p_.ui.set_tab_sound(strip, i - 1, sound_look(r));
        if (what & (kTabTitle | kTabPinned)) {
            const std::string title = tab_title(p_, i);
            p_.ui.set_tab_caption(strip, i - 1, make_tab_caption(p_, title, i - 1));
            if (i == p_.current_tab && (what & kTabTitle)) show_title_bar(p_);
        }
        place_tab_buttons(p_);
    }

    // Whatever made the change (a click, a key, a close, a new or restored
    // tab, also one opened while the strip's own sync is held back), the
    // title bar names the new tab before the turn ends and the frame is drawn.
    void selection_changed(TabId now, TabId) override {
        if (p_.tabs().index_of(now) != 0 && p_.tabs().index_of(now) == p_.current_tab) show_title_bar(p_);
    }

private:
    Program& p_;
};

}  // namespace

void watch_tab_looks(Program& p) { p.tabs().add_observer(std::make_unique<TabLooks>(p)); }

std::string pinned_caption(const std::string& title) {
    const std::string plain = plain_form(page_text_for_display(title)).text;
    size_t i = 0;
    while (i < plain.size() && plain[i] == ' ') ++i;
    if (i == plain.size()) return "·";
    // One whole character, however many bytes it takes.
    size_t end = i + 1;
    while (end < plain.size() && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80) ++end;
    return plain.substr(i, end - i);
}

std::string title_bar_text(Program& p, int32_t index) {
    const std::string title = tab_title(p, index);
    return title.empty() ? p.tabs().at(index).untitled_name : title;
}

void show_title_bar(Program& p) {
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return;
    const ControlRef label = p.main(m::标题标签);
    p.ui.set_text(label, Prop::Caption, window_caption(p, page_text_for_display(title_bar_text(p, p.current_tab))));
    p.ui.set_text(p.main_window, Prop::Caption, p.ui.get_text(label, Prop::Caption));
}

void tab_title_changed(Program& p, TabId tab, const std::string&) {
    if (!p.tab_table) return;
    // The page speaks for itself now, an empty title included.
    if (TabRecord* r = p.tabs().find(tab)) r->untitled_name.clear();
    p.tabs().changed(tab, kTabTitle);
}

void tab_audio_changed(Program& p, TabId tab, bool playing) {
    if (!p.tab_table) return;
    TabRecord* r = p.tabs().find(tab);
    if (!r || r->playing_audio == (playing ? 1 : 0)) return;
    r->playing_audio = playing ? 1 : 0;
    p.tabs().changed(tab, kTabSound);
}

void move_tab(Program& p, int32_t from, int32_t to) {
    if (!p.tab_table) return;
    TabOperation op(p);
    TabTable& table = p.tabs();
    if (!table.has(from) || !table.has(to)) return;
    const int32_t pinned = pinned_count(table);
    to = table.at(from).pinned ? std::clamp(to, 1, std::max(1, pinned)) : std::clamp(to, pinned + 1, table.count());
    if (to == from) return;
    table.move(from, to);
    p.ui.move_tab(tab_strip(p), from - 1, to - 1);
    p.current_tab = table.index_of(table.selected());
    place_tab_buttons(p);
}

void move_shown_tab(Program& p, int32_t step) {
    if (p.tab_table) move_tab(p, p.current_tab, p.current_tab + step);
}

void on_tab_dropped(Program& p, int32_t from, int32_t to) { move_tab(p, from + 1, to + 1); }

void pin_tab(Program& p, int32_t index, bool pinned) {
    if (!p.tab_table || !p.tabs().has(index)) return;
    TabOperation op(p);
    TabTable& table = p.tabs();
    TabRecord& r = table.at(index);
    if ((r.pinned != 0) == pinned) return;
    const TabId id = r.id;
    // The place first, while the tab still counts as what it was.
    const int32_t place = pinned ? pinned_count(table) + 1 : pinned_count(table);
    move_tab(p, index, place);
    table.find(id)->pinned = pinned ? 1 : 0;
    table.changed(id, kTabPinned);
}

void mute_tab(Program& p, int32_t index, bool muted) {
    if (!p.tab_table || !p.tabs().has(index)) return;
    TabRecord& r = p.tabs().at(index);
    if ((r.muted != 0) == muted) return;
    r.muted = muted ? 1 : 0;
    p.ui.set_muted(r.browser, muted);
    p.tabs().changed(r.id, kTabSound);
}

void on_tab_sound_clicked(Program& p, int32_t position) {
    if (!p.tab_table || !p.tabs().has(position + 1)) return;
    mute_tab(p, position + 1, p.tabs().at(position + 1).muted == 0);
}

}  // namespace tavrel
