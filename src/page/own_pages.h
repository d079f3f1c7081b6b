// The browser's own pages: the new-tab page (the most visited sites, the
// favourites and a search box) and the private window's first page. They are
// written as plain HTML the backend serves itself, never fetched.
#pragma once

#include <string>

namespace tavrel {

struct Program;

// Writes the page of that name afresh for the backend; false for a name that
// is none of ours or a backend without pages of its own.
bool write_own_page(Program& p, const std::string& name);

// The texts, as written (for the tests).
std::string new_tab_page_html(Program& p);
std::string private_page_html();

}  // namespace tavrel

namespace tavrel {

// Ctrl+Shift+N and the star menu's 新建隐私窗口: a private instance of its own.
void open_private_window(Program& p);

}  // namespace tavrel
