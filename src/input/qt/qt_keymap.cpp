#include "input/qt/qt_keymap.h"

#include <QKeyEvent>

#include "input/vk.h"

namespace ts {

namespace {

// Keypad keys: Qt reports them with KeypadModifier and gives the digit or
// operator with Num Lock on, the navigation key with Num Lock off.
uint16_t KeypadCode(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(vk::Numpad0 + (key - Qt::Key_0));
    switch (key) {
        case Qt::Key_Asterisk: return vk::Multiply;
        case Qt::Key_Plus: return vk::Add;
        case Qt::Key_Minus: return vk::Subtract;
        case Qt::Key_Slash: return vk::Divide;
        case Qt::Key_Period:
        case Qt::Key_Comma: return vk::Decimal;
        case Qt::Key_Clear: return vk::Clear;
        case Qt::Key_Enter: return 13;
        default: return 0;  // navigation keys: the same codes as off the keypad
    }
}

// Keys whose code does not depend on Shift or the layout.
uint16_t FixedCode(int key) {
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(112 + (key - Qt::Key_F1));
    switch (key) {
        case Qt::Key_Backspace: return 8;
        case Qt::Key_Shift: return 16;
        case Qt::Key_Control: return 17;
        case Qt::Key_Alt: return 18;
        case Qt::Key_Meta:
        case Qt::Key_Super_L: return 91;  // the left logo key
        case Qt::Key_Super_R: return 92;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 9;
        case Qt::Key_Clear: return vk::Clear;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 13;
        case Qt::Key_Pause: return 19;
        case Qt::Key_CapsLock: return 20;
        case Qt::Key_Escape: return vk::Escape;
        case Qt::Key_Space: return 32;
        case Qt::Key_PageUp: return vk::PageUp;
        case Qt::Key_PageDown: return vk::PageDown;
        case Qt::Key_End: return vk::End;
        case Qt::Key_Home: return vk::Home;
        case Qt::Key_Left: return vk::Left;
        case Qt::Key_Up: return vk::Up;
        case Qt::Key_Right: return vk::Right;
        case Qt::Key_Down: return vk::Down;
        case Qt::Key_Print: return 44;
        case Qt::Key_Insert: return vk::Insert;
        case Qt::Key_Delete: return vk::Delete;
        case Qt::Key_Menu: return 93;
        case Qt::Key_NumLock: return 144;
        case Qt::Key_ScrollLock: return 145;
        default: return 0;
    }
}

// The physical key of the main block from its evdev code (the native scan code
// minus 8 on X11 and Wayland): what the key is, whatever Shift and the layout
// make of its character.
uint16_t PhysicalCode(quint32 evdev) {
    if (evdev >= 2 && evdev <= 10) return static_cast<uint16_t>('1' + (evdev - 2));
    if (evdev == 11) return '0';
    if (evdev >= 16 && evdev <= 25) return static_cast<uint16_t>("QWERTYUIOP"[evdev - 16]);
    if (evdev >= 30 && evdev <= 38) return static_cast<uint16_t>("ASDFGHJKL"[evdev - 30]);
    if (evdev >= 44 && evdev <= 50) return static_cast<uint16_t>("ZXCVBNM"[evdev - 44]);
    switch (evdev) {
        case 12: return 189;  // - _
        case 13: return 187;  // = +
        case 26: return vk::OpenBracket;
        case 27: return vk::CloseBracket;
        case 39: return 186;  // ; :
        case 40: return 222;  // ' "
        case 41: return vk::Grave;
        case 43: return 220;  // backslash |
        case 51: return 188;  // , <
        case 52: return 190;  // . >
        case 53: return 191;  // / ?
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
        case Qt::Key_Underscore: return 189;
        case Qt::Key_Equal:
        case Qt::Key_Plus: return 187;
        case Qt::Key_BracketLeft:
        case Qt::Key_BraceLeft: return vk::OpenBracket;
        case Qt::Key_BracketRight:
        case Qt::Key_BraceRight: return vk::CloseBracket;
        case Qt::Key_Semicolon:
        case Qt::Key_Colon: return 186;
        case Qt::Key_Apostrophe:
        case Qt::Key_QuoteDbl: return 222;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde: return vk::Grave;
        case Qt::Key_Backslash:
        case Qt::Key_Bar: return 220;
        case Qt::Key_Comma:
        case Qt::Key_Less: return 188;
        case Qt::Key_Period:
        case Qt::Key_Greater: return 190;
        case Qt::Key_Slash:
        case Qt::Key_Question: return 191;
        default: return 0;
    }
}

}  // namespace

uint16_t VirtualKeyFromQt(const QKeyEvent& event) {
    const int key = event.key();
    if (event.modifiers().testFlag(Qt::KeypadModifier)) {
        if (const uint16_t code = KeypadCode(key)) return code;
        return FixedCode(key);  // Num Lock off: PageUp, Home, arrows, Insert, Delete...
    }
    if (const uint16_t code = FixedCode(key)) return code;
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
