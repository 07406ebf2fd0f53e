// Names as text: UTF-8 where the bytes are valid UTF-8, Windows-1251 otherwise;
// and the byte spellings that typed text finds.

#include "world/names.h"

#include <gtest/gtest.h>

#include <string>

#include "world/errors.h"

namespace ts {
namespace {

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(NameText, DecodingRule) {
    const struct {
        const char* what;
        std::string bytes;
        bool utf8;
        std::string text;  // UTF-8
    } cases[] = {
        {"empty", "", true, ""},
        {"ASCII", "obj/house.txt", true, "obj/house.txt"},
        {"ASCII controls and DEL", std::string("a\tb\x7F", 4), true, std::string("a\tb\x7F", 4)},
        {"UTF-8 Cyrillic", "texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0", true,
         "texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0"},
        {"Windows-1251 Cyrillic", "texturi/\xEA\xF0\xFB\xF8\xE0", false,
         "texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0"},  // крыша
        {"1251 first and last letters, Ё and ё", "\xC0\xDF\xE0\xFF\xA8\xB8", false,
         "\xD0\x90\xD0\xAF\xD0\xB0\xD1\x8F\xD0\x81\xD1\x91"},  // АЯаяЁё
        {"1251 specials", "\x80\x88\x96\xB9\xA0\xAD\xA5\xB4", false,
         "\xD0\x82\xE2\x82\xAC\xE2\x80\x93\xE2\x84\x96\xC2\xA0\xC2\xAD\xD2\x90\xD2\x91"},  // Ђ € – № nbsp shy Ґ ґ
        {"1251 unassigned 0x98", "a\x98", false, "a\xEF\xBF\xBD"},
        {"UTF-8 of every length", "\x7F\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true,
         "\x7F\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"1251 bytes that happen to be UTF-8 (Р ђ) read as UTF-8", "\xD0\x90", true, "\xD0\x90"},  // А
        {"overlong slash", "\xC0\xAF", false, "\xD0\x90\xD0\x87"},  // АЇ
        {"overlong NUL", "\xC1\x80", false, "\xD0\x91\xD0\x82"},  // БЂ
        {"overlong three bytes", "\xE0\x80\xAF", false, "\xD0\xB0\xD0\x82\xD0\x87"},  // аЂЇ
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false, "\xD1\x80\xD0\x8F\xD1\x97\xD1\x97"},  // рЏїї
        {"surrogate U+D800", "\xED\xA0\x80", false, "\xD0\xBD\xC2\xA0\xD0\x82"},  // н nbsp Ђ
        {"surrogate U+DFFF", "\xED\xBF\xBF", false, "\xD0\xBD\xD1\x97\xD1\x97"},  // нїї
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xD1\x84\xD1\x92\xD0\x82\xD0\x82"},  // фђЂЂ
        {"F5 lead", "\xF5\x80\x80\x80", false, "\xD1\x85\xD0\x82\xD0\x82\xD0\x82"},  // хЂЂЂ
        {"stray continuation", "a\x80", false, "a\xD0\x82"},  // aЂ
        {"two bytes cut short at the end", "ab\xD0", false, "ab\xD0\xA0"},  // abР
        {"three bytes cut short", "\xE2\x82", false, "\xD0\xB2\xE2\x80\x9A"},  // в‚
        {"lead followed by ASCII", "\xD0" "a", false, "\xD0\xA0" "a"},  // Рa
        {"valid UTF-8 then one 1251 letter: the whole name is 1251", "\xD0\x90\xEA", false,
         "\xD0\xA0\xD1\x92\xD0\xBA"},  // Рђк
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << Hex(c.bytes);
        EXPECT_EQ(Hex(NameText(c.bytes)), Hex(c.text));
        EXPECT_TRUE(IsUtf8(NameText(c.bytes)));
    }
}

TEST(NameText, EveryWindows1251ByteHasOneCharacterAndComesBack) {
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string text = Cp1251ToUtf8(byte);
        const auto back = Utf8ToCp1251(text);
        if (b == 0x98) {
            EXPECT_EQ(text, "\xEF\xBF\xBD");
            EXPECT_FALSE(back.has_value());
        } else {
            ASSERT_TRUE(back.has_value()) << b;
            EXPECT_EQ(*back, byte) << b;
        }
    }
}

TEST(NameText, TextThatWindows1251CannotHold) {
    EXPECT_FALSE(Utf8ToCp1251("\xC3\xA9").has_value());          // é
    EXPECT_FALSE(Utf8ToCp1251("\xE4\xB8\xAD").has_value());      // 中
    EXPECT_FALSE(Utf8ToCp1251("\xF0\x9F\x98\x80").has_value());  // an emoji
    EXPECT_FALSE(Utf8ToCp1251("\xEF\xBF\xBD").has_value());      // U+FFFD
    EXPECT_FALSE(Utf8ToCp1251("\xD0").has_value());              // not UTF-8 at all
    EXPECT_EQ(Utf8ToCp1251("\xD0\x94\xD0\xBE\xD0\xBC.txt"), "\xC4\xEE\xEC.txt");  // Дом.txt
}

TEST(NameSearch, TypedTextFindsTheNamesThatShowAsIt) {
    const std::string roofUtf8 = "texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0";
    const std::string roof1251 = "texturi/\xEA\xF0\xFB\xF8\xE0";
    const struct {
        const char* what;
        std::string typed;
        std::string name;
        bool found;
    } cases[] = {
        {"ASCII", "dom.txt", "dom.txt", true},
        {"ASCII, other case", "Dom.txt", "dom.txt", false},
        {"Cyrillic typed, UTF-8 name", roofUtf8, roofUtf8, true},
        {"Cyrillic typed, 1251 name", roofUtf8, roof1251, true},
        {"a prefix is not the name", "texturi/\xD0\xBA\xD1\x80", roof1251, false},
        {"case counts in 1251 too", "texturi/\xD0\x9A\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0", roof1251, false},
        // Р ђ are D0 90 in Windows-1251, the UTF-8 of А: that name shows as А.
        {"1251 bytes that are UTF-8 show as the UTF-8", "\xD0\xA0\xD1\x92", "\xD0\x90", false},
        {"and are found by it", "\xD0\x90", "\xD0\x90", true},
        {"é has no 1251 byte: only its UTF-8", "\xC3\xA9", "\xC3\xA9", true},
        {"é is not the 1251 Г©", "\xC3\xA9", "\xC3\xA9\x98", false},
        {"U+FFFD does not find the unassigned 0x98", "a\xEF\xBF\xBD", "a\x98", false},
        {"empty finds empty", "", "", true},
        {"empty finds nothing else", "", " ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameSearch(c.typed).Finds(c.name), c.found) << Hex(c.typed) << " / " << Hex(c.name);
        // Whatever is found shows as the typed text.
        if (c.found) {
            EXPECT_EQ(NameText(c.name), c.typed);
        }
    }
}

TEST(ShownText, EscapesWhatCannotBeShownAndCutsAfterSixtyCharacters) {
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain", "obj/pillar.txt", "obj/pillar.txt"},
        {"a backslash stays", "obj\\pillar.txt", "obj\\pillar.txt"},
        {"zero byte", std::string("a\0b", 3), "a\\x00b"},
        {"C0 controls and DEL", "\t\r\n\x1B\x7F", "\\x09\\x0D\\x0A\\x1B\\x7F"},
        {"UTF-8 text", "\xD0\xBA\xD1\x80", "\xD0\xBA\xD1\x80"},
        {"a UTF-8 C1 control", "a\xC2\x85", "a\\xC2\\x85"},
        {"invisible reordering and line breaking characters",
         "\xE2\x80\xAE\xE2\x80\xA8\xEF\xBB\xBF\xE2\x81\xA6",
         "\\xE2\\x80\\xAE\\xE2\\x80\\xA8\\xEF\\xBB\\xBF\\xE2\\x81\\xA6"},
        {"Windows-1251 text", "\xEA\xF0", "\xD0\xBA\xD1\x80"},
        {"Windows-1251 with its unassigned 0x98 and a zero byte", std::string("\xEA\x98\0", 3),
         "\xD0\xBA\\x98\\x00"},
        {"60 characters are kept whole", std::string(60, 'a'), std::string(60, 'a')},
        {"61 are cut to 60 and an ellipsis", std::string(61, 'a'), std::string(60, 'a') + "\xE2\x80\xA6"},
        {"characters, not bytes, are counted", [] {
             std::string s;
             for (int k = 0; k < 61; ++k) s += "\xD0\xBA";
             return s;
         }(),
         [] {
             std::string s;
             for (int k = 0; k < 60; ++k) s += "\xD0\xBA";
             return s + "\xE2\x80\xA6";
         }()},
        {"an escape is never cut", std::string(58, 'a') + std::string("\0", 1),
         std::string(58, 'a') + "\xE2\x80\xA6"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShownText(c.bytes), c.shown) << c.what;
    EXPECT_EQ(ShownMessage(std::string(100, 'a')), std::string(100, 'a'));
    EXPECT_EQ(Quoted("a\nb"), "\"a\\x0Ab\"");
}

TEST(ShownName, CutsFromTheMiddleKeepingTheLastComponent) {
    const std::string e = "\xE2\x80\xA6";  // …
    const std::string folder = "/home/somebody/a-folder-with-a-long-name/and-another/data";  // 57
    const std::string record = "/.terrain-sandbox-bundled";                                 // 25
    const std::string ka = "\xD0\xBA";                                                     // к
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += s;
        return out;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"a name that fits is whole", "data/texturi/ramka1.bmp", "data/texturi/ramka1.bmp"},
        {"60 characters are kept whole", "d/" + std::string(58, 'a'), "d/" + std::string(58, 'a')},
        {"a long path keeps its file name and as much of its start as fits", folder + record,
         folder.substr(0, 60 - record.size()) + e + record},
        {"the 61st character is the first left out", std::string(36, 'a') + record,
         std::string(35, 'a') + e + record},
        {"a folder's trailing slash stays with its name", folder + "/texturi/",
         folder.substr(0, 51) + e + "/texturi/"},
        {"a last component of exactly 60 with its slash: nothing before it",
         "a/" + std::string(59, 'n'), e + "/" + std::string(59, 'n')},
        {"a last component longer than 60: its end", "dir/" + std::string(30, 'x') + std::string(40, 'y'),
         e + std::string(20, 'x') + std::string(40, 'y')},
        {"a name without a slash: its end", std::string(10, 'a') + std::string(60, 'b'),
         e + std::string(60, 'b')},
        {"a path from the root with one long component: its end", "/" + std::string(70, 'n'),
         e + std::string(60, 'n')},
        {"characters, not bytes, are counted", "/" + times(ka, 40) + "/" + times(ka, 30),
         "/" + times(ka, 28) + e + "/" + times(ka, 30)},
        {"a Windows-1251 name shows as its text", "/" + std::string(40, '\xEA') + "/" + std::string(30, '\xF0'),
         "/" + times(ka, 28) + e + "/" + times("\xD1\x80", 30)},
        {"an escape counts four characters a byte and is never cut",
         std::string(32, 'a') + std::string("\0", 1) + record, std::string(32, 'a') + e + record},
        {"an escape in the last component counts in it",
         std::string(40, 'a') + "/" + std::string("\x1B", 1) + std::string(30, 'n'),
         std::string(25, 'a') + e + "/\\x1B" + std::string(30, 'n')},
        {"an escape at the cut of a long last component is left out whole",
         std::string("\t", 1) + std::string(58, 'n'), e + std::string(58, 'n')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownName(c.bytes), c.shown) << c.what;
        EXPECT_EQ(ShownName(c.bytes, SIZE_MAX), ShownMessage(c.bytes)) << c.what;
    }
    EXPECT_EQ(ShownName("", 0), "");
    EXPECT_EQ(ShownName("ab/cd", 3), e + "/cd");
    EXPECT_EQ(ShownName("ab/cd", 2), e + "cd");
    // A 10 MB name costs no more than the characters it keeps.
    EXPECT_EQ(ShownName(std::string(10'000'000, 'n') + record), std::string(35, 'n') + e + record);
}

TEST(FileErrorText, ShowsTheNameByTheRuleAndKeepsTheBytes) {
    const FileError e("texturi/\xEA\xF0\xFB\xF8\xE0.bmp", "line 3: \"\xC0\" is not a valid number");
    EXPECT_STREQ(e.what(),
                 "\"texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0.bmp\": line 3: \"\xD0\x90\" is not a valid number");
    EXPECT_EQ(e.file(), "texturi/\xEA\xF0\xFB\xF8\xE0.bmp");
    EXPECT_EQ(e.reason(), "line 3: \"\xC0\" is not a valid number");
    const FileError utf8("\xD0\xA2\xD0\xBE\xD1\x80" "01.MSH", "cannot be opened");  // Тор01.MSH
    EXPECT_STREQ(utf8.what(), "\"\xD0\xA2\xD0\xBE\xD1\x80" "01.MSH\": cannot be opened");
    // A zero byte in the name does not end the message where it is shown.
    const FileError zero(std::string("obj/pil\0lar.txt", 15), "cannot be opened");
    EXPECT_STREQ(zero.what(), "\"obj/pil\\x00lar.txt\": cannot be opened");
    // A long path keeps the name of its file.
    const FileError deep("/home/somebody/" + std::string(60, 'd') + "/data/.terrain-sandbox-bundled",
                         "cannot be created: Permission denied");
    EXPECT_STREQ(deep.what(), ("\"/home/somebody/" + std::string(20, 'd') +
                               "\xE2\x80\xA6/.terrain-sandbox-bundled\": cannot be created: Permission denied")
                                  .c_str());
}

}  // namespace
}  // namespace ts
