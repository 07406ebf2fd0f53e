#pragma once
// The check a bitmap file passes before it is decoded: a Windows bitmap header
// the decoder knows, sane dimensions within what the program can use, and the
// pixel data the header promises present in the file. It reads the headers
// only; decoding the pixels is the BitmapLoader's job.

#include <cstddef>
#include <cstdint>
#include <string>

#include "world/file_bytes.h"

namespace ts {

// The largest side of a bitmap the program takes. Textures use at most their
// top-left 512 x 512 pixels; a larger bitmap is cropped, so a generous margin
// above that is allowed, but not a header that would make the decoder allocate
// gigabytes.
inline constexpr int32_t kMaxBitmapSide = 4096;

// The size bound of a bitmap file: the largest bitmap the check passes,
// 4096 x 4096 at 32 bits, holds 67.1 MB of pixels (a compressed one at most
// half of that), and its headers and colour table about 1 kB more; 80 MB
// leaves room for what tools append after the pixels.
inline constexpr FileKind kBitmapFileKind{"a bitmap", 80'000'000};

// What the headers of an accepted file say.
struct BmpLayout {
    int32_t Width = 0;
    int32_t Height = 0;      // rows, always positive
    bool TopDown = false;    // a negative height in the file: row 0 comes first
    uint32_t HeaderSize = 0; // 12, 40, 52, 56, 108 or 124
    uint16_t Bits = 0;       // 1, 4, 8, 16, 24 or 32
    uint32_t Compression = 0;  // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t PixelOffset = 0;  // where the pixel data starts
    uint64_t PixelBytes = 0;   // how many bytes of pixel data the header promises
};

// Checks the whole file `data`, `size` bytes. Returns the empty string when it
// is a bitmap the decoder may be given, otherwise what is wrong with it, in
// words for the user ("the file holds 131 bytes, ..."). `layout`, when given,
// receives what the headers say (as far as they were read).
std::string BitmapHeaderProblem(const uint8_t* data, size_t size, BmpLayout* layout = nullptr);

}  // namespace ts
