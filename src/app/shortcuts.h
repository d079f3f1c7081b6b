// The keys the browser answers wherever the focus is (the page, the address
// box, any other control of the main window): a table of key, modifiers,
// command and stage. The platform catches the browser's own keys on the main
// window before anything inside it sees them; the page-first keys reach the
// focused control and the page first and act only when neither used them.
// Either way it raises ShortcutKey.
#pragma once

#include <cstdint>
#include <string>

namespace tavrel {

struct Program;

// Modifier bits as KeyPressed reports them.
inline constexpr int32_t kModCtrl = 1;
inline constexpr int32_t kModShift = 2;
inline constexpr int32_t kModAlt = 4;

enum class KeyStage {
    BeforePage,  // the browser's own: never reaches the page
    AfterPage,   // a page (or the address box) that uses the key keeps it
};

struct KeyCommand {
    int32_t key;        // key code as KeyPressed reports it ('J', 112 for F1, 5/6 the mouse's back/forward)
    int32_t modifiers;  // exactly these held
    void (*run)(Program&);
    const char* what;   // for the reader
    KeyStage stage = KeyStage::BeforePage;
    // The main window's button that does the same: a screen reader names
    // this key as its shortcut ("Alt+←"). 0: none.
    uint32_t button = 0;
};

// The key as a keyboard user reads it: "Ctrl+W", "Alt+←", "F5".
std::string key_text(int32_t key, int32_t modifiers);

// Tells the platform which keys to take. Called once the main window exists.
void announce_shortcut_keys(Program& p);
// Runs the command of the key, if the table has it.
void on_shortcut_key(Program& p, int32_t key, int32_t modifiers);

}  // namespace tavrel
