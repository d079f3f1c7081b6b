// What happens to one tab as a whole: its page's title and sound as its view
// reports them (typed calls by the tab's identity), its place, pin and mute
// as the user changes them, and the observers that show all this on the
// strip and the title bar.
#pragma once

#include <cstdint>
#include <string>

#include "base/tab_records.h"

namespace tavrel {

struct Program;

// The looks that follow the tab model: each header's caption and hint, its
// pinned look and speaker, and the title bar for the tab on show. Made once
// with the program state.
void watch_tab_looks(Program& p);

// The title bar's text for the tab at index: its page's title, or until the
// page gives one, the name the tab opened with.
std::string title_bar_text(Program& p, int32_t index);
// The title label and the window's name for the tab on show. Also run as
// the selection changes, in the same turn, so that the window never names a
// tab that is not on show.
void show_title_bar(Program& p);

// The tab's page has a new title: its caption, hint and (on show) the title
// bar follow, each written once.
void tab_title_changed(Program& p, TabId tab, const std::string& title);
// The tab's page began (true) or stopped playing sound.
void tab_audio_changed(Program& p, TabId tab, bool playing);

// Moves the tab at from to place to (1-based). Pinned tabs stay among the
// pinned ones at the start, the others after them; the tab on show stays
// on show.
void move_tab(Program& p, int32_t from, int32_t to);
// The tab on show one place left (-1) or right (1).
void move_shown_tab(Program& p, int32_t step);
// A header dropped at another place of the strip (0-based positions).
void on_tab_dropped(Program& p, int32_t from, int32_t to);

// Pins or unpins the tab at index: a pinned tab goes to the end of the
// pinned ones, an unpinned one to just after them.
void pin_tab(Program& p, int32_t index, bool pinned);
// Silences the tab's page, or lets it be heard again.
void mute_tab(Program& p, int32_t index, bool muted);
// A click on a header's speaker (0-based position): mute or unmute.
void on_tab_sound_clicked(Program& p, int32_t position);

// The caption of a pinned header: the first character of its title, or a
// dot when the title is empty.
std::string pinned_caption(const std::string& title);

}  // namespace tavrel
