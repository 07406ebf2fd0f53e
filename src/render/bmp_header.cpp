#include "render/bmp_header.h"

namespace ts {

namespace {

constexpr size_t kFileHeader = 14;  // "BM", file size, two reserved words, pixel offset

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool KnownInfoHeader(uint32_t size) {
    // BITMAPCOREHEADER, BITMAPINFOHEADER, its two extensions with colour
    // masks, BITMAPV4HEADER and BITMAPV5HEADER.
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

std::string Bytes(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string Hex32(uint32_t v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) s.push_back(kHex[(v >> shift) & 15]);
    return s;
}

// The decoder scales each colour by its mask shifted down to bit 0 plus one,
// which for a mask of all 32 bits is no number: it refuses such a file. It
// reads an alpha mask from the version 4 and 5 headers only.
std::string MaskProblem(const uint8_t* data, const BmpLayout& l) {
    if (l.Compression != 3) return {};
    const uint8_t* m = data + kFileHeader + 40;  // after the header of 40, or inside a longer one
    const char* names[4] = {"red", "green", "blue", "alpha"};
    const int count = l.HeaderSize >= 108 ? 4 : 3;
    bool full = false;
    std::string list;
    for (int k = 0; k < count; ++k) {
        const uint32_t mask = Le32(m + 4 * k);
        full = full || mask == 0xFFFFFFFFu;
        list += std::string(k == 0 ? "" : ", ") + names[k] + " " + Hex32(mask);
    }
    if (!full) return {};
    return "its bit-field masks (" + list +
           "): a mask of all 32 bits cannot be decoded";
}

}  // namespace

std::string BitmapHeaderProblem(const uint8_t* data, size_t size, BmpLayout* layout) {
    BmpLayout local;
    BmpLayout& l = layout != nullptr ? *layout : local;
    l = BmpLayout{};

    if (size < kFileHeader + 4)
        return "the file holds " + Bytes(size) + ", too few for a bitmap header";
    if (data[0] != 'B' || data[1] != 'M') return "it does not start with \"BM\"";
    l.PixelOffset = Le32(data + 10);
    l.HeaderSize = Le32(data + kFileHeader);
    if (!KnownInfoHeader(l.HeaderSize))
        return "its information header of " + Bytes(l.HeaderSize) + " is of no known kind";
    if (size < kFileHeader + l.HeaderSize)
        return "the file holds " + Bytes(size) + ", too few for its header of " +
               Bytes(kFileHeader + l.HeaderSize);

    const uint8_t* h = data + kFileHeader;
    int64_t width = 0, height = 0;
    uint16_t planes = 0;
    uint32_t colours = 0;      // entries of the colour table; 0: as many as the bits allow
    uint32_t imageBytes = 0;   // the header's size of the pixel data (0: not given)
    if (l.HeaderSize == 12) {
        width = Le16(h + 4);
        height = Le16(h + 6);
        planes = Le16(h + 8);
        l.Bits = Le16(h + 10);
    } else {
        width = static_cast<int32_t>(Le32(h + 4));
        height = static_cast<int32_t>(Le32(h + 8));
        planes = Le16(h + 12);
        l.Bits = Le16(h + 14);
        l.Compression = Le32(h + 16);
        imageBytes = Le32(h + 20);
        colours = Le32(h + 32);
    }
    if (planes != 1) return "it has " + std::to_string(planes) + " colour planes instead of 1";
    const uint16_t bits = l.Bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "it has " + std::to_string(bits) + " bits per pixel, not 1, 4, 8, 16, 24 or 32";
    const uint32_t c = l.Compression;
    const bool rle = c == 1 || c == 2;
    if (c > 3) return "its compression " + std::to_string(c) + " is of no known kind";
    if ((c == 1 && bits != 8) || (c == 2 && bits != 4) || (c == 3 && bits != 16 && bits != 32))
        return "its compression " + std::to_string(c) + " does not go with " +
               std::to_string(bits) + " bits per pixel";

    l.TopDown = height < 0;
    if (l.TopDown) height = -height;
    if (width <= 0 || height <= 0)
        return "its size " + std::to_string(width) + " x " + std::to_string(l.TopDown ? -height : height) +
               " is not positive";
    if (l.TopDown && rle) return "it is compressed and stored top-down";
    if (width > kMaxBitmapSide || height > kMaxBitmapSide)
        return "its size " + std::to_string(width) + " x " + std::to_string(height) +
               " is larger than the " + std::to_string(kMaxBitmapSide) + " x " +
               std::to_string(kMaxBitmapSide) + " the program takes";
    l.Width = static_cast<int32_t>(width);
    l.Height = static_cast<int32_t>(height);

    // What comes between the headers and the pixels: the three colour masks
    // of a plain BITMAPINFOHEADER with bit fields, and the colour table.
    uint64_t table = 0;
    if (l.HeaderSize == 40 && c == 3) table += 12;
    if (bits <= 8) {
        const uint64_t most = uint64_t{1} << bits;
        if (colours > most)
            return "its colour table of " + std::to_string(colours) + " entries is longer than the " +
                   std::to_string(most) + " its pixels can use";
        table += (colours != 0 ? colours : most) * (l.HeaderSize == 12 ? 3 : 4);
    }
    const uint64_t firstPixel = kFileHeader + l.HeaderSize + table;
    if (l.PixelOffset < firstPixel)
        return "its pixel data starts at byte " + std::to_string(l.PixelOffset) +
               ", inside its headers and colour table (" + Bytes(firstPixel) + ")";

    if (rle) {
        if (imageBytes == 0) return "it is compressed without saying how many bytes its pixels take";
        l.PixelBytes = imageBytes;
    } else {
        const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        l.PixelBytes = stride * static_cast<uint64_t>(height);
    }
    if (l.PixelOffset + l.PixelBytes > size)
        return "its header promises " + Bytes(l.PixelBytes) + " of pixels from byte " +
               std::to_string(l.PixelOffset) + ", but the file holds " + Bytes(size);
    // The masks lie before the pixel data, inside the file checked above.
    return MaskProblem(data, l);
}

}  // namespace ts
