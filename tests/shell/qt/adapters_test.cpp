// The shell's two small Qt adapters: the BMP reader behind BitmapLoader and the
// 32-bit interval timer.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/qt/interval_timer.h"
#include "shell/qt/qt_bitmap_loader.h"
#include "render/bmp_header.h"
#include "support/bmp_writer.h"
#include "support/hostile_files.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

using test::Put16;
using test::Put32;

// A Windows bitmap of `rows` (row 0 at the top, 0xRRGGBB) stored bottom-up or
// top-down at 24 bits, or at 8 bits with a palette of the distinct colours.
std::string MakeBmp(const std::vector<std::vector<uint32_t>>& rows, int bits, bool topDown) {
    const auto height = static_cast<uint32_t>(rows.size());
    const auto width = static_cast<uint32_t>(rows[0].size());
    std::vector<uint32_t> palette;
    if (bits == 8)
        for (const auto& r : rows)
            for (uint32_t c : r) {
                bool known = false;
                for (uint32_t p : palette) known = known || p == c;
                if (!known) palette.push_back(c);
            }
    const uint32_t stride = ((width * static_cast<uint32_t>(bits) + 31) / 32) * 4;
    const auto paletteBytes = static_cast<uint32_t>(palette.size() * 4);
    const uint32_t offset = 14 + 40 + paletteBytes;
    std::string s;
    s += "BM";
    Put32(s, offset + stride * height);
    Put32(s, 0);
    Put32(s, offset);
    Put32(s, 40);
    Put32(s, width);
    Put32(s, topDown ? static_cast<uint32_t>(-static_cast<int32_t>(height)) : height);
    Put16(s, 1);
    Put16(s, static_cast<uint32_t>(bits));
    Put32(s, 0);  // BI_RGB
    Put32(s, stride * height);
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, static_cast<uint32_t>(palette.size()));
    Put32(s, 0);
    for (uint32_t p : palette) Put32(s, p);  // B, G, R, 0 in file order
    for (uint32_t i = 0; i < height; ++i) {
        const auto& r = rows[topDown ? i : height - 1 - i];
        std::string line;
        for (uint32_t c : r) {
            if (bits == 8) {
                uint32_t index = 0;
                while (palette[index] != c) ++index;
                line.push_back(static_cast<char>(index));
            } else {
                line.push_back(static_cast<char>(c & 0xFF));
                line.push_back(static_cast<char>((c >> 8) & 0xFF));
                line.push_back(static_cast<char>((c >> 16) & 0xFF));
            }
        }
        line.resize(stride, '\0');
        s += line;
    }
    return s;
}

TEST(QtBitmapLoader, ReadsEveryLayoutWithRowZeroAtTheTop) {
    // 3 x 2: odd width, so the 24-bit rows carry padding.
    const std::vector<std::vector<uint32_t>> rows = {{0xFF0000, 0x00FF00, 0x0000FF},
                                                     {0x123456, 0xFFFFFF, 0x000000}};
    struct Case {
        const char* name;
        int bits;
        bool topDown;
    } cases[] = {{"bottom_up24.bmp", 24, false}, {"top_down24.bmp", 24, true},
                 {"palette8.bmp", 8, false}};
    test::TempDir dir;
    QtBitmapLoader loader;
    for (const auto& c : cases) {
        const auto path = dir.Write(c.name, MakeBmp(rows, c.bits, c.topDown)).string();
        const Bitmap b = loader.Load(path);
        ASSERT_EQ(b.Width, 3) << c.name;
        ASSERT_EQ(b.Height, 2) << c.name;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(b.Pixel(x, y), rows[static_cast<size_t>(y)][static_cast<size_t>(x)])
                    << c.name << " at " << x << ", " << y;
    }
}

TEST(QtBitmapLoader, OpensTheFileByTheBytesOfItsName) {
    // "texturi/крыша.bmp" in Windows-1251 bytes, which are no UTF-8; beside it
    // the same name in UTF-8 holds another picture.
    test::TempDir dir(true);
    dir.Write("texturi/\xEA\xF0\xFB\xF8\xE0.bmp", MakeBmp({{0x112233}}, 24, false));
    dir.Write("texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0.bmp", MakeBmp({{0x445566}}, 24, false));
    QtBitmapLoader loader;
    EXPECT_EQ(loader.Load("texturi/\xEA\xF0\xFB\xF8\xE0.bmp").Pixel(0, 0), 0x112233u);
    EXPECT_EQ(loader.Load("texturi/\xD0\xBA\xD1\x80\xD1\x8B\xD1\x88\xD0\xB0.bmp").Pixel(0, 0), 0x445566u);
    EXPECT_THROW(loader.Load("texturi/\xEA\xF0\xFB\xF8.bmp"), FileError);
}

TEST(QtBitmapLoader, MissingOrUndecodableFileRaisesFileErrorNamingIt) {
    test::TempDir dir;
    QtBitmapLoader loader;
    const std::string missing = (dir.path() / "texturi" / "ramka1.bmp").string();
    const std::string garbage = dir.Write("garbage.bmp", "this is no bitmap\n").string();
    for (const std::string& path : {missing, garbage}) {
        try {
            loader.Load(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), path);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

// Textures, the fixed bitmaps and the splash picture all come through the
// loader: it reads only a regular file of at most 80 MB.
TEST(QtBitmapLoader, ReadsOnlyARegularFileWithinTheBound) {
    test::TempDir dir(true);
    QtBitmapLoader loader;
    test::HangGuard guard;
    const auto cases = test::HostileCases("is 100 MB; a bitmap is at most 80 MB");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        test::MakeHostileFile("t.bmp", i, 100'000'000);
        for (const bool image : {false, true}) {
            try {
                if (image) {
                    LoadBmpImage("t.bmp");
                } else {
                    loader.Load("t.bmp");
                }
                ADD_FAILURE() << "no error";
            } catch (const FileError& e) {
                EXPECT_EQ(e.file(), "t.bmp");
                EXPECT_NE(e.reason().find(cases[i].reason), std::string::npos) << e.reason();
            }
        }
    }
}

// What the decoder refuses is refused by the check first, with its reason.
TEST(QtBitmapLoader, AMaskOfAllOnesIsRefusedNamingTheMasks) {
    test::TempDir dir(true);
    std::string file = test::WriteBmp({.width = 2, .height = 2, .bits = 32, .compression = 3});
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "BMP"));
    for (size_t k = 0; k < 4; ++k) file[54 + k] = '\xFF';
    // The decoder alone refuses it without a word.
    EXPECT_FALSE(decoded.loadFromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()), "BMP"));
    dir.Write("m.bmp", file);
    try {
        QtBitmapLoader().Load("m.bmp");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.reason(), "not a valid bitmap: its bit-field masks (red 0xFFFFFFFF, green 0x0000FF00, "
                              "blue 0x000000FF): a mask of all 32 bits cannot be decoded");
    }
}

// Colours equal within `slack` per component (5 and 6 bits per component
// widen to 8 bits without their low bits).
bool SameColour(uint32_t a, uint32_t b, int slack) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > slack || d < -slack) return false;
    }
    return true;
}

// Every layout the header check lets through is one the decoder reads, with
// the picture the file holds.
TEST(QtBitmapLoader, DecodesEveryLayoutTheHeaderCheckAccepts) {
    using test::BmpSpec;
    const std::vector<std::pair<const char*, BmpSpec>> cases = {
        {"24-bit bottom-up", {.width = 5, .height = 3}},
        {"24-bit top-down", {.width = 5, .height = -3}},
        {"8-bit palette", {.width = 7, .height = 2, .bits = 8}},
        {"8-bit, 5 colours", {.width = 7, .height = 2, .bits = 8, .colours = 5}},
        {"4-bit", {.width = 9, .height = 2, .bits = 4}},
        {"1-bit", {.width = 33, .height = 2, .bits = 1}},
        {"16-bit bit fields", {.width = 3, .height = 3, .bits = 16, .compression = 3}},
        {"32-bit", {.width = 4, .height = 4, .bits = 32}},
        {"32-bit bit fields", {.width = 4, .height = 4, .bits = 32, .compression = 3}},
        {"BITMAPV4HEADER top-down", {.width = 4, .height = -4, .header = 108}},
        {"BITMAPV5HEADER bit fields", {.width = 4, .height = 4, .bits = 32, .compression = 3, .header = 124}},
        {"BITMAPCOREHEADER", {.width = 6, .height = 2, .header = 12}},
        {"BITMAPCOREHEADER 8-bit", {.width = 6, .height = 2, .bits = 8, .header = 12}},
        {"RLE8", {.width = 8, .height = 8, .bits = 8, .compression = 1}},
        {"RLE4", {.width = 7, .height = 8, .bits = 4, .compression = 2}},
        // The two headers Qt's reader refuses by their size alone.
        {"52-byte header, 24-bit", {.width = 5, .height = 3, .header = 52}},
        {"52-byte header, 16-bit bit fields", {.width = 3, .height = 3, .bits = 16, .compression = 3, .header = 52}},
        {"52-byte header, RLE8", {.width = 8, .height = 8, .bits = 8, .compression = 1, .header = 52}},
        {"56-byte header, 24-bit top-down", {.width = 5, .height = -3, .header = 56}},
        {"56-byte header, 8-bit, 5 colours", {.width = 7, .height = 2, .bits = 8, .header = 56, .colours = 5}},
        {"56-byte header, 1-bit", {.width = 33, .height = 2, .bits = 1, .header = 56}},
        {"56-byte header, 32-bit", {.width = 4, .height = 4, .bits = 32, .header = 56}},
        {"56-byte header, 32-bit bit fields", {.width = 4, .height = 4, .bits = 32, .compression = 3, .header = 56}},
        {"56-byte header, RLE4", {.width = 7, .height = 8, .bits = 4, .compression = 2, .header = 56}},
    };
    test::TempDir dir;
    QtBitmapLoader loader;
    for (const auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        const std::string bytes = test::WriteBmp(spec);
        ASSERT_EQ(BitmapHeaderProblem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
        const Bitmap b = loader.Load(dir.Write("b.bmp", bytes).string());
        ASSERT_EQ(b.Width, spec.width);
        ASSERT_EQ(b.Height, std::abs(spec.height));
        for (int32_t y = 0; y < b.Height; ++y)
            for (int32_t x = 0; x < b.Width; ++x)
                ASSERT_TRUE(SameColour(b.Pixel(x, y), test::PictureColour(spec, x, y), spec.bits == 16 ? 7 : 0))
                    << std::hex << b.Pixel(x, y) << " at " << std::dec << x << ", " << y;
    }
}

// The alpha mask of a 56-byte header touches no colour: no texture reads a
// bitmap's alpha.
TEST(QtBitmapLoader, TheAlphaMaskOfA56ByteHeaderLeavesTheColours) {
    const test::BmpSpec spec{.width = 4, .height = 4, .bits = 32, .compression = 3, .header = 56};
    test::TempDir dir;
    for (const uint32_t alpha : {0xFF000000u, 0xFFFFFFFFu, 0x000000FFu}) {
        SCOPED_TRACE(alpha);
        std::string file = test::WriteBmp(spec);
        for (size_t k = 0; k < 4; ++k) file[14 + 52 + k] = static_cast<char>((alpha >> (8 * k)) & 0xFF);
        const Bitmap b = QtBitmapLoader().Load(dir.Write("a.bmp", file).string());
        ASSERT_EQ(b.Width, 4);
        ASSERT_EQ(b.Height, 4);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(b.Pixel(x, y), test::PictureColour(spec, x, y));
    }
}

// Files the decoder alone would take: pixels missing, or a header that makes
// it allocate a huge image. Refused with the loader's one error, naming the file.
TEST(QtBitmapLoader, RefusesAHeaderTheFileDoesNotBackUp) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {test::WriteBmp({.width = 2, .height = 16777152, .pixels = 77}),
         "not a valid bitmap: its size 2 x 16777152 is larger than the 4096 x 4096 the program takes"},
        {test::WriteBmp({.width = 64, .height = 64, .pixels = 100}),
         "not a valid bitmap: its header promises 12288 bytes of pixels from byte 54, but the file "
         "holds 154 bytes"},
    };
    test::TempDir dir;
    QtBitmapLoader loader;
    for (const auto& [bytes, reason] : cases) {
        const std::string path = dir.Write("texturi/plame1t32.bmp", bytes).string();
        try {
            loader.Load(path);
            ADD_FAILURE() << "no error for " << reason;
        } catch (const FileError& e) {
            EXPECT_EQ(e.file(), path);
            EXPECT_EQ(e.reason(), reason);
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(IntervalTimer, FiresAtAShortIntervalAndStopsAtZero) {
    int ticks = 0;
    IntervalTimer timer(5, [&] { ++ticks; });
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, 5000));

    timer.SetInterval(0);
    EXPECT_EQ(timer.Interval(), 0u);
    EXPECT_FALSE(timer.IsRunning());
    const int stoppedAt = ticks;
    QTest::qWait(60);
    EXPECT_EQ(ticks, stoppedAt);

    // One step below 0 wraps to an interval that never comes round.
    timer.SetInterval(4294967286u);
    EXPECT_EQ(timer.Interval(), 4294967286u);
    QTest::qWait(60);
    EXPECT_EQ(ticks, stoppedAt);

    timer.SetInterval(10);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > stoppedAt; }, 5000));
}

TEST(IntervalTimer, CreatedWithZeroDoesNotRun) {
    int ticks = 0;
    IntervalTimer timer(0, [&] { ++ticks; });
    EXPECT_FALSE(timer.IsRunning());
    QTest::qWait(30);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace ts
