#pragma once
// Turns Qt key events into the virtual-key codes of the key handler. Keypad
// keys are told from the main keys by the keypad modifier.

#include <cstdint>

class QKeyEvent;

namespace ts {

// Shift, Ctrl and Alt are keys too (16, 17, 18). 0 when the key has no code.
uint16_t VirtualKeyFromQt(const QKeyEvent& event);

}  // namespace ts
