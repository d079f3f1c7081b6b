// The page zoom: the usual steps from 30 % to 300 %, one level per host,
// kept in the settings store and given to every tab that shows the host.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

// The zoom steps, in percent, smallest first.
inline constexpr int32_t kZoomSteps[] = {30, 50, 67, 80, 90, 100, 110, 120, 133, 150, 170, 200, 240, 300};

// The step after `percent` toward `direction` (1 larger, -1 smaller), held at
// the ends; a level between two steps goes to the nearer step that way.
// Direction 0 gives 100.
int32_t next_zoom(int32_t percent, int32_t direction);

// The host of an address with one ("http://User@Ex.COM:8080/x" gives
// "ex.com"), lower case; "" for addresses without a host (about:, data:, file:).
std::string address_host(const std::string& address);

// The settings key that keeps a host's level: "kst\zoom\<host>\", every byte
// of the host other than a letter, digit, '.' or '-' written as %XX, so a
// name from a page can never reach another key. "" when the host cannot be
// kept (empty, or longer than a host name may be).
std::string zoom_key(const std::string& host);
// The same for any setting kept per host: root is "kst\\<name>\\".
std::string host_key(const char* root, const std::string& host);

// The level kept for the host, 100 when none (or one the store holds that
// is not a step).
int32_t stored_zoom(Program& p, const std::string& host);

// Ctrl+plus, Ctrl+minus (direction 1, -1) and Ctrl+0 (0) on the tab on show:
// its level changes, is kept for its host, reaches the host's other tabs and
// is shown for a moment in the status window.
void change_zoom(Program& p, int32_t direction);

// A page committed in the sender's tab: the view takes its host's level.
void on_page_committed_zoom(Program& p, const std::string& address);

// The status window's zoom news has been shown long enough.
void on_zoom_notice_timer_tick(Program& p);

}  // namespace tavrel
