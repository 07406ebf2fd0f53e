// The bitmap header check and the pixel rule.

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "checks.h"
#include "render/bmp_header.h"
#include "render/textures.h"

namespace ts::fuzz {

void RunBitmapHeader(const uint8_t* data, size_t size) {
    BmpLayout l;
    const std::string problem = BitmapHeaderProblem(data, size, &l);
    BmpLayout again;
    TS_FUZZ_EXPECT(BitmapHeaderProblem(data, size, &again) == problem, "the check gave two answers");
    if (!problem.empty()) {
        TS_FUZZ_EXPECT(problem.find('\0') == std::string::npos, "a reason holding a zero byte");
        return;
    }
    TS_FUZZ_EXPECT(l.Width >= 1 && l.Width <= kMaxBitmapSide && l.Height >= 1 && l.Height <= kMaxBitmapSide,
           "accepted a size of " + std::to_string(l.Width) + " x " + std::to_string(l.Height));
    TS_FUZZ_EXPECT(l.Bits == 1 || l.Bits == 4 || l.Bits == 8 || l.Bits == 16 || l.Bits == 24 || l.Bits == 32,
           "accepted " + std::to_string(l.Bits) + " bits");
    TS_FUZZ_EXPECT(l.PixelOffset + l.PixelBytes <= size, "accepted pixels past the end of the file");
    TS_FUZZ_EXPECT(l.PixelOffset >= 14 + l.HeaderSize, "accepted pixels inside the header");
    const bool rle = l.Compression == 1 || l.Compression == 2;
    if (!rle) {
        const uint64_t stride = (static_cast<uint64_t>(l.Width) * l.Bits + 31) / 32 * 4;
        TS_FUZZ_EXPECT(l.PixelBytes == stride * static_cast<uint64_t>(l.Height), "the pixel bytes are not rows x stride");
    }
    // The same file one byte short of its pixels is refused.
    const uint64_t end = l.PixelOffset + l.PixelBytes;
    if (end == size && l.PixelBytes > 0)
        TS_FUZZ_EXPECT(!BitmapHeaderProblem(data, size - 1).empty(), "accepted a file one byte short of its pixels");
}

namespace {

World& PixelWorld() {
    static const std::unique_ptr<World> w = std::make_unique<World>();
    return *w;
}

struct Buffers {
    std::vector<uint8_t> b512, b256, b128, b64, b32;
    explicit Buffers(const World& w)
        : b512(w.Rgba512.begin(), w.Rgba512.end()), b256(w.Rgba256.begin(), w.Rgba256.end()),
          b128(w.Rgba128.begin(), w.Rgba128.end()), b64(w.Rgba64.begin(), w.Rgba64.end()),
          b32(w.Rgba32.begin(), w.Rgba32.end()) {}
};

template <size_t N>
bool Same(const std::array<uint8_t, N>& a, const std::vector<uint8_t>& b) {
    return std::memcmp(a.data(), b.data(), N) == 0;
}

// Checks buffer `n` holds `b` by the pixel rule with `alpha`, and that no
// other buffer changed.
void CheckConversion(const World& w, const Buffers& before, const Bitmap& b, int32_t n, uint8_t alpha) {
    TS_FUZZ_EXPECT(n == 512 || Same(w.Rgba512, before.b512), "Rgba512 changed");
    TS_FUZZ_EXPECT(n == 256 || Same(w.Rgba256, before.b256), "Rgba256 changed");
    TS_FUZZ_EXPECT(n == 128 || Same(w.Rgba128, before.b128), "Rgba128 changed");
    TS_FUZZ_EXPECT(n == 64 || Same(w.Rgba64, before.b64), "Rgba64 changed");
    TS_FUZZ_EXPECT(n == 32 || Same(w.Rgba32, before.b32), "Rgba32 changed");
    const uint8_t* out = StagingBuffer(const_cast<World&>(w), n);
    if (out == nullptr) return;
    for (int32_t x = 0; x < n; ++x)
        for (int32_t y = 0; y < n; ++y) {
            const bool inside = x < b.Width && y < b.Height;
            const uint32_t rgb = inside ? b.Rgb[static_cast<size_t>(y) * static_cast<size_t>(b.Width) +
                                                static_cast<size_t>(x)]
                                        : 0xFFFFFFu;
            const uint8_t* t = out + (static_cast<size_t>(x) * static_cast<size_t>(n) + static_cast<size_t>(y)) * 4;
            TS_FUZZ_EXPECT(t[0] == ((rgb >> 16) & 0xFF) && t[1] == ((rgb >> 8) & 0xFF) && t[2] == (rgb & 0xFF) &&
                       t[3] == alpha,
                   "texel (" + std::to_string(x) + ", " + std::to_string(y) + ") of size " + std::to_string(n));
        }
}

}  // namespace

// Input: width and height (2 bytes each, at most 600), the size of the
// conversion (1 byte: 512, 256, 128, 64, 32 or itself), the alpha, then the
// colours, 3 bytes a pixel, repeated as far as needed.
void RunPixelRule(const uint8_t* data, size_t size) {
    if (size < 6) return;
    Bitmap b;
    b.Width = (data[0] | data[1] << 8) % 601;
    b.Height = (data[2] | data[3] << 8) % 601;
    static constexpr int32_t kSizes[] = {512, 256, 128, 64, 32};
    const int32_t n = data[4] < 5 * 40 ? kSizes[data[4] % 5] : data[4];
    const uint8_t alpha = data[5];
    const uint8_t* colours = data + 6;
    const size_t available = size - 6;
    b.Rgb.resize(static_cast<size_t>(b.Width) * static_cast<size_t>(b.Height));
    for (size_t i = 0; i < b.Rgb.size(); ++i) {
        uint32_t c = 0;
        if (available >= 3) {
            const size_t at = (3 * i) % (available - available % 3);
            c = static_cast<uint32_t>(colours[at]) << 16 | static_cast<uint32_t>(colours[at + 1]) << 8 | colours[at + 2];
        }
        b.Rgb[i] = c;
    }
    World& w = PixelWorld();
    {
        const Buffers before(w);
        ConvertToStaging(w, b, n, alpha);
        CheckConversion(w, before, b, n, alpha);
    }
    {
        const Buffers before(w);
        BitmapToRgba(w, b, b.Height);
        CheckConversion(w, before, b, b.Height, kAlphaObject);
    }
}

}  // namespace ts::fuzz
