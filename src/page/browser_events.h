// What every tab's web view reports, and how it reaches the window.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

void on_before_navigate(Program& p);
void on_new_window_requested(Program& p, uint64_t request);
// error_page: a page of the browser's own under the address (a failed
// load's, a held one), which is no visit.
void on_navigate_complete(Program& p, const std::string& address, bool error_page = false);
void on_download_begin(Program& p);
void on_download_complete(Program& p);
void on_title_change(Program& p, const std::string& title);
// The page began (true) or stopped playing sound.
void on_audio_state_change(Program& p, bool playing);
void on_command_state_change(Program& p, int32_t command, int32_t enabled);
// Every committed page reports the connection it came over (a Connection).
void on_security_change(Program& p, int32_t connection);

}  // namespace tavrel
