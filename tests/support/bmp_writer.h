#pragma once
// Windows bitmap files for the tests, written byte by byte in any of the
// layouts a bitmap reader meets, with a known picture, and with the header
// free to lie about the pixels that follow.

#include <cstdint>
#include <string>

namespace ts::test {

struct BmpSpec {
    int32_t width = 1;
    int32_t height = 1;          // negative: stored top-down
    uint16_t bits = 24;          // 1, 4, 8, 16, 24 or 32 (anything for a broken file)
    uint32_t compression = 0;    // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t header = 40;        // information header size: 12, 40, 108, 124, ...
    uint32_t colours = 0;        // colour table entries written (0: 2^bits for up to 8 bits)
    int64_t pixels = -1;         // bytes of pixel data written; -1: all the header promises
    uint32_t trailing = 0;       // bytes after the pixel data
    uint32_t gap = 0;            // bytes between the colour table and the pixel data
};

// Appends `v` as 2 or 4 little-endian bytes.
void Put16(std::string& s, uint32_t v);
void Put32(std::string& s, uint32_t v);

// The file's bytes. The picture is PictureColour; the header's size field of
// the pixels always states what a complete file holds.
std::string WriteBmp(const BmpSpec& spec);

// The colour (0xRRGGBB) a decoder must give for column x, row y (row 0 at the
// top) of a complete file written from `spec`.
uint32_t PictureColour(const BmpSpec& spec, int32_t x, int32_t y);

}  // namespace ts::test
