// The page on show as its author sees it: the engine's inspector, the
// page's source in a tab of its own, and the page kept as a file.
#pragma once

#include <string>

namespace tavrel {

struct Program;

// Whether the inspector may open: the user's setting, on unless turned off.
bool developer_tools_on(Program& p);
// Gives the stored setting to the engine (its context menu entry, its keys).
void apply_developer_tools_setting(Program& p);
void set_developer_tools_setting(Program& p, bool on);

void open_developer_tools(Program& p);
// The source of the page on show, in a new tab beside the others.
void view_page_source(Program& p);
// The same for the tab whose view raised the event (its context menu).
void view_source_of_sender(Program& p);
void save_current_page(Program& p);
// Says where the page went, or that it could not be written.
void on_page_saved(Program& p, bool written, const std::string& name);

}  // namespace tavrel
