// Loading an address into a tab, the toolbar's navigation commands and the
// toolbar's back/forward and loading looks.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

void navigate_tab(Program& p, const std::string& address, int32_t index);
// What a view is handed for the address: one of the browser's own pages is
// written first (a blank page where the backend has none).
std::string address_to_load(Program& p, const std::string& address);
// The empty text, about:blank and "http:///": no page of its own.
bool is_placeholder_address(const std::string& address);
// The address a tab showing a page's source goes by: view-source:<page>.
bool is_page_source_address(const std::string& address);
// The page's address in it.
std::string page_of_source_address(const std::string& address);
bool should_show_address(Program& p, int32_t index, const std::string& address);
// Puts a page's address into the box (the caller has asked should_show_address).
void show_page_address(Program& p, const std::string& address);
void update_back_forward_look(Program& p);
void update_load_state_look(Program& p);
// The mark at the address box's left end tells who the tab on show is.
void update_security_look(Program& p);
// Tab n's identity again, from the address it committed under and the
// connection its view reported; the mark follows when it is on show.
void refresh_page_identity(Program& p, int32_t n);

void on_back_clicked(Program& p);
void on_forward_clicked(Program& p);
void on_home_clicked(Program& p);
void on_refresh_clicked(Program& p);
// Refresh, or with bypass_cache a reload that fetches everything again.
void reload_current_tab(Program& p, bool bypass_cache);
void on_stop_clicked(Program& p);
// Esc's stop: stops the tab on show if a load of it is under way, in any
// state (before its page has drawn anything too); true if it stopped one.
bool stop_current_load(Program& p);

}  // namespace tavrel
