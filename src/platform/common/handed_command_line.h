// What a later start of the program hands the earlier instance where the
// desktop lets one start reach the other (a session bus on Wayland), and
// how the earlier one reads it: as untrusted input, by the same rules as
// the program's own command line.
#pragma once

#include <string>
#include <vector>

namespace tavrel {

// What a later start hands over, and what the earlier one makes of it.
struct HandedCommandLine {
    std::vector<std::string> arguments;  // as given, the program's path left out
    std::string display;                 // the display the later start opened
    std::string activation_token;        // the launcher's, or empty
};

// How the earlier instance reads what it was handed. `address` is the first
// address left once the options are taken off by the program's own rules.
struct HandOverReading {
    enum class What {
        Refuse,      // not for this instance: another display, a private start, no address, a bad option
        PresentOnly, // a window of its own was asked for: the earlier one only comes forward
        OpenTab,     // the address opens in a new tab of the earlier one's window
    };
    What what = What::Refuse;
    std::string address;
};
HandOverReading read_handed_command_line(const HandedCommandLine& given, const std::string& own_display);

}  // namespace tavrel
