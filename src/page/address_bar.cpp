#include "page/address_bar.h"

#include "base/forms.h"
#include "base/program.h"
#include "base/text.h"
#include "page/focus_regions.h"
#include "page/suggestions.h"
#include "tabs/navigation.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

constexpr int32_t kHintColour = rgb(200, 200, 200);
constexpr int32_t kTypingColour = 0;
constexpr int32_t kEnter = 13;
constexpr int32_t kEscape = 27;
constexpr int32_t kDelete = 46;
constexpr int32_t kBackspace = 8;
constexpr int32_t kCtrlV = 22;
constexpr int32_t kCtrlX = 24;
constexpr int32_t kCtrlAlone = 1;
constexpr int32_t kShiftAlone = 2;
constexpr int32_t kTab = 9;

ControlRef address_box(Program& p) { return p.main(main_form::地址编辑框); }

std::string box_text(Program& p) { return p.ui.get_text(address_box(p), Prop::Text); }

// Spaces do not count: a box the user cleared with the space bar, or the
// hint with spaces typed into it, still reads as "nothing typed".
bool counts_as_hint(const std::string& text) { return remove_spaces(text) == kAddressHint; }
bool counts_as_empty(const std::string& text) { return remove_spaces(text).empty(); }
bool nothing_typed(const std::string& text) { return counts_as_empty(text) || counts_as_hint(text); }

}  // namespace

void focus_address_box(Program& p) { p.ui.focus(address_box(p)); }

void restore_page_address(Program& p) {
    p.address_edited = 0;
    if (!p.tab_table || !p.tabs().has(p.current_tab)) return;
    const ControlRef browser = p.tabs().at(p.current_tab).browser;
    const std::string address = p.ui.get_text(browser, Prop::LocationAddress);
    if (should_show_address(p, p.current_tab, address)) p.ui.set_text(address_box(p), Prop::Text, address);
    p.address_focused = 0;
    p.ui.focus(browser);
}

void on_address_got_focus(Program& p) {
    p.address_focused = 1;
    ensure_suggestions_window(p);
    if (counts_as_hint(box_text(p))) p.ui.set_text(address_box(p), Prop::Text, "");
    p.ui.set_int(address_box(p), Prop::TextColour, kTypingColour);
}

void on_address_lost_focus(Program& p) {
    p.address_focused = 0;
    p.address_edited = 0;
    hide_suggestions(p);
    std::string text = box_text(p);
    if (!counts_as_hint(text) && !counts_as_empty(text)) return;
    p.ui.set_text(address_box(p), Prop::Text, kAddressHint);
    p.ui.set_int(address_box(p), Prop::TextColour, kHintColour);
}

void on_address_key_pressed(Program& p, int32_t key_code, int32_t modifiers) {
    if (on_suggestion_key(p, key_code, modifiers)) return;
    // Ctrl+Enter only: with Shift or Alt held as well the key is left alone.
    if (key_code == kEnter && modifiers == kCtrlAlone) {
        if (!nothing_typed(box_text(p))) open_in_new_tab(p, box_text(p));
    } else if (key_code == kEscape && modifiers == 0) {
        restore_page_address(p);
        // Esc stops a load from the box as well as from the page: some
        // programs let the box keep the key, so it never reaches the key table.
        stop_current_load(p);
    } else if (key_code == kDelete) {
        p.address_edited = 1;
    } else if (key_code == kTab && (modifiers == 0 || modifiers == kShiftAlone)) {
        // On to the tab strip, or back to the toolbar: the parts of the window in turn.
        focus_next_region(p, modifiers == 0 ? 1 : -1);
    }
}

void on_address_char_input(Program& p, int32_t code) {
    // Ctrl+Enter produces a line feed (10), not a carriage return, so it
    // does not also load the text in the tab on show. An empty box loads
    // nothing.
    if (code == kEnter) {
        if (open_chosen_suggestion(p)) return;
        hide_suggestions(p);
        if (!nothing_typed(box_text(p))) navigate_tab(p, box_text(p), p.current_tab);
        return;
    }
    // Typing, Backspace, Ctrl+V and Ctrl+X change the text; Esc, Ctrl+A,
    // Ctrl+C and the other control characters do not.
    if (code >= 32 || code == kBackspace || code == kCtrlV || code == kCtrlX) p.address_edited = 1;
}

void on_go_clicked(Program& p) { open_in_new_tab(p, box_text(p)); }

}  // namespace tavrel
