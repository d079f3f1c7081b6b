// The settings dialog's rows for what sites may do: the switches for content
// blocking and the developer tools, and the site permissions kept, one at a
// time under a pager, each changeable (允许 / 拒绝) and removable (the site
// is asked again). Every change takes effect at once in the open tabs.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

void site_rows_dialog_opened(Program& p);
// Shows the kept permission on show again from the rules in memory; called
// after every change of the rules, wherever it was made.
void show_kept_permission_row(Program& p);
void on_kept_permission_step(Program& p, int32_t step);
void on_kept_permission_chosen(Program& p);
void on_kept_permission_delete(Program& p);
void on_blocking_switch_chosen(Program& p);
void on_developer_tools_switch_chosen(Program& p);

}  // namespace tavrel
