#include "tabs/session.h"
#include "tabs/tab_strip.h"

#include <algorithm>

#include "base/browsing_choices.h"
#include "base/forms.h"
#include "base/page_text.h"
#include "base/program.h"
#include "base/text.h"
#include "tabs/navigation.h"
#include "tabs/tab_model.h"
#include "tabs/tab_overflow.h"
#include "tabs/tab_table.h"

namespace tavrel {

namespace {

namespace m = main_form;

// Differences of whole pixels are compared with this much slack.
constexpr double kTolerance = 0.0000001;
// The page area starts this far below the headers when they lie above it.
constexpr int32_t kHeaderGap = 3;

ControlRef tab_strip(Program& p) { return p.main(m::高级选择夹_网页); }

// Half of a height, measured from a top, cut toward zero like every place
// written back.
int32_t centred_top(int32_t strip_top, const Rect& header, int32_t height) {
    return to_int32(double(strip_top) + header.top + header.height * 0.5 - height * 0.5);
}

}  // namespace

void refresh_selected_tab(Program& p) {
    sync_to_selected_tab(p);
    place_tab_buttons(p);
}

void sync_to_selected_tab(Program& p) {
    if (p.suppress_tab_sync == 1) return;
    // The strip can report a selection before the first tab exists; the
    // table then holds only its empty start record.
    if (p.current_tab < 1) return;
    TabOperation op(p);

    const ControlRef strip = tab_strip(p);
    select_tab(p, p.ui.get_int(strip, Prop::SelectedTab) + 1);
    fit_tab_page(p, p.current_tab);

    TabTable& table = p.tabs();
    if (p.current_tab > table.count()) {
        // The selected header has no entry behind it: its tab is being closed.
        // The close syncs again once table and strip agree.
        p.ui.remove_tab(strip, p.ui.get_int(strip, Prop::SelectedTab));
        place_tab_buttons(p);
        return;
    }

    const int32_t current = p.current_tab;
    const ControlRef browser = table.at(current).browser;
    // The drawn title bar and the window's caption name the tab on show,
    // never one switched away from or closed.
    show_title_bar(p);

    const std::string title = p.ui.get_text(browser, Prop::LocationTitle);
    const std::string caption = make_tab_caption(p, title, current - 1);
    p.ui.set_tab_caption(strip, current - 1, caption);

    update_load_state_look(p);
    update_back_forward_look(p);
    update_security_look(p);

    const std::string address = p.ui.get_text(browser, Prop::LocationAddress);
    if (should_show_address(p, current, address)) show_page_address(p, address);
}

void select_tab(Program& p, int32_t index) {
    TabOperation op(p);
    const ControlRef strip = tab_strip(p);
    TabTable& table = p.tabs();
    // The count is read again on every step: the strip write below can run
    // the selection handling before it returns.
    for (int32_t i = 1; i <= table.count(); ++i) {
        if (i == index) {
            // Another header selected, or another tab behind it: the strip
            // brings it into view even if the user had scrolled away.
            if (p.ui.get_int(strip, Prop::SelectedTab) != i - 1 || p.current_tab != i) follow_selected_header(p);
            p.ui.set_int(strip, Prop::SelectedTab, i - 1);
            if (!table.has(i)) break;
            const ControlRef browser = table.at(i).browser;
            if (p.ui.get_int(browser, Prop::Visible) == 0) p.ui.set_int(browser, Prop::Visible, 1);
            // Text typed in the box belonged to the tab left behind.
            if (p.current_tab != i) p.address_edited = 0;
            p.current_tab = i;
            table.select(table.at(i).id);
            wake_tab(p, i);
            place_tab_buttons(p);
        } else {
            const ControlRef browser = table.at(i).browser;
            if (p.ui.get_int(browser, Prop::Visible) != 0) p.ui.set_int(browser, Prop::Visible, 0);
        }
    }
}

void fit_tab_page(Program& p, int32_t index) {
    if (!p.tab_table || !p.tabs().has(index)) return;
    const ControlRef strip = tab_strip(p);
    const int32_t side = p.ui.get_int(strip, Prop::HeaderSide);
    if (side > 1) return;

    const ControlRef browser = p.tabs().at(index).browser;
    if (p.fullscreen.active) {
        // The page alone, over the whole window, which covers the screen.
        p.ui.set_int(browser, Prop::Left, 0);
        p.ui.set_int(browser, Prop::Top, 0);
        p.ui.set_int(browser, Prop::Width, p.ui.client_width(p.main_window));
        p.ui.set_int(browser, Prop::Height, p.ui.client_height(p.main_window));
        return;
    }
    p.ui.set_int(browser, Prop::Width, p.ui.get_int(strip, Prop::PageWidth) + 2);
    p.ui.set_int(browser, Prop::Height, p.ui.get_int(strip, Prop::PageHeight) + 1);
    p.ui.set_int(browser, Prop::Left, p.ui.get_int(strip, Prop::Left));
    const int32_t top = p.ui.get_int(strip, Prop::Top);
    p.ui.set_int(browser, Prop::Top, side == 1 ? top : top + tab_header_offset(p));
}

int32_t tab_header_offset(Program& p) {
    return p.ui.get_int(tab_strip(p), Prop::HeaderHeight) + kHeaderGap;
}

void place_tab_buttons(Program& p) {
    if (p.main_window_activated == 0) return;
    const ControlRef strip = tab_strip(p);
    const int32_t reserve = new_tab_button_reserve(p);
    if (p.ui.get_int(strip, Prop::HeaderReserve) != reserve) p.ui.set_int(strip, Prop::HeaderReserve, reserve);
    if (p.header_follows_selection != 0) reveal_selected_header(p);
    TabTable& table = p.tabs();
    for (int32_t i = 0; i < table.count(); ++i) place_close_button(p, i, table.at(i + 1).close_button);
    place_new_tab_button(p);
}

void place_close_button(Program& p, int32_t position, ControlRef button) {
    const ControlRef strip = tab_strip(p);
    const Rect header = p.ui.tab_rect(strip, position);
    const int32_t strip_left = p.ui.get_int(strip, Prop::Left);
    const int32_t strip_top = p.ui.get_int(strip, Prop::Top);
    // The button covers the right end of its header, where the caption's
    // trailing spaces are.
    const int32_t width = p.ui.get_int(button, Prop::Width);
    const int32_t left = header.left + header.width - width;
    p.ui.set_int(button, Prop::Left, strip_left + left);
    p.ui.set_int(button, Prop::Top, centred_top(strip_top, header, p.ui.get_int(button, Prop::Height)));
    // A header scrolled away takes its button along: left showing, it would
    // float over the scroll arrows or beside the strip.
    int32_t shown = lies_in_header_view(p.ui.tab_view_rect(strip), header.left, header.width) ? 1 : 0;
    if (p.tab_table && p.tabs().has(position + 1)) {
        const TabRecord& r = p.tabs().at(position + 1);
        // A pinned header has no button. On headers so narrow that the button
        // would cover most of one, a click meant to pick a tab would close
        // it: the button then shows only on the tab on show while the
        // pointer is over it (the middle click still closes any).
        const bool crowded = 2 * width > header.width;
        if (r.pinned || (crowded && !(position + 1 == p.current_tab && position == p.tabs().hovered))) shown = 0;
    }
    if (p.ui.get_int(button, Prop::Visible) != shown) p.ui.set_int(button, Prop::Visible, shown);
}

void place_new_tab_button(Program& p) {
    const ControlRef strip = tab_strip(p);
    const ControlRef button = p.main(m::图形按钮_新建标签);
    // Behind the last header while they all fit; behind the last one shown
    // while they scroll, so that it never leaves the strip.
    const int32_t last_shown = last_header_in_view(p);
    Rect anchor = p.ui.tab_rect(strip, p.ui.tab_count(strip) - 1);
    if (last_shown >= 0) {
        anchor = p.ui.tab_rect(strip, last_shown);
    } else if (p.ui.tab_count(strip) > 0) {
        const Rect view = p.ui.tab_view_rect(strip);
        anchor = {view.left, view.top, 0, view.height};
    }
    const int32_t strip_left = p.ui.get_int(strip, Prop::Left);
    const int32_t strip_top = p.ui.get_int(strip, Prop::Top);
    p.ui.set_int(button, Prop::Left, strip_left + anchor.left + anchor.width + kNewTabButtonGap);
    p.ui.set_int(button, Prop::Top, centred_top(strip_top, anchor, p.ui.get_int(button, Prop::Height)));
}

std::string make_tab_caption(Program& p, const std::string& title, int32_t position) {
    const std::string shown = page_text_for_display(title);
    p.ui.set_tab_hint(tab_strip(p), position, shown);
    if (p.tab_table && p.tabs().has(position + 1) && p.tabs().at(position + 1).pinned) {
        place_tab_buttons(p);
        return pinned_caption(title);
    }
    const int32_t n = p.caption_length;
    // The title without its bidi controls (a cut could leave one open, and
    // it would reorder the padding after it), and far longer than n if cut.
    const std::string plain = plain_form(shown).text;
    // A title of n bytes or more is cut, never padded; a cut never splits a
    // character, so it may come out one byte short.
    std::string caption = gbk_length(plain) < n ? pad_caption(plain, n) : gbk_left(plain, n);
    caption += "  ";
    place_tab_buttons(p);
    // Right-to-left text is isolated from the padding; the marks lie outside
    // the n bytes the title may take.
    return isolate_front(caption, gbk_left(plain, n).size());
}

std::string pad_caption(const std::string& text, int32_t n) {
    // A caption whose title part is isolated is cut and padded as its plain
    // form, and isolated again.
    const PlainText plain = plain_form(text);
    std::string padded = gbk_left(plain.text, n);
    const size_t front = std::min(plain.front, padded.size());
    for (int32_t counter = gbk_length(padded); counter <= n; ++counter) padded += ' ';
    return front ? isolate_front(padded, front) : padded;
}

void on_tab_hovered(Program& p, int32_t position) {
    if (!p.tab_table) return;
    const int32_t now = p.tabs().has(position + 1) ? position : -1;
    if (now == p.tabs().hovered) return;
    p.tabs().hovered = now;
    place_tab_buttons(p);
}

void fit_captions(Program& p) {
    const ControlRef strip = tab_strip(p);
    // Pinned headers keep their narrow width and count as they are.
    int32_t pinned = 0;
    double pinned_width = 0;
    while (p.tab_table && p.tabs().has(pinned + 1) && p.tabs().at(pinned + 1).pinned)
        pinned_width += p.ui.tab_rect(strip, pinned++).width;
    const double header = p.ui.tab_rect(strip, pinned).width;
    const double strip_width = p.ui.get_int(strip, Prop::Width) - pinned_width;
    const double headers = p.ui.tab_count(strip) - pinned;
    // The headers, counted as one more than there are, all as wide as the first.
    if (strip_width - header - header * headers >= -kTolerance) return;

    const int32_t halved = to_int32(p.caption_length * 0.5);
    if (halved < 1) return;
    p.caption_length = halved;
    for (int32_t i = 0; i < p.ui.tab_count(strip); ++i) {
        // A pinned header keeps its one character.
        if (p.tabs().has(i + 1) && p.tabs().at(i + 1).pinned) continue;
        p.ui.set_tab_caption(strip, i, pad_caption(p.ui.tab_caption(strip, i), halved));
    }
}

}  // namespace tavrel
