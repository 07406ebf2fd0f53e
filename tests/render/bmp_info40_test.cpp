// Bitmaps with the 52- and 56-byte information headers, restated with the
// 40-byte header.

#include "render/bmp_info40.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/bmp_header.h"
#include "support/bmp_writer.h"

namespace ts {
namespace {

using test::BmpSpec;
using test::WriteBmp;

BmpLayout LayoutOf(const std::string& file) {
    BmpLayout l;
    EXPECT_EQ(BitmapHeaderProblem(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &l), "");
    return l;
}

// The same picture written with the longer header, restated, is byte for byte
// the file written with the 40-byte one: header, masks, colour table, the
// bytes before the pixels, the pixels and what follows them.
TEST(BitmapInfoHeader40, RestatedFileIsTheOneWrittenWithThe40ByteHeader) {
    const std::vector<std::pair<const char*, BmpSpec>> cases = {
        {"24-bit", {.width = 5, .height = 3}},
        {"24-bit top-down", {.width = 5, .height = -3}},
        {"8-bit palette", {.width = 7, .height = 2, .bits = 8}},
        {"8-bit, 5 colours, a gap before the pixels", {.width = 7, .height = 2, .bits = 8, .colours = 5, .gap = 6}},
        {"4-bit", {.width = 9, .height = 2, .bits = 4}},
        {"1-bit", {.width = 33, .height = 2, .bits = 1}},
        {"16-bit without masks", {.width = 3, .height = 3, .bits = 16}},
        {"16-bit bit fields", {.width = 3, .height = 3, .bits = 16, .compression = 3}},
        {"32-bit", {.width = 4, .height = 4, .bits = 32}},
        {"32-bit bit fields, bytes after the pixels", {.width = 4, .height = 4, .bits = 32, .compression = 3, .trailing = 5}},
        {"RLE8", {.width = 8, .height = 8, .bits = 8, .compression = 1}},
        {"RLE4", {.width = 7, .height = 8, .bits = 4, .compression = 2}},
    };
    for (const auto& [name, spec] : cases) {
        for (const uint32_t header : {52u, 56u}) {
            SCOPED_TRACE(std::string(name) + ", header of " + std::to_string(header));
            BmpSpec longer = spec;
            longer.header = header;
            std::string file = WriteBmp(longer);
            const BmpLayout l = LayoutOf(file);
            ASSERT_TRUE(HasMaskedInfoHeader(l));
            RestateWithInfoHeader40(file, l);
            EXPECT_EQ(file, WriteBmp(spec));
            const BmpLayout after = LayoutOf(file);
            EXPECT_EQ(after.HeaderSize, 40u);
            EXPECT_FALSE(HasMaskedInfoHeader(after));
        }
    }
}

TEST(BitmapInfoHeader40, OnlyTheTwoMaskedHeadersAreRestated) {
    for (const uint32_t header : {12u, 40u, 108u, 124u}) {
        SCOPED_TRACE(header);
        EXPECT_FALSE(HasMaskedInfoHeader(LayoutOf(WriteBmp({.width = 2, .height = 2, .header = header}))));
    }
}

// What the 56-byte header adds to the 52-byte one, the alpha mask, is dropped
// whatever it holds; the colour masks are kept as the file gives them.
TEST(BitmapInfoHeader40, TheAlphaMaskIsDroppedTheColourMasksKept) {
    std::string file = WriteBmp({.width = 4, .height = 4, .bits = 32, .compression = 3, .header = 56});
    const std::string masks("\x00\x00\xFF\x00" "\x00\xFF\x00\x00" "\xFF\x00\x00\x00" "\x00\x00\x00\xFF", 16);
    file.replace(14 + 40, 16, masks);  // red 0x00FF0000 ... alpha 0xFF000000
    const std::string pixels = file.substr(14 + 56);
    std::string restated = file;
    RestateWithInfoHeader40(restated, LayoutOf(file));
    EXPECT_EQ(restated.size(), file.size() - 4);
    EXPECT_EQ(restated.substr(14 + 40, 12), masks.substr(0, 12));
    EXPECT_EQ(restated.substr(14 + 52), pixels);
}

}  // namespace
}  // namespace ts
