#include "input/qt/qt_keymap.h"

#include <QKeyEvent>
#include <optional>

#include "input/vk.h"

namespace ts {

namespace {

// Keys that are no characters, each by the X keysym that the layout gives it
// (real events: nativeVirtualKey()) and by Qt's name for it (events made
// without the X server), or by one of the two alone (0 for the other).
//
// A row with the code vk::None is a key known to have no code on Windows:
// it reaches the handler as 0.
//
// AltGr (ISO_Level3_Shift, or Alt_R on layouts without it) is 18, one
// key-down, as right Alt is on Windows under the layouts without AltGr (US,
// Russian). Under layouts with AltGr Windows puts a made-up left-Ctrl key-down
// (17) before it; that is no key the user pressed, so it is not imitated.
struct NamedKey {
    int qt;
    quint32 keysym;
    uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Backspace, 0xFF08, vk::Back},
    {Qt::Key_Tab, 0xFF09, vk::Tab},
    {Qt::Key_Backtab, 0xFE20, vk::Tab},  // ISO_Left_Tab: Shift+Tab
    {Qt::Key_Clear, 0xFF0B, vk::Clear},
    {Qt::Key_Return, 0xFF0D, vk::Return},
    {Qt::Key_Enter, 0xFF8D, vk::Return},  // KP_Enter
    {Qt::Key_Pause, 0xFF13, vk::Pause},
    {0, 0xFF6B, vk::Cancel},  // Break: Ctrl+Pause
    {Qt::Key_Cancel, 0xFF69, vk::Cancel},
    {Qt::Key_ScrollLock, 0xFF14, vk::Scroll},
    {Qt::Key_Print, 0xFF61, vk::Snapshot},
    {Qt::Key_SysReq, 0xFF15, vk::Snapshot},  // Alt+Print Screen
    {Qt::Key_Escape, 0xFF1B, vk::Escape},
    {Qt::Key_Space, 0x0020, vk::Space},
    {Qt::Key_Delete, 0xFFFF, vk::Delete},
    {Qt::Key_Insert, 0xFF63, vk::Insert},
    {Qt::Key_Home, 0xFF50, vk::Home},
    {Qt::Key_Left, 0xFF51, vk::Left},
    {Qt::Key_Up, 0xFF52, vk::Up},
    {Qt::Key_Right, 0xFF53, vk::Right},
    {Qt::Key_Down, 0xFF54, vk::Down},
    {Qt::Key_PageUp, 0xFF55, vk::PageUp},
    {Qt::Key_PageDown, 0xFF56, vk::PageDown},
    {Qt::Key_End, 0xFF57, vk::End},
    {0, 0xFF58, vk::Clear},  // Begin
    {Qt::Key_Select, 0xFF60, vk::Select},
    {Qt::Key_Execute, 0xFF62, vk::Execute},
    {Qt::Key_Menu, 0xFF67, vk::Apps},
    {Qt::Key_Help, 0xFF6A, vk::Help},
    {Qt::Key_NumLock, 0xFF7F, vk::NumLock},
    {Qt::Key_CapsLock, 0xFFE5, vk::Capital},
    {0, 0xFFE6, vk::Capital},  // Shift_Lock
    // Input-method keys of Japanese and Korean keyboards.
    {Qt::Key_Kanji, 0xFF21, vk::Hanja},
    {Qt::Key_Muhenkan, 0xFF22, vk::NonConvert},
    {Qt::Key_Henkan, 0xFF23, vk::Convert},
    {Qt::Key_Hangul, 0xFF31, vk::Kana},
    {Qt::Key_Hangul_Hanja, 0xFF34, vk::Hanja},
    // Modifiers: Windows names neither side in a key-down.
    {Qt::Key_Shift, 0xFFE1, vk::Shift},
    {0, 0xFFE2, vk::Shift},
    {Qt::Key_Control, 0xFFE3, vk::Control},
    {0, 0xFFE4, vk::Control},
    {Qt::Key_Alt, 0xFFE9, vk::Menu},
    {0, 0xFFEA, vk::Menu},
    {0, 0xFFE7, vk::Menu},  // Meta_L, Meta_R: the Alt keys with Shift held
    {0, 0xFFE8, vk::Menu},
    {Qt::Key_AltGr, 0xFE03, vk::Menu},  // ISO_Level3_Shift
    {Qt::Key_Super_L, 0xFFEB, vk::LeftWin},
    {Qt::Key_Super_R, 0xFFEC, vk::RightWin},
    {Qt::Key_Meta, 0, vk::LeftWin},  // Qt's name for the logo key
    {Qt::Key_Hyper_L, 0xFFED, vk::None},
    {Qt::Key_Hyper_R, 0xFFEE, vk::None},
    // The keypad by its keysyms: with Num Lock off the navigation keys.
    {0, 0xFF95, vk::Home},
    {0, 0xFF96, vk::Left},
    {0, 0xFF97, vk::Up},
    {0, 0xFF98, vk::Right},
    {0, 0xFF99, vk::Down},
    {0, 0xFF9A, vk::PageUp},
    {0, 0xFF9B, vk::PageDown},
    {0, 0xFF9C, vk::End},
    {0, 0xFF9D, vk::Clear},  // KP_Begin: keypad 5
    {0, 0xFF9E, vk::Insert},
    {0, 0xFF9F, vk::Delete},
    {0, 0xFFAA, vk::Multiply},
    {0, 0xFFAB, vk::Add},
    {0, 0xFFAC, vk::Separator},
    {0, 0xFFAD, vk::Subtract},
    {0, 0xFFAE, vk::Decimal},
    {0, 0xFFAF, vk::Divide},
    {0, 0xFFBD, vk::NumpadEqual},
    // Media and browser keys (the XF86 keysyms).
    {Qt::Key_VolumeMute, 0x1008FF12, vk::VolumeMute},
    {Qt::Key_VolumeDown, 0x1008FF11, vk::VolumeDown},
    {Qt::Key_VolumeUp, 0x1008FF13, vk::VolumeUp},
    {Qt::Key_MediaNext, 0x1008FF17, vk::MediaNextTrack},
    {Qt::Key_MediaPrevious, 0x1008FF16, vk::MediaPrevTrack},
    {Qt::Key_MediaStop, 0x1008FF15, vk::MediaStop},
    {Qt::Key_MediaPlay, 0x1008FF14, vk::MediaPlayPause},
    {Qt::Key_MediaPause, 0x1008FF31, vk::MediaPlayPause},
    {Qt::Key_MediaTogglePlayPause, 0, vk::MediaPlayPause},
    {Qt::Key_Back, 0x1008FF26, vk::BrowserBack},
    {Qt::Key_Forward, 0x1008FF27, vk::BrowserForward},
    {Qt::Key_Refresh, 0x1008FF29, vk::BrowserRefresh},
    {Qt::Key_Stop, 0x1008FF28, vk::BrowserStop},
    {Qt::Key_Search, 0x1008FF1B, vk::BrowserSearch},
    {Qt::Key_Favorites, 0x1008FF30, vk::BrowserFavorites},
    {Qt::Key_HomePage, 0x1008FF18, vk::BrowserHome},
    {Qt::Key_LaunchMail, 0x1008FF19, vk::LaunchMail},
    {Qt::Key_LaunchMedia, 0x1008FF32, vk::LaunchMediaSelect},
    {Qt::Key_Launch0, 0x1008FF33, vk::LaunchApp1},  // "My Computer"
    {Qt::Key_Calculator, 0x1008FF1D, vk::LaunchApp2},
    {Qt::Key_Launch1, 0, vk::LaunchApp2},
    {Qt::Key_Sleep, 0x1008FF2F, vk::Sleep},
    {Qt::Key_Play, 0, vk::Play},
    {Qt::Key_Zoom, 0, vk::Zoom},
};

// F1..F24 are 112..135; F25 and beyond exist on X but have no code.
std::optional<uint16_t> FunctionKey(int n) {
    if (n < 1 || n > 35) return std::nullopt;
    return n <= 24 ? static_cast<uint16_t>(vk::F1 + (n - 1)) : vk::None;
}

std::optional<uint16_t> ByKeysym(quint32 keysym) {
    if (keysym == 0) return std::nullopt;
    if (keysym >= 0xFFBE && keysym <= 0xFFE0) return FunctionKey(static_cast<int>(keysym - 0xFFBE) + 1);
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9)  // KP_0..KP_9
        return static_cast<uint16_t>(vk::Numpad0 + (keysym - 0xFFB0));
    for (const NamedKey& k : kNamedKeys)
        if (k.keysym == keysym) return k.code;
    return std::nullopt;
}

std::optional<uint16_t> ByQtKey(int key) {
    if (key == 0 || key == Qt::Key_unknown) return std::nullopt;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return FunctionKey(key - Qt::Key_F1 + 1);
    for (const NamedKey& k : kNamedKeys)
        if (k.qt == key) return k.code;
    return std::nullopt;
}

// Keypad keys by Qt's key: Qt reports them with KeypadModifier and gives the
// digit or operator with Num Lock on, the navigation key with Num Lock off.
uint16_t KeypadCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(vk::Numpad0 + (key - Qt::Key_0));
    switch (key) {
        case Qt::Key_Asterisk: return vk::Multiply;
        case Qt::Key_Plus: return vk::Add;
        case Qt::Key_Minus: return vk::Subtract;
        case Qt::Key_Slash: return vk::Divide;
        case Qt::Key_Period:
        case Qt::Key_Comma: return vk::Decimal;
        case Qt::Key_Equal: return vk::NumpadEqual;
        default: return 0;  // navigation keys: the same codes as off the keypad
    }
}

// The physical key from its evdev code (the native scan code minus 8 on X11
// and Wayland): the keys of the main block whatever Shift and the layout make
// of their characters, and the other keys where the layout gives them no
// keysym (F13..F24 come as launcher keysyms under the usual X keymap).
uint16_t PhysicalCode(quint32 evdev) {
    if (evdev >= 2 && evdev <= 10) return static_cast<uint16_t>('1' + (evdev - 2));
    if (evdev >= 16 && evdev <= 25) return static_cast<uint16_t>("QWERTYUIOP"[evdev - 16]);
    if (evdev >= 30 && evdev <= 38) return static_cast<uint16_t>("ASDFGHJKL"[evdev - 30]);
    if (evdev >= 44 && evdev <= 50) return static_cast<uint16_t>("ZXCVBNM"[evdev - 44]);
    if (evdev >= 59 && evdev <= 68) return static_cast<uint16_t>(vk::F1 + (evdev - 59));  // F1..F10
    if (evdev >= 183 && evdev <= 194) return static_cast<uint16_t>(vk::F1 + 12 + (evdev - 183));
    switch (evdev) {
        case 1: return vk::Escape;
        case 11: return '0';
        case 12: return vk::OemMinus;
        case 13: return vk::OemPlus;
        case 14: return vk::Back;
        case 15: return vk::Tab;
        case 26: return vk::OpenBracket;
        case 27: return vk::CloseBracket;
        case 28: return vk::Return;
        case 29: return vk::Control;
        case 39: return vk::Oem1;
        case 40: return vk::Oem7;
        case 41: return vk::Grave;
        case 42: return vk::Shift;
        case 43: return vk::Oem5;
        case 51: return vk::OemComma;
        case 52: return vk::OemPeriod;
        case 53: return vk::Oem2;
        case 54: return vk::Shift;
        case 56: return vk::Menu;
        case 57: return vk::Space;
        case 58: return vk::Capital;
        case 69: return vk::NumLock;
        case 70: return vk::Scroll;
        case 86: return vk::Oem102;  // the ISO key between left Shift and Z
        case 87: return vk::F1 + 10;
        case 88: return vk::F1 + 11;
        case 96: return vk::Return;  // keypad Enter
        case 97: return vk::Control;
        case 99: return vk::Snapshot;
        case 100: return vk::Menu;
        case 102: return vk::Home;
        case 103: return vk::Up;
        case 104: return vk::PageUp;
        case 105: return vk::Left;
        case 106: return vk::Right;
        case 107: return vk::End;
        case 108: return vk::Down;
        case 109: return vk::PageDown;
        case 110: return vk::Insert;
        case 111: return vk::Delete;
        case 113: return vk::VolumeMute;
        case 114: return vk::VolumeDown;
        case 115: return vk::VolumeUp;
        case 117: return vk::NumpadEqual;
        case 119: return vk::Pause;
        case 125: return vk::LeftWin;
        case 126: return vk::RightWin;
        case 127: return vk::Apps;  // Compose: the menu key
        case 128: return vk::BrowserStop;
        case 138: return vk::Help;
        case 140: return vk::LaunchApp2;
        case 142: return vk::Sleep;
        case 155: return vk::LaunchMail;
        case 156: return vk::BrowserFavorites;
        case 157: return vk::LaunchApp1;
        case 158: return vk::BrowserBack;
        case 159: return vk::BrowserForward;
        case 163: return vk::MediaNextTrack;
        case 164: return vk::MediaPlayPause;
        case 165: return vk::MediaPrevTrack;
        case 166: return vk::MediaStop;
        case 172: return vk::BrowserHome;
        case 173: return vk::BrowserRefresh;
        case 217: return vk::BrowserSearch;
        default: return 0;
    }
}

// The main block from Qt's key, for events that carry no scan code (synthetic
// events): the unshifted and the shifted characters of the US layout.
uint16_t CharacterCode(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>(key);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(key);
    switch (key) {
        case Qt::Key_Exclam: return '1';
        case Qt::Key_At: return '2';
        case Qt::Key_NumberSign: return '3';
        case Qt::Key_Dollar: return '4';
        case Qt::Key_Percent: return '5';
        case Qt::Key_AsciiCircum: return '6';
        case Qt::Key_Ampersand: return '7';
        case Qt::Key_Asterisk: return '8';
        case Qt::Key_ParenLeft: return '9';
        case Qt::Key_ParenRight: return '0';
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return vk::OemMinus;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return vk::OemPlus;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return vk::OpenBracket;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return vk::CloseBracket;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return vk::Oem1;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return vk::Oem7;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return vk::Grave;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return vk::Oem5;
        case Qt::Key_Comma:
        case Qt::Key_Less: return vk::OemComma;
        case Qt::Key_Period:
        case Qt::Key_Greater: return vk::OemPeriod;
        case Qt::Key_Slash:
        case Qt::Key_Question: return vk::Oem2;
        default: return 0;
    }
}

}  // namespace

uint16_t VirtualKeyFromQt(const QKeyEvent& event) {
    // What the layout says a key that is no character is (real events).
    if (const auto code = ByKeysym(event.nativeVirtualKey())) return *code;
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        if (const uint16_t code = KeypadCode(key)) return code;
    }
    if (const auto code = ByQtKey(key)) return *code;
    // Latin letters as the layout names them; everything else of the main block
    // by its physical key where the event says which one it is.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>(key);
    const quint32 scan = event.nativeScanCode();
    if (scan > 8) {
        if (const uint16_t code = PhysicalCode(scan - 8)) return code;
    }
    return CharacterCode(key);
}

}  // namespace ts
