#pragma once
// Key codes of the key handler: the 16-bit virtual-key codes of the Windows
// desktop keyboard, written out here from the code list (letters and digits
// are their upper-case ASCII codes, 'A'..'Z' and '0'..'9'). 0 is no key: a key
// that has no code on that platform reaches the handler as 0.

#include <cstdint>

namespace ts::vk {

inline constexpr uint16_t None = 0;
inline constexpr uint16_t Cancel = 3;      // Ctrl+Pause (Break)
inline constexpr uint16_t Back = 8;        // Backspace
inline constexpr uint16_t Tab = 9;
inline constexpr uint16_t Clear = 12;      // keypad 5 with Num Lock off
inline constexpr uint16_t Return = 13;     // both Enter keys
inline constexpr uint16_t Shift = 16;      // either Shift
inline constexpr uint16_t Control = 17;    // either Ctrl
inline constexpr uint16_t Menu = 18;       // either Alt, AltGr included
inline constexpr uint16_t Pause = 19;
inline constexpr uint16_t Capital = 20;    // Caps Lock
inline constexpr uint16_t Kana = 21;       // also Hangul
inline constexpr uint16_t Hanja = 25;      // also Kanji
inline constexpr uint16_t Escape = 27;
inline constexpr uint16_t Convert = 28;
inline constexpr uint16_t NonConvert = 29;
inline constexpr uint16_t Space = 32;
inline constexpr uint16_t PageUp = 33;     // Prior
inline constexpr uint16_t PageDown = 34;   // Next
inline constexpr uint16_t End = 35;
inline constexpr uint16_t Home = 36;
inline constexpr uint16_t Left = 37;
inline constexpr uint16_t Up = 38;
inline constexpr uint16_t Right = 39;
inline constexpr uint16_t Down = 40;
inline constexpr uint16_t Select = 41;
inline constexpr uint16_t Execute = 43;
inline constexpr uint16_t Snapshot = 44;   // Print Screen (and Alt+Print Screen, SysRq)
inline constexpr uint16_t Insert = 45;
inline constexpr uint16_t Delete = 46;
inline constexpr uint16_t Help = 47;
inline constexpr uint16_t LeftWin = 91;    // the logo keys
inline constexpr uint16_t RightWin = 92;
inline constexpr uint16_t Apps = 93;       // the menu key
inline constexpr uint16_t Sleep = 95;
inline constexpr uint16_t Numpad0 = 96;    // ..Numpad9 = 105
inline constexpr uint16_t Numpad9 = 105;
inline constexpr uint16_t Multiply = 106;
inline constexpr uint16_t Add = 107;
inline constexpr uint16_t Separator = 108;
inline constexpr uint16_t Subtract = 109;
inline constexpr uint16_t Decimal = 110;
inline constexpr uint16_t Divide = 111;
inline constexpr uint16_t F1 = 112;        // ..F24 = 135
inline constexpr uint16_t F24 = 135;
inline constexpr uint16_t NumLock = 144;
inline constexpr uint16_t Scroll = 145;    // Scroll Lock
inline constexpr uint16_t NumpadEqual = 146;
inline constexpr uint16_t BrowserBack = 166;
inline constexpr uint16_t BrowserForward = 167;
inline constexpr uint16_t BrowserRefresh = 168;
inline constexpr uint16_t BrowserStop = 169;
inline constexpr uint16_t BrowserSearch = 170;
inline constexpr uint16_t BrowserFavorites = 171;
inline constexpr uint16_t BrowserHome = 172;
inline constexpr uint16_t VolumeMute = 173;
inline constexpr uint16_t VolumeDown = 174;
inline constexpr uint16_t VolumeUp = 175;
inline constexpr uint16_t MediaNextTrack = 176;
inline constexpr uint16_t MediaPrevTrack = 177;
inline constexpr uint16_t MediaStop = 178;
inline constexpr uint16_t MediaPlayPause = 179;
inline constexpr uint16_t LaunchMail = 180;
inline constexpr uint16_t LaunchMediaSelect = 181;
inline constexpr uint16_t LaunchApp1 = 182;  // "My Computer"
inline constexpr uint16_t LaunchApp2 = 183;  // the calculator key
inline constexpr uint16_t Oem1 = 186;        // ; :
inline constexpr uint16_t OemPlus = 187;     // = +
inline constexpr uint16_t OemComma = 188;    // , <
inline constexpr uint16_t OemMinus = 189;    // - _
inline constexpr uint16_t OemPeriod = 190;   // . >
inline constexpr uint16_t Oem2 = 191;        // / ?
inline constexpr uint16_t Grave = 192;       // the key left of 1 (` ~)
inline constexpr uint16_t AbntC1 = 193;      // the Brazilian key left of right Shift
inline constexpr uint16_t AbntC2 = 194;      // the Brazilian keypad "."
inline constexpr uint16_t OpenBracket = 219;
inline constexpr uint16_t Oem5 = 220;        // backslash |
inline constexpr uint16_t CloseBracket = 221;
inline constexpr uint16_t Oem7 = 222;        // ' "
inline constexpr uint16_t Oem102 = 226;      // the ISO key left of Z (< > on many layouts)
inline constexpr uint16_t Play = 250;
inline constexpr uint16_t Zoom = 251;

}  // namespace ts::vk
