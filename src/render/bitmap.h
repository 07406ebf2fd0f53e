#pragma once
// Decoded bitmaps as the core sees them: a width, a height and 24-bit colours,
// row 0 at the top. Decoding the file is the job of a BitmapLoader, which the
// program implements with Qt's image reader and the tests with fixtures.

#include <cstdint>
#include <string>
#include <vector>

namespace ts {

struct Bitmap {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Rgb;  // 0xRRGGBB, row-major, Width * Height entries

    // Colour at column x, row y; positions outside the bitmap read as white.
    uint32_t Pixel(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return 0xFFFFFF;
        return Rgb[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
    }
};

class BitmapLoader {
public:
    virtual ~BitmapLoader() = default;
    // Loads the file at `path` (relative to the working directory). Throws
    // FileError naming the file when it is missing or not a valid bitmap.
    virtual Bitmap Load(const std::string& path) = 0;
};

}  // namespace ts
