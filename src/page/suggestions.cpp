#include "page/suggestions.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "page/address_bar.h"
#include "tabs/navigation.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace sg = suggestions_form;

constexpr int32_t kEscape = 27, kUp = 38, kDown = 40, kDelete = 46;
constexpr int32_t kMinWidth = 420;

// ---------------------------------------------------------------------------
// Further sources of candidates. The favourites' matches go here: they are
// listed ahead of the history's, and an address found in both is shown once.
// None yet.
std::vector<Suggestion> favourite_suggestions(Program& p, const std::string& text) { return {}; }
// ---------------------------------------------------------------------------

SuggestionList& list(Program& p) {
    if (!p.suggestion_list) p.suggestion_list = std::make_unique<SuggestionList>();
    return *p.suggestion_list;
}

ControlRef sgc(Program& p, uint32_t control) { return {p.suggestions_window.window, control}; }

bool window_loaded(Program& p) {
    return p.suggestions_window.window != 0 && p.ui.window_exists(p.suggestions_window);
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

std::string typed_text(Program& p) {
    std::string text = trimmed(p.ui.get_text(p.main(main_form::地址编辑框), Prop::Text));
    return text == kAddressHint ? std::string() : text;
}

bool kept_in_history(const std::string& address) {
    auto starts = [&](const char* prefix) {
        const size_t n = std::char_traits<char>::length(prefix);
        if (address.size() < n) return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://") || starts("file://");
}

void place_highlight(Program& p) {
    const SuggestionList& l = list(p);
    const ControlRef mark = sgc(p, sg::标签_选中);
    if (l.chosen < 0) {
        p.ui.set_int(mark, Prop::Visible, 0);
        return;
    }
    p.ui.set_int(mark, Prop::Top, 2 + l.chosen * sg::kRowHeight);
    p.ui.set_int(mark, Prop::Visible, 1);
}

// Under the address box, as wide as the box and never narrower than the
// rows need.
void place_window(Program& p, int32_t rows) {
    const ControlRef box = p.main(main_form::地址编辑框);
    const int32_t left = p.ui.get_int(p.main_window, Prop::Left) + p.ui.get_int(box, Prop::Left) - 4;
    const int32_t top = p.ui.get_int(p.main_window, Prop::Top) + p.ui.get_int(box, Prop::Top) +
                        p.ui.get_int(box, Prop::Height) + 4;
    const int32_t width = std::max(kMinWidth, p.ui.get_int(box, Prop::Width) + 8);
    const int32_t height = rows * sg::kRowHeight + 4;
    p.ui.set_int(p.suggestions_window, Prop::Left, left);
    p.ui.set_int(p.suggestions_window, Prop::Top, top);
    p.ui.set_int(p.suggestions_window, Prop::Width, width);
    p.ui.set_int(p.suggestions_window, Prop::Height, height);
    p.ui.set_int(sgc(p, sg::外形框_边框), Prop::Width, width);
    p.ui.set_int(sgc(p, sg::外形框_边框), Prop::Height, height);
    p.ui.set_int(sgc(p, sg::标签_选中), Prop::Width, width - 2);
    const int32_t title_width = (width - 24) * 55 / 100;
    for (int32_t row = 0; row < sg::kRows; ++row) {
        p.ui.set_int(sgc(p, sg::row_title(row)), Prop::Width, title_width);
        p.ui.set_int(sgc(p, sg::row_address(row)), Prop::Left, 16 + title_width);
        p.ui.set_int(sgc(p, sg::row_address(row)), Prop::Width, width - 24 - title_width);
    }
}

void show_list(Program& p) {
    SuggestionList& l = list(p);
    if (l.items.empty()) {
        p.ui.set_int(p.suggestions_window, Prop::Visible, 0);
        return;
    }
    const int32_t rows = int32_t(l.items.size());
    place_window(p, rows);
    for (int32_t row = 0; row < sg::kRows; ++row) {
        const bool used = row < rows;
        const ControlRef title = sgc(p, sg::row_title(row)), address = sgc(p, sg::row_address(row));
        if (used) {
            const Suggestion& s = l.items[size_t(row)];
            p.ui.set_text(title, Prop::Caption, page_text_for_display(s.title.empty() ? s.address : s.title));
            p.ui.set_text(address, Prop::Caption, page_text_for_display(s.address));
        }
        p.ui.set_int(title, Prop::Visible, used ? 1 : 0);
        p.ui.set_int(address, Prop::Visible, used ? 1 : 0);
    }
    place_highlight(p);
    p.ui.set_int(p.suggestions_window, Prop::Visible, 1);
}

void fill(Program& p) {
    SuggestionList& l = list(p);
    l.items = l.text.empty() ? std::vector<Suggestion>{} : collect_suggestions(p, l.text);
    l.chosen = std::min(l.chosen, int32_t(l.items.size()) - 1);
    show_list(p);
}

// The list for the text in the box now. The timer brings it up to date
// every 30 ms; a key that acts on the list brings it up to date first, so
// that ↓ and Enter pressed right after the last letter choose among the
// pages for the whole text, not among those for the text before it.
void follow_typed_text(Program& p) {
    if (p.address_edited != 1 || !window_loaded(p)) return;
    const std::string text = typed_text(p);
    SuggestionList& l = list(p);
    if (text == l.text) return;
    l.text = text;
    l.chosen = -1;
    fill(p);
}

void load_chosen(Program& p, int32_t row) {
    SuggestionList& l = list(p);
    if (row < 0 || row >= int32_t(l.items.size())) return;
    const std::string address = l.items[size_t(row)].address;
    hide_suggestions(p);
    navigate_tab(p, address, p.current_tab);
}

}  // namespace

std::vector<Suggestion> collect_suggestions(Program& p, const std::string& text) {
    std::vector<Suggestion> out = favourite_suggestions(p, text);
    if (int32_t(out.size()) > sg::kRows) out.resize(sg::kRows);
    for (auto& e : p.ui.history_suggest(text, sg::kRows)) {
        if (int32_t(out.size()) >= sg::kRows) break;
        const bool listed = std::any_of(out.begin(), out.end(), [&](const Suggestion& s) { return s.address == e.address; });
        if (!listed) out.push_back({std::move(e.address), std::move(e.title), true});
    }
    return out;
}

void ensure_suggestions_window(Program& p) {
    if (window_loaded(p) || !p.ui.window_exists(p.main_window)) return;
    p.suggestions_window = p.ui.load_window(suggestions_window_form(), p.main_window, false);
}

bool suggestions_shown(Program& p) {
    return window_loaded(p) && p.ui.get_int(p.suggestions_window, Prop::Visible) != 0;
}

void hide_suggestions(Program& p) {
    SuggestionList& l = list(p);
    l.items.clear();
    l.chosen = -1;
    l.text.clear();
    if (window_loaded(p)) p.ui.set_int(p.suggestions_window, Prop::Visible, 0);
}

void on_suggestions_timer_tick(Program& p) {
    // Only while the user types in the box: leaving it, Esc, Enter, a load
    // and another tab all end that.
    if (p.address_edited != 1) {
        if (suggestions_shown(p) || !list(p).text.empty()) hide_suggestions(p);
        return;
    }
    follow_typed_text(p);
}

bool on_suggestion_key(Program& p, int32_t key_code, int32_t modifiers) {
    const bool acts_on_list = key_code == kUp || key_code == kDown || key_code == kDelete;
    if (acts_on_list) follow_typed_text(p);
    if (!suggestions_shown(p)) return false;
    SuggestionList& l = list(p);
    const int32_t n = int32_t(l.items.size());
    if (n == 0) return false;
    if (modifiers == 0 && (key_code == kUp || key_code == kDown)) {
        if (key_code == kDown) l.chosen = l.chosen + 1 >= n ? -1 : l.chosen + 1;
        else l.chosen = l.chosen < 0 ? n - 1 : l.chosen - 1;
        place_highlight(p);
        return true;
    }
    if (key_code == kDelete && (modifiers == 0 || modifiers == 2) && l.chosen >= 0) {
        const Suggestion s = l.items[size_t(l.chosen)];
        if (!s.from_history) return false;
        p.ui.history_remove(s.address);
        fill(p);
        return true;
    }
    if (key_code == kEscape && modifiers == 0) {
        // The list goes; the typed text stays, and brings it back only
        // once it changes.
        const std::string text = l.text;
        hide_suggestions(p);
        list(p).text = text;
        return true;
    }
    return false;
}

bool open_chosen_suggestion(Program& p) {
    // A letter typed after the choice makes it one among an older list's.
    follow_typed_text(p);
    if (!suggestions_shown(p) || list(p).chosen < 0) return false;
    load_chosen(p, list(p).chosen);
    return true;
}

void on_suggestion_row_clicked(Program& p, uint32_t control) {
    if (control < sg::row_title(0)) return;
    load_chosen(p, int32_t((control - sg::row_title(0)) / 2));
}

void note_history_visit(Program& p, const std::string& address) {
    if (!kept_in_history(address) || p.ui.private_browsing()) return;
    p.ui.history_visit(address, p.ui.get_text(p.ui.event_sender(), Prop::LocationTitle));
}

void note_history_title(Program& p, const std::string& title) {
    // The title of the browser's own page there (an error page, a held one)
    // would rename the address.
    const int32_t n = event_tab_index(p);
    if (p.tab_table && p.tabs().has(n) && p.tabs().at(n).error_page) return;
    const std::string address = p.ui.get_text(p.ui.event_sender(), Prop::LocationAddress);
    if (kept_in_history(address) && !title.empty() && !p.ui.private_browsing()) p.ui.history_title(address, title);
}

}  // namespace tavrel
