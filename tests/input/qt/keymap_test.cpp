// The key mapping through real Qt key events delivered to a widget. Run under
// Xvfb (the xcb platform).

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <vector>

#include "input/qt/qt_keymap.h"
#include "input/vk.h"
#include "support/test_support.h"

namespace ts {
namespace {

// Records the code of every key press it receives.
class KeyRecorder final : public QWidget {
public:
    std::vector<uint16_t> codes;
    std::vector<bool> repeats;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        codes.push_back(VirtualKeyFromQt(*event));
        repeats.push_back(event->isAutoRepeat());
    }
};

class KeymapTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget.resize(200, 100);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    uint16_t Click(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        widget.codes.clear();
        QTest::keyClick(&widget, key, mods);
        // QTest presses the modifier keys first: Shift is 16, Ctrl 17, Alt 18.
        EXPECT_FALSE(widget.codes.empty());
        for (size_t i = 0; i + 1 < widget.codes.size(); ++i) {
            EXPECT_TRUE(widget.codes[i] == 16 || widget.codes[i] == 17 || widget.codes[i] == 18)
                << widget.codes[i];
        }
        return widget.codes.empty() ? 0xFFFF : widget.codes.back();
    }

    // A press as the xcb platform builds it: with the X keycode (evdev + 8)
    // and, where given, the keysym.
    uint16_t Native(int key, Qt::KeyboardModifiers mods, quint32 evdev, const QString& text,
                    bool autoRepeat = false, quint32 keysym = 0) {
        widget.codes.clear();
        QKeyEvent event(QEvent::KeyPress, key, mods, evdev == 0 ? 0 : evdev + 8, keysym, 0, text,
                        autoRepeat);
        QApplication::sendEvent(&widget, &event);
        EXPECT_EQ(widget.codes.size(), 1u);
        return widget.codes.empty() ? 0xFFFF : widget.codes.back();
    }

    KeyRecorder widget;
};

TEST_F(KeymapTest, MainKeys) {
    struct Case {
        Qt::Key key;
        uint16_t code;
    } cases[] = {
        {Qt::Key_W, 87}, {Qt::Key_A, 65}, {Qt::Key_Z, 90}, {Qt::Key_P, 80},
        {Qt::Key_0, 48}, {Qt::Key_1, 49}, {Qt::Key_5, 53}, {Qt::Key_9, 57},
        {Qt::Key_Escape, 27}, {Qt::Key_Home, 36},
        {Qt::Key_Left, 37}, {Qt::Key_Up, 38}, {Qt::Key_Right, 39}, {Qt::Key_Down, 40},
        {Qt::Key_QuoteLeft, 192}, {Qt::Key_BracketLeft, 219}, {Qt::Key_BracketRight, 221},
        {Qt::Key_Equal, 187}, {Qt::Key_Minus, 189}, {Qt::Key_Slash, 191},
        {Qt::Key_Space, 32}, {Qt::Key_Return, 13}, {Qt::Key_F1, 112}, {Qt::Key_F12, 123},
    };
    for (const auto& c : cases) EXPECT_EQ(Click(c.key), c.code) << "Qt key 0x" << std::hex << c.key;
}

TEST_F(KeymapTest, KeypadKeysAreNotTheMainKeys) {
    struct Case {
        Qt::Key key;
        uint16_t keypad, main;
    } cases[] = {
        {Qt::Key_0, 96, 48},  {Qt::Key_5, 101, 53}, {Qt::Key_9, 105, 57},
        {Qt::Key_Plus, 107, 187},  // the main + is Shift and =
        {Qt::Key_Minus, 109, 189}, {Qt::Key_Asterisk, 106, 56}, {Qt::Key_Slash, 111, 191},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Click(c.key, Qt::KeypadModifier), c.keypad) << "Qt key 0x" << std::hex << c.key;
        EXPECT_EQ(Click(c.key), c.main) << "Qt key 0x" << std::hex << c.key;
    }
}

TEST_F(KeymapTest, KeypadWithNumLockOffGivesClearAndNavigationCodes) {
    EXPECT_EQ(Click(Qt::Key_Clear, Qt::KeypadModifier), vk::Clear);
    EXPECT_EQ(Click(Qt::Key_PageUp, Qt::KeypadModifier), vk::PageUp);  // keypad 9
    EXPECT_EQ(Click(Qt::Key_Home, Qt::KeypadModifier), vk::Home);      // keypad 7
    EXPECT_EQ(Click(Qt::Key_Left, Qt::KeypadModifier), vk::Left);      // keypad 4
    EXPECT_EQ(Click(Qt::Key_Insert, Qt::KeypadModifier), vk::Insert);  // keypad 0
}

TEST_F(KeymapTest, ShiftCountsThePhysicalKey) {
    // As X delivers Shift+1: the shifted character with the key's scan code.
    EXPECT_EQ(Native(Qt::Key_Exclam, Qt::ShiftModifier, 2, "!"), 49);
    EXPECT_EQ(Native(Qt::Key_ParenLeft, Qt::ShiftModifier, 10, "("), 57);
    EXPECT_EQ(Native(Qt::Key_AsciiTilde, Qt::ShiftModifier, 41, "~"), 192);
    EXPECT_EQ(Native(Qt::Key_BraceRight, Qt::ShiftModifier, 27, "}"), 221);
    EXPECT_EQ(Native(Qt::Key_W, Qt::ShiftModifier, 17, "W"), 87);
    // Synthetic events carry no scan code: the US layout's shifted characters.
    EXPECT_EQ(Click(Qt::Key_Exclam, Qt::ShiftModifier), 49);
    EXPECT_EQ(Click(Qt::Key_BraceLeft, Qt::ShiftModifier), 219);
}

TEST_F(KeymapTest, OtherLayoutsKeepTheKeysCodes) {
    // Cyrillic layout: the W key types "Ц", the key left of 1 types "Ё".
    EXPECT_EQ(Native(0x0426, Qt::NoModifier, 17, QString(QChar(0x0446))), 87);
    EXPECT_EQ(Native(0x0401, Qt::NoModifier, 41, QString(QChar(0x0451))), 192);
    // French layout: the 1 key types "&" unshifted.
    EXPECT_EQ(Native(Qt::Key_Ampersand, Qt::NoModifier, 2, "&"), 49);
}

TEST_F(KeymapTest, AutoRepeatCountsLikeAnyKeyDown) {
    EXPECT_EQ(Native(Qt::Key_W, Qt::NoModifier, 17, "w", true), 87);
    ASSERT_EQ(widget.repeats.size(), 1u);
    EXPECT_TRUE(widget.repeats.back());
}

TEST_F(KeymapTest, ModifierKeysAreKeysOfTheirOwn) {
    EXPECT_EQ(Native(Qt::Key_Shift, Qt::ShiftModifier, 42, ""), 16);
    EXPECT_EQ(Native(Qt::Key_Control, Qt::ControlModifier, 29, ""), 17);
    EXPECT_EQ(Native(Qt::Key_Alt, Qt::AltModifier, 56, ""), 18);
    EXPECT_EQ(Native(Qt::Key_Meta, Qt::MetaModifier, 125, ""), 91);
}

TEST_F(KeymapTest, KeysBeyondTheMainBlockFromTheXServer) {
    // As X delivers them: Qt's key, the evdev code and the keysym.
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers mods;
        quint32 evdev, keysym;
        uint16_t code;
    } cases[] = {
        {"ISO key left of Z, US layout", Qt::Key_Less, Qt::NoModifier, 86, 0x3C, 226},
        {"ISO key with Shift", Qt::Key_Greater, Qt::ShiftModifier, 86, 0x3E, 226},
        {"ISO key, Russian layout", Qt::Key_Slash, Qt::NoModifier, 86, 0x2F, 226},
        {"comma key stays 188", Qt::Key_Comma, Qt::NoModifier, 51, 0x2C, 188},
        {"AltGr", Qt::Key_AltGr, Qt::NoModifier, 100, 0xFE03, 18},
        {"right Alt without AltGr", Qt::Key_Alt, Qt::AltModifier, 100, 0xFFEA, 18},
        {"left Alt with Shift (Meta_L)", Qt::Key_Meta, Qt::ShiftModifier | Qt::AltModifier, 56, 0xFFE7, 18},
        {"right Ctrl", Qt::Key_Control, Qt::ControlModifier, 97, 0xFFE4, 17},
        {"right Shift", Qt::Key_Shift, Qt::ShiftModifier, 54, 0xFFE2, 16},
        {"left logo", Qt::Key_Super_L, Qt::NoModifier, 125, 0xFFEB, 91},
        {"right logo", Qt::Key_Super_R, Qt::NoModifier, 126, 0xFFEC, 92},
        {"menu", Qt::Key_Menu, Qt::NoModifier, 127, 0xFF67, 93},
        {"Pause", Qt::Key_Pause, Qt::NoModifier, 119, 0xFF13, 19},
        {"Ctrl+Pause is Break", Qt::Key_Pause, Qt::ControlModifier, 119, 0xFF6B, 3},
        {"Scroll Lock", Qt::Key_ScrollLock, Qt::NoModifier, 70, 0xFF14, 145},
        {"Num Lock", Qt::Key_NumLock, Qt::NoModifier, 69, 0xFF7F, 144},
        {"Caps Lock", Qt::Key_CapsLock, Qt::NoModifier, 58, 0xFFE5, 20},
        {"Print Screen", Qt::Key_Print, Qt::NoModifier, 99, 0xFF61, 44},
        {"Alt+Print Screen", Qt::Key_SysReq, Qt::AltModifier, 99, 0xFF15, 44},
        {"Insert", Qt::Key_Insert, Qt::NoModifier, 110, 0xFF63, 45},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, 111, 0xFFFF, 46},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 15, 0xFE20, 9},
        {"F1", Qt::Key_F1, Qt::NoModifier, 59, 0xFFBE, 112},
        {"F12", Qt::Key_F12, Qt::NoModifier, 88, 0xFFC9, 123},
        {"F13 as a keysym", Qt::Key_F13, Qt::NoModifier, 183, 0xFFCA, 124},
        {"F24 as a keysym", Qt::Key_F24, Qt::NoModifier, 194, 0xFFD5, 135},
        {"F13 key under X's usual keymap (XF86Tools)", Qt::Key_Tools, Qt::NoModifier, 183, 0x1008FF81, 124},
        {"F25 has no code", Qt::Key_F25, Qt::NoModifier, 0, 0xFFD6, 0},
        {"keypad 9, Num Lock on", Qt::Key_9, Qt::KeypadModifier, 73, 0xFFB9, 105},
        {"keypad 9, Num Lock off", Qt::Key_PageUp, Qt::KeypadModifier, 73, 0xFF9A, 33},
        {"keypad 5, Num Lock off", Qt::Key_Clear, Qt::KeypadModifier, 76, 0xFF9D, 12},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 96, 0xFF8D, 13},
        {"keypad . with Num Lock", Qt::Key_Period, Qt::KeypadModifier, 83, 0xFFAE, 110},
        {"keypad . without", Qt::Key_Delete, Qt::KeypadModifier, 83, 0xFF9F, 46},
        {"keypad =", Qt::Key_Equal, Qt::KeypadModifier, 117, 0xFFBD, 146},
        {"mute", Qt::Key_VolumeMute, Qt::NoModifier, 113, 0x1008FF12, 173},
        {"volume down", Qt::Key_VolumeDown, Qt::NoModifier, 114, 0x1008FF11, 174},
        {"volume up", Qt::Key_VolumeUp, Qt::NoModifier, 115, 0x1008FF13, 175},
        {"next track", Qt::Key_MediaNext, Qt::NoModifier, 163, 0x1008FF17, 176},
        {"previous track", Qt::Key_MediaPrevious, Qt::NoModifier, 165, 0x1008FF16, 177},
        {"stop", Qt::Key_MediaStop, Qt::NoModifier, 166, 0x1008FF15, 178},
        {"play/pause", Qt::Key_MediaPlay, Qt::NoModifier, 164, 0x1008FF14, 179},
        {"browser back", Qt::Key_Back, Qt::NoModifier, 158, 0x1008FF26, 166},
        {"browser forward", Qt::Key_Forward, Qt::NoModifier, 159, 0x1008FF27, 167},
        {"browser refresh", Qt::Key_Refresh, Qt::NoModifier, 173, 0x1008FF29, 168},
        {"browser search", Qt::Key_Search, Qt::NoModifier, 217, 0x1008FF1B, 170},
        {"browser home", Qt::Key_HomePage, Qt::NoModifier, 172, 0x1008FF18, 172},
        {"mail", Qt::Key_LaunchMail, Qt::NoModifier, 155, 0x1008FF19, 180},
        {"my computer", Qt::Key_Launch0, Qt::NoModifier, 157, 0x1008FF33, 182},
        {"calculator", Qt::Key_Calculator, Qt::NoModifier, 140, 0x1008FF1D, 183},
        {"sleep", Qt::Key_Sleep, Qt::NoModifier, 142, 0x1008FF2F, 95},
        // Keys the keymap gives no keysym: the physical key decides.
        {"mute without keysym", 0, Qt::NoModifier, 113, 0, 173},
        {"F13 without keysym", 0, Qt::NoModifier, 183, 0, 124},
        {"ISO key without keysym", 0, Qt::NoModifier, 86, 0, 226},
        // Keys with no code on Windows.
        {"power", Qt::Key_PowerOff, Qt::NoModifier, 116, 0x1008FF2A, 0},
        {"Hyper", Qt::Key_Hyper_L, Qt::NoModifier, 0, 0xFFED, 0},
        {"no keysym, no known key", 0, Qt::NoModifier, 240, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Native(c.key, c.mods, c.evdev, "", false, c.keysym), c.code) << c.what;
}

TEST_F(KeymapTest, KeysBeyondTheMainBlockByQtsNames) {
    // Synthetic events: no scan code, no keysym.
    struct Case {
        Qt::Key key;
        uint16_t code;
    } cases[] = {
        {Qt::Key_AltGr, 18},       {Qt::Key_Menu, 93},         {Qt::Key_Pause, 19},
        {Qt::Key_ScrollLock, 145}, {Qt::Key_NumLock, 144},     {Qt::Key_Print, 44},
        {Qt::Key_Insert, 45},      {Qt::Key_Delete, 46},       {Qt::Key_F13, 124},
        {Qt::Key_F24, 135},        {Qt::Key_F25, 0},           {Qt::Key_VolumeMute, 173},
        {Qt::Key_MediaTogglePlayPause, 179},                   {Qt::Key_Back, 166},
        {Qt::Key_Launch0, 182},    {Qt::Key_Launch1, 183},     {Qt::Key_Hangul, 21},
        {Qt::Key_Less, 188},  // no scan code: the US layout's Shift+comma
        {Qt::Key_PowerOff, 0},
    };
    for (const auto& c : cases) {
        widget.codes.clear();
        // With an explicit (empty) text: QTest's own typing knows only the
        // keys that have characters.
        QTest::sendKeyEvent(QTest::Click, &widget, c.key, QString(), Qt::NoModifier);
        ASSERT_EQ(widget.codes.size(), 1u) << "Qt key 0x" << std::hex << c.key;
        EXPECT_EQ(widget.codes.back(), c.code) << "Qt key 0x" << std::hex << c.key;
    }
}

}  // namespace
}  // namespace ts

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (ts::test::ListingTestsOnly()) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
