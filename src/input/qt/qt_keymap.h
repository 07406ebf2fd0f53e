#pragma once
// Turns Qt key events into the virtual-key codes of the key handler: the code
// the Windows desktop gives the same key. Keys that are no characters go by
// the X keysym where the event has one (the layout's word on what the key
// is), else by Qt's name for the key, else by the physical key (scan code);
// keypad keys are told from the main keys by the keypad modifier; letters go
// by the layout, the rest of the main block by the physical key.

#include <cstdint>

class QKeyEvent;

namespace ts {

// Shift, Ctrl and Alt are keys too (16, 17, 18); AltGr is 18. 0 when the key
// has no code on Windows (F25, Hyper, power keys...): every key-down still
// reaches the key handler, with 0.
uint16_t VirtualKeyFromQt(const QKeyEvent& event);

}  // namespace ts
