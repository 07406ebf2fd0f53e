#pragma once
// Key codes of the key handler (the 16-bit virtual-key codes of the desktop
// keyboard): letters and digits are their upper-case ASCII codes.

#include <cstdint>

namespace ts::vk {

inline constexpr uint16_t Clear = 12;       // keypad 5 with Num Lock off
inline constexpr uint16_t Escape = 27;
inline constexpr uint16_t PageUp = 33;
inline constexpr uint16_t PageDown = 34;
inline constexpr uint16_t End = 35;
inline constexpr uint16_t Home = 36;
inline constexpr uint16_t Left = 37;
inline constexpr uint16_t Up = 38;
inline constexpr uint16_t Right = 39;
inline constexpr uint16_t Down = 40;
inline constexpr uint16_t Insert = 45;
inline constexpr uint16_t Delete = 46;
inline constexpr uint16_t Numpad0 = 96;  // ..Numpad9 = 105
inline constexpr uint16_t Numpad9 = 105;
inline constexpr uint16_t Multiply = 106;
inline constexpr uint16_t Add = 107;
inline constexpr uint16_t Subtract = 109;
inline constexpr uint16_t Decimal = 110;
inline constexpr uint16_t Divide = 111;
inline constexpr uint16_t Grave = 192;       // the key left of 1
inline constexpr uint16_t OpenBracket = 219;
inline constexpr uint16_t CloseBracket = 221;

}  // namespace ts::vk
