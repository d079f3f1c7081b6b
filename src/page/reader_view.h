// The reader view: a page that reads as an article shown alone, in the
// browser's own readable style. The engine finds the article and makes the
// page; the tab's record says whether its page is one and whether the
// reader page is on show, and the address box's button follows the tab.
#pragma once

namespace tavrel {

struct Program;

// The view's engine checked its page once it had loaded.
void on_article_checked(Program& p, bool article);
// The view shows the reader page of its article now, or left it.
void on_reader_view_changed(Program& p, bool shown);
// The sender's tab committed a page: every commit leaves the reader page,
// whose own commit is followed by on_reader_view_changed.
void reader_page_committed(Program& p);
// A load started in the sender's tab: what was found of the page before no longer holds.
void reader_load_started(Program& p);
void reader_load_ended(Program& p);
// The button at the address box's right end and its key: the reader page of
// the tab on show, or back to its page from it.
void toggle_reader_view(Program& p);
// Esc: back to the page from its reader page; false when none is on show.
bool leave_reader_on_escape(Program& p);

}  // namespace tavrel
