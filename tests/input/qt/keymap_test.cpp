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

    // A press as the xcb platform builds it: with the X keycode (evdev + 8).
    uint16_t Native(int key, Qt::KeyboardModifiers mods, quint32 evdev, const QString& text,
                    bool autoRepeat = false) {
        widget.codes.clear();
        QKeyEvent event(QEvent::KeyPress, key, mods, evdev + 8, 0, 0, text, autoRepeat);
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

}  // namespace
}  // namespace ts

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (ts::test::ListingTestsOnly()) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
