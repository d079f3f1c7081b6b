// The keys the browser answers wherever the focus is (the page, the address
// box, any other control of the main window): a table of key, modifiers and
// command. The platform catches exactly the table's keys on the main window
// before anything inside it sees them, and raises ShortcutKey.
#pragma once

#include <cstdint>

namespace tavrel {

struct Program;

// Modifier bits as KeyPressed reports them.
inline constexpr int32_t kModCtrl = 1;
inline constexpr int32_t kModShift = 2;
inline constexpr int32_t kModAlt = 4;

struct KeyCommand {
    int32_t key;        // key code as KeyPressed reports it ('J', 112 for F1, ...)
    int32_t modifiers;  // exactly these held
    void (*run)(Program&);
    const char* what;   // for the reader
};

// Tells the platform which keys to take. Called once the main window exists.
void announce_shortcut_keys(Program& p);
// Runs the command of the key, if the table has it.
void on_shortcut_key(Program& p, int32_t key, int32_t modifiers);

}  // namespace tavrel
