// The drop-down under the address box: pages whose title or address holds
// what the user types, from the favourites and the history; and the
// history's own record of every page shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/history_records.h"

namespace tavrel {

struct Program;

// Loads the (hidden) drop-down once; its timer follows the typed text.
void ensure_suggestions_window(Program& p);
bool suggestions_shown(Program& p);
void hide_suggestions(Program& p);
// The drop-down's timer: shows, refreshes or hides the list for the text
// in the address box.
void on_suggestions_timer_tick(Program& p);
// ↑/↓ choose, Delete removes the chosen page from the history, Esc closes.
// True when the key was the list's.
bool on_suggestion_key(Program& p, int32_t key_code, int32_t modifiers);
// Enter with a row chosen loads that row's address. True when it did.
bool open_chosen_suggestion(Program& p);
// A click on a row (any of its labels).
void on_suggestion_row_clicked(Program& p, uint32_t control);

// The candidates for the typed text, favourites first, each address once,
// at most as many as the list has rows.
std::vector<Suggestion> collect_suggestions(Program& p, const std::string& text);

// The history: a committed top-level load, and a title that arrived.
void note_history_visit(Program& p, const std::string& address);
void note_history_title(Program& p, const std::string& title);

}  // namespace tavrel
