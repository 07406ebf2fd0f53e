#include "support/bmp_writer.h"

#include <cstdlib>
#include <vector>

namespace ts::test {

void Put16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

namespace {

// Colours whose components are 0 or 255: every pixel format holds them exactly.
constexpr uint32_t kColours[8] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                  0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};

bool Palettised(const BmpSpec& b) { return b.bits <= 8; }

uint32_t TableEntries(const BmpSpec& b) {
    if (b.colours != 0) return b.colours;
    return Palettised(b) && b.bits < 32 ? 1u << b.bits : 0u;
}

// Palette index of a pixel; the palette's entry i is kColours[i % 8].
uint32_t Index(const BmpSpec& b, int32_t x, int32_t y) {
    const uint32_t n = b.colours != 0 && b.colours < (1u << b.bits) ? b.colours : 1u << b.bits;
    return static_cast<uint32_t>(x + 2 * y) % n;
}

uint32_t Rows(const BmpSpec& b) { return static_cast<uint32_t>(std::llabs(b.height)); }

// One row (row y from the top) of uncompressed pixels, padded to 4 bytes.
std::string Row(const BmpSpec& b, int32_t y) {
    std::string line;
    uint32_t acc = 0, used = 0;
    for (int32_t x = 0; x < b.width; ++x) {
        const uint32_t c = PictureColour(b, x, y);
        if (Palettised(b)) {
            acc = acc << b.bits | Index(b, x, y);
            used += b.bits;
            if (used == 8) {
                line.push_back(static_cast<char>(acc));
                acc = used = 0;
            }
        } else if (b.bits == 16) {  // 5-6-5 bit fields
            Put16(line, ((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
        } else {
            line.push_back(static_cast<char>(c & 0xFF));
            line.push_back(static_cast<char>((c >> 8) & 0xFF));
            line.push_back(static_cast<char>((c >> 16) & 0xFF));
            if (b.bits == 32) line.push_back('\0');
        }
    }
    if (used != 0) line.push_back(static_cast<char>(acc << (8 - used)));
    while (line.size() % 4 != 0) line.push_back('\0');
    return line;
}

// Run-length coded pixels: each row as runs of at most two pixels' indices,
// then end of line; end of bitmap after the last row (bottom-up).
std::string Rle(const BmpSpec& b) {
    std::string s;
    for (uint32_t i = 0; i < Rows(b); ++i) {
        const auto y = static_cast<int32_t>(Rows(b) - 1 - i);
        for (int32_t x = 0; x < b.width; ++x) {
            if (b.compression == 1) {
                s.push_back(1);
                s.push_back(static_cast<char>(Index(b, x, y)));
            } else {
                const bool pair = x + 1 < b.width;
                s.push_back(static_cast<char>(pair ? 2 : 1));
                const uint32_t second = pair ? Index(b, x + 1, y) : 0;
                s.push_back(static_cast<char>(Index(b, x, y) << 4 | second));
                if (pair) ++x;
            }
        }
        s.push_back(0);
        s.push_back(0);
    }
    s.push_back(0);
    s.push_back(1);
    return s;
}

}  // namespace

uint32_t PictureColour(const BmpSpec& spec, int32_t x, int32_t y) {
    if (Palettised(spec)) return kColours[Index(spec, x, y) % 8];
    return kColours[static_cast<uint32_t>(x + 2 * y) % 8];
}

std::string WriteBmp(const BmpSpec& b) {
    std::string pixels;
    if (b.compression == 1 || b.compression == 2) {
        pixels = Rle(b);
    } else if (b.width > 0 && Rows(b) > 0 && b.pixels < 0) {
        for (uint32_t i = 0; i < Rows(b); ++i)
            pixels += Row(b, static_cast<int32_t>(b.height < 0 ? i : Rows(b) - 1 - i));
    }
    const auto whole = static_cast<uint32_t>(pixels.size());
    if (b.pixels >= 0) {
        // As many bytes as asked for, of the complete data as far as it goes.
        std::string part = pixels.substr(0, static_cast<size_t>(b.pixels));
        part.resize(static_cast<size_t>(b.pixels), '\x55');
        pixels = part;
    }

    const bool core = b.header == 12;
    const uint32_t entries = TableEntries(b);
    const uint32_t masks = b.header == 40 && b.compression == 3 ? 12 : 0;
    const uint32_t table = entries * (core ? 3 : 4) + masks;
    const uint32_t offset = 14 + b.header + table + b.gap;

    std::string s = "BM";
    Put32(s, offset + static_cast<uint32_t>(pixels.size()) + b.trailing);
    Put32(s, 0);
    Put32(s, offset);
    Put32(s, b.header);
    if (core) {
        Put16(s, static_cast<uint32_t>(b.width));
        Put16(s, static_cast<uint32_t>(b.height));
        Put16(s, 1);
        Put16(s, b.bits);
    } else {
        Put32(s, static_cast<uint32_t>(b.width));
        Put32(s, static_cast<uint32_t>(b.height));
        Put16(s, 1);
        Put16(s, b.bits);
        Put32(s, b.compression);
        Put32(s, whole);
        Put32(s, 2835);
        Put32(s, 2835);
        Put32(s, b.colours);
        Put32(s, 0);
        const uint32_t red = b.bits == 16 ? 0xF800 : 0xFF0000;
        const uint32_t green = b.bits == 16 ? 0x07E0 : 0x00FF00;
        const uint32_t blue = b.bits == 16 ? 0x001F : 0x0000FF;
        if (b.header >= 52) {
            Put32(s, red);
            Put32(s, green);
            Put32(s, blue);
        }
        if (b.header >= 56) Put32(s, 0);  // alpha mask
        while (s.size() < 14 + b.header) s.push_back('\0');
        if (masks != 0) {
            Put32(s, red);
            Put32(s, green);
            Put32(s, blue);
        }
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t c = kColours[i % 8];
        s.push_back(static_cast<char>(c & 0xFF));
        s.push_back(static_cast<char>((c >> 8) & 0xFF));
        s.push_back(static_cast<char>((c >> 16) & 0xFF));
        if (!core) s.push_back('\0');
    }
    s.append(b.gap, '\0');
    s += pixels;
    s.append(b.trailing, '\0');
    return s;
}

}  // namespace ts::test
