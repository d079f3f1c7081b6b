// The settings dialog's search engine and home page rows.
#pragma once

namespace tavrel {

struct Program;

// Shows the stored choices when the dialog opens.
void show_browsing_choices(Program& p);
void on_search_engine_selected(Program& p);
void on_search_address_kept(Program& p);
void on_home_choice_selected(Program& p);
void on_home_address_kept(Program& p);
// The stored engine handed to the backend (at start-up and after a change).
void apply_search_choice(Program& p);

}  // namespace tavrel
