#include "render/bmp_info40.h"

#include <cstdint>

namespace ts {

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;

uint32_t Le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + k])) << (8 * k);
    return v;
}

void PutLe32(std::string& s, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) s[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

}  // namespace

bool HasMaskedInfoHeader(const BmpLayout& layout) {
    return layout.HeaderSize == 52 || layout.HeaderSize == 56;
}

void RestateWithInfoHeader40(std::string& file, const BmpLayout& layout) {
    // The red, green and blue masks of bit-field pixels stay where they are.
    const size_t kept = kInfoHeader + (layout.Compression == 3 ? 12 : 0);
    const size_t dropped = layout.HeaderSize - kept;
    file.erase(kFileHeader + kept, dropped);
    PutLe32(file, kFileHeader, static_cast<uint32_t>(kInfoHeader));
    // The pixels start after the header and colour table (checked), so the
    // offset stays past them.
    PutLe32(file, 10, layout.PixelOffset - static_cast<uint32_t>(dropped));
    // The file's size field follows the bytes it lost, unless it stated fewer.
    const uint32_t stated = Le32(file, 2);
    if (stated >= dropped) PutLe32(file, 2, stated - static_cast<uint32_t>(dropped));
}

}  // namespace ts
