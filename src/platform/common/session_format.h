// The saved session of one window, as a text file of lines.
//
//   tavrel-session 1
//   clean <0|1>            1: the window ended in order
//   current <n>            1-based tab on show
//   tab <busy> <starts> =<address> =<title> =<history> [<marks>]
//   closed <place> <starts> =<address> =<title> =<history> [<marks>]
//   end <tabs> <closed>
//
// Fields are separated by one space. Text fields start with "=" and carry
// their bytes percent-escaped: every byte up to 0x20, 0x7f and above, and
// "%" become %XX, so an address or title never breaks a line or a field and
// is only ever read back as data. <history> is the engine's back/forward
// state as lower-case hex. <busy> is 1 while the tab was loading; <starts>
// counts the starts in a row at which it was still loading (the crash-loop
// guard). <marks>, written only when not 0, is a decimal of bits: 1 the
// tab is pinned, 2 its sound is muted; files from before it read as 0. The
// last line names the counts, so a cut file is told from a
// whole one. Lines not named above are damage: the whole file is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

struct SessionTab {
    std::string address, title, history;  // history: the engine's bytes
    int32_t busy = 0;     // loading when saved
    int32_t starts = 0;   // starts in a row it was found loading
    int32_t place = 0;    // closed tabs: the 1-based place it had
    int32_t pinned = 0;   // kept at the start of the strip
    int32_t muted = 0;    // its page's sound silenced
};

struct SessionData {
    int32_t clean = 0;
    int32_t current = 1;
    std::vector<SessionTab> tabs;
    std::vector<SessionTab> closed;  // oldest first
};

// The closed tabs a session keeps.
constexpr size_t kClosedTabsKept = 25;

std::string format_session(const SessionData& s);
// One tab's line as format_session writes it, and a whole file from such
// lines (s.tabs is not read): a writer may keep the lines of the tabs that
// did not change, which with a thousand tabs is nearly all of them.
std::string format_session_tab(const SessionTab& t);
std::string format_session_with_lines(const SessionData& s, const std::vector<std::string_view>& tab_lines);
// False for anything but a whole, well-formed file; out is then untouched.
bool parse_session(std::string_view text, SessionData& out);

std::string escape_session_field(std::string_view bytes);
bool unescape_session_field(std::string_view field, std::string& out);

}  // namespace tavrel
