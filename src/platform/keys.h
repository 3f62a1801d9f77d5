// Keyboard: the translation of physical key presses into the one- and two-byte key codes that
// the program reads, and the 32-slot key queue between the window and the program thread.
#pragma once
#include <cstdint>
#include <string>

namespace keys {

// Keys that carry no character of their own (or whose code depends on the modifiers).
enum class Key : uint8_t {
    None, Char,  // Char: a printable character, in `ch`
    Enter, Esc, Tab, Backspace, Space,
    Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Pause, Menu,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Kp5, KpMul, KpAdd, KpSub, KpDot, KpDiv,
    Digit,  // the digit keys of the main block, digit in `ch` ('0'..'9'); Shift uses the Danish layout
    Letter  // a..z, in `ch` as lower case
};

struct Press {
    Key key = Key::None;
    uint32_t ch = 0;  // Unicode character for Char, '0'..'9' for Digit, 'a'..'z' for Letter
    bool shift = false, ctrl = false, alt = false;
};

// Result of one press: up to two bytes for the queue, or the display-mode request (Alt+Enter).
struct Codes {
    uint8_t bytes[2] = {0, 0};
    int count = 0;             // 0: nothing for the queue
    bool displayToggle = false;
};
Codes Translate(const Press& p);

// Parses a key-script name ("a", "G", "Shift+G", "Alt+X", "Ctrl+0", "F10", "KP*") into a press.
bool ParseKeyName(const std::string& name, Press& out);

// The key queue: 32 slots, so 31 bytes fit; a full queue drops its oldest key (both bytes of a
// two-byte key). Guarded by one lock; the window thread puts, the program thread takes.
void QueuePut(const Codes& c);
bool QueueEmpty();
bool QueueTake(uint8_t& b);  // false when empty
void QueueUnread(uint8_t first, uint8_t second, bool twoBytes);  // the last key back to the front
void QueueClear();

}  // namespace keys
