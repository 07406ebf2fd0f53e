// The header check a bitmap file passes before it is decoded.

#include "render/bmp_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/bmp_writer.h"

namespace ts {
namespace {

using test::BmpSpec;
using test::WriteBmp;

std::string Problem(const std::string& file, BmpLayout* layout = nullptr) {
    return BitmapHeaderProblem(reinterpret_cast<const uint8_t*>(file.data()), file.size(), layout);
}

struct Accepted {
    const char* name;
    BmpSpec spec;
    int32_t width, height;
    bool topDown;
};

TEST(BitmapHeader, AcceptsWhatTheDecoderAndTheBundledDataUse) {
    const std::vector<Accepted> cases = {
        {"24-bit bottom-up, BITMAPINFOHEADER", {.width = 64, .height = 64}, 64, 64, false},
        {"24-bit top-down", {.width = 3, .height = -2}, 3, 2, true},
        {"odd width: rows padded to 4 bytes", {.width = 5, .height = 3}, 5, 3, false},
        {"8-bit, full palette", {.width = 7, .height = 2, .bits = 8}, 7, 2, false},
        {"8-bit, 16 colours used", {.width = 7, .height = 2, .bits = 8, .colours = 16}, 7, 2, false},
        {"4-bit", {.width = 9, .height = 2, .bits = 4}, 9, 2, false},
        {"1-bit", {.width = 33, .height = 1, .bits = 1}, 33, 1, false},
        {"16-bit bit fields after a BITMAPINFOHEADER",
         {.width = 3, .height = 3, .bits = 16, .compression = 3}, 3, 3, false},
        {"32-bit", {.width = 4, .height = 4, .bits = 32}, 4, 4, false},
        {"32-bit bit fields", {.width = 4, .height = 4, .bits = 32, .compression = 3}, 4, 4, false},
        {"BITMAPV4HEADER", {.width = 4, .height = -4, .header = 108}, 4, 4, true},
        {"BITMAPV5HEADER, 32-bit bit fields",
         {.width = 4, .height = 4, .bits = 32, .compression = 3, .header = 124}, 4, 4, false},
        {"BITMAPCOREHEADER, 24-bit", {.width = 6, .height = 2, .header = 12}, 6, 2, false},
        {"BITMAPCOREHEADER, 8-bit with 3-byte palette entries",
         {.width = 6, .height = 2, .bits = 8, .header = 12}, 6, 2, false},
        {"RLE8", {.width = 8, .height = 8, .bits = 8, .compression = 1}, 8, 8, false},
        {"RLE4", {.width = 8, .height = 8, .bits = 4, .compression = 2}, 8, 8, false},
        {"bytes after the pixels", {.width = 2, .height = 2, .trailing = 100}, 2, 2, false},
        {"the largest side taken", {.width = kMaxBitmapSide, .height = 1}, kMaxBitmapSide, 1, false},
        {"a gap before the pixels", {.width = 2, .height = 2, .gap = 30}, 2, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout l;
        EXPECT_EQ(Problem(WriteBmp(c.spec), &l), "");
        EXPECT_EQ(l.Width, c.width);
        EXPECT_EQ(l.Height, c.height);
        EXPECT_EQ(l.TopDown, c.topDown);
    }
}

TEST(BitmapHeader, AcceptsEveryBundledBitmap) {
    const auto data = std::filesystem::path(TS_SOURCE_DIR) / "data";
    int seen = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data)) {
        if (e.path().extension() != ".bmp") continue;
        SCOPED_TRACE(e.path().string());
        std::ifstream in(e.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(Problem(bytes), "");
        ++seen;
    }
    EXPECT_GE(seen, 5);
}

struct Refused {
    const char* name;
    std::string file;
    std::string problem;  // the whole text
};

// Bytes of a file: `spec` written, then changed by `edit`.
template <typename Edit>
std::string Edited(const BmpSpec& spec, Edit edit) {
    std::string s = WriteBmp(spec);
    edit(s);
    return s;
}

void Set32(std::string& s, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) s[at + static_cast<size_t>(b)] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

TEST(BitmapHeader, RefusesAnythingElseSayingWhy) {
    // 131 bytes whose header claims 2 x 16,777,152 pixels.
    std::string inflated = WriteBmp({.width = 2, .height = 16777152, .pixels = 77});
    ASSERT_EQ(inflated.size(), 131u);
    // 64 x 64 at 24 bits carrying 100 bytes of pixels.
    const std::string truncated = WriteBmp({.width = 64, .height = 64, .pixels = 100});
    ASSERT_EQ(truncated.size(), 154u);

    const std::vector<Refused> cases = {
        {"inflated", inflated, "its size 2 x 16777152 is larger than the 4096 x 4096 the program takes"},
        {"truncated", truncated,
         "its header promises 12288 bytes of pixels from byte 54, but the file holds 154 bytes"},
        {"one byte of pixels short", WriteBmp({.width = 3, .height = 2, .pixels = 23}),
         "its header promises 24 bytes of pixels from byte 54, but the file holds 77 bytes"},
        {"empty file", "", "the file holds 0 bytes, too few for a bitmap header"},
        {"another format", "\x89PNG\r\n\x1a\n0000000000000000000", "it does not start with \"BM\""},
        {"header cut short", WriteBmp({.width = 2, .height = 2}).substr(0, 40),
         "the file holds 40 bytes, too few for its header of 54 bytes"},
        {"header of unknown size", Edited({.width = 2, .height = 2}, [](std::string& s) { Set32(s, 14, 20); }),
         "its information header of 20 bytes is of no known kind"},
        {"zero width", WriteBmp({.width = 0, .height = 2}), "its size 0 x 2 is not positive"},
        {"zero height", WriteBmp({.width = 2, .height = 0}), "its size 2 x 0 is not positive"},
        {"negative width", WriteBmp({.width = -2, .height = 2}), "its size -2 x 2 is not positive"},
        {"the most negative height", WriteBmp({.width = 2, .height = INT32_MIN, .pixels = 0}),
         "its size 2 x 2147483648 is larger than the 4096 x 4096 the program takes"},
        {"one past the largest side", WriteBmp({.width = 1, .height = kMaxBitmapSide + 1, .pixels = 0}),
         "its size 1 x 4097 is larger than the 4096 x 4096 the program takes"},
        {"two planes", Edited({.width = 2, .height = 2}, [](std::string& s) { s[26] = 2; }),
         "it has 2 colour planes instead of 1"},
        {"3 bits per pixel", Edited({.width = 2, .height = 2}, [](std::string& s) { s[28] = 3; }),
         "it has 3 bits per pixel, not 1, 4, 8, 16, 24 or 32"},
        {"unknown compression", WriteBmp({.width = 2, .height = 2, .compression = 4}),
         "its compression 4 is of no known kind"},
        {"RLE8 at 24 bits", WriteBmp({.width = 2, .height = 2, .compression = 1}),
         "its compression 1 does not go with 24 bits per pixel"},
        {"bit fields at 24 bits", WriteBmp({.width = 2, .height = 2, .compression = 3}),
         "its compression 3 does not go with 24 bits per pixel"},
        {"RLE stored top-down", WriteBmp({.width = 8, .height = -8, .bits = 8, .compression = 1}),
         "it is compressed and stored top-down"},
        {"RLE without its size", Edited({.width = 8, .height = 8, .bits = 8, .compression = 1},
                                        [](std::string& s) { Set32(s, 34, 0); }),
         "it is compressed without saying how many bytes its pixels take"},
        {"RLE data cut short", WriteBmp({.width = 8, .height = 8, .bits = 8, .compression = 1, .pixels = 5}),
         "its header promises 146 bytes of pixels from byte 1078, but the file holds 1083 bytes"},
        {"palette longer than 8 bits allow", WriteBmp({.width = 2, .height = 2, .bits = 8, .colours = 300}),
         "its colour table of 300 entries is longer than the 256 its pixels can use"},
        {"pixels inside the palette", Edited({.width = 2, .height = 2, .bits = 8},
                                             [](std::string& s) { Set32(s, 10, 54); }),
         "its pixel data starts at byte 54, inside its headers and colour table (1078 bytes)"},
        {"pixels beyond the end of the file", Edited({.width = 2, .height = 2},
                                                     [](std::string& s) { Set32(s, 10, 0xFFFFFFF0u); }),
         "its header promises 16 bytes of pixels from byte 4294967280, but the file holds 70 bytes"},
        // The decoder refuses a mask of all 32 bits; the message names the masks.
        {"a red mask of all ones", Edited({.width = 2, .height = 2, .bits = 16, .compression = 3},
                                          [](std::string& s) { Set32(s, 54, 0xFFFFFFFFu); }),
         "its bit-field masks (red 0xFFFFFFFF, green 0x000007E0, blue 0x0000001F): a mask of all 32 bits "
         "cannot be decoded"},
        {"every mask all ones", Edited({.width = 2, .height = 2, .bits = 32, .compression = 3},
                                       [](std::string& s) {
                                           for (size_t at : {54, 58, 62}) Set32(s, at, 0xFFFFFFFFu);
                                       }),
         "its bit-field masks (red 0xFFFFFFFF, green 0xFFFFFFFF, blue 0xFFFFFFFF): a mask of all 32 bits "
         "cannot be decoded"},
        {"an alpha mask of all ones in a version 5 header",
         Edited({.width = 2, .height = 2, .bits = 32, .compression = 3, .header = 124},
                [](std::string& s) { Set32(s, 66, 0xFFFFFFFFu); }),
         "its bit-field masks (red 0x00FF0000, green 0x0000FF00, blue 0x000000FF, alpha 0xFFFFFFFF): a mask "
         "of all 32 bits cannot be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Problem(c.file), c.problem);
    }
}

}  // namespace
}  // namespace ts
