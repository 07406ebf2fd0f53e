#include "render/textures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/recording_gl.h"
#include "support/test_support.h"
#include "world/errors.h"

namespace ts {
namespace {

using test::MemoryBitmapLoader;
using test::NewWorld;
using test::SolidBitmap;

const uint8_t* Texel(const uint8_t* buf, int32_t n, int32_t row, int32_t col) {
    return buf + (static_cast<size_t>(row) * static_cast<size_t>(n) + static_cast<size_t>(col)) * 4;
}

void ExpectTexel(const uint8_t* t, int r, int g, int b, int a) {
    EXPECT_EQ(t[0], r);
    EXPECT_EQ(t[1], g);
    EXPECT_EQ(t[2], b);
    EXPECT_EQ(t[3], a);
}

TEST(StagingBuffer, OneBufferPerUploadSize) {
    auto w = NewWorld();
    EXPECT_EQ(StagingBuffer(*w, 512), w->Rgba512.data());
    EXPECT_EQ(StagingBuffer(*w, 256), w->Rgba256.data());
    EXPECT_EQ(StagingBuffer(*w, 128), w->Rgba128.data());
    EXPECT_EQ(StagingBuffer(*w, 64), w->Rgba64.data());
    EXPECT_EQ(StagingBuffer(*w, 32), w->Rgba32.data());
    for (int32_t n : {0, -64, 16, 100, 1024}) EXPECT_EQ(StagingBuffer(*w, n), nullptr) << n;
}

TEST(PixelRule, RedTopLeftPixelStartsTheTerrainBuffer) {
    auto w = NewWorld();
    Bitmap b = SolidBitmap(64, 64, 0x00FF00);
    b.Rgb[0] = 0xFF0000;
    ConvertToStaging(*w, b, 64, kAlphaTerrain);
    ExpectTexel(w->Rgba64.data(), 255, 0, 0, 200);
    ExpectTexel(Texel(w->Rgba64.data(), 64, 63, 63), 0, 255, 0, 200);
}

TEST(PixelRule, TexelsAreTheBitmapTransposed) {
    auto w = NewWorld();
    Bitmap b = SolidBitmap(64, 64, 0x000000);
    b.Rgb[1] = 0x112233;                 // column 1, row 0
    b.Rgb[64] = 0x445566;                // column 0, row 1
    b.Rgb[5 * 64 + 9] = 0x778899;        // column 9, row 5
    ConvertToStaging(*w, b, 64, kAlphaWater);
    const uint8_t* buf = w->Rgba64.data();
    ExpectTexel(Texel(buf, 64, 1, 0), 0x11, 0x22, 0x33, 45);  // texel row 1, col 0 = pixel x 1, y 0
    ExpectTexel(Texel(buf, 64, 0, 1), 0x44, 0x55, 0x66, 45);  // texel row 0, col 1 = pixel x 0, y 1
    ExpectTexel(Texel(buf, 64, 9, 5), 0x77, 0x88, 0x99, 45);
    ExpectTexel(Texel(buf, 64, 5, 9), 0, 0, 0, 45);
}

TEST(PixelRule, SmallBitmapIsPaddedWithWhite) {
    auto w = NewWorld();
    ConvertToStaging(*w, SolidBitmap(32, 32, 0x102030), 64, kAlphaTerrain);
    const uint8_t* buf = w->Rgba64.data();
    for (int32_t x = 0; x < 64; ++x) {
        for (int32_t y = 0; y < 64; ++y) {
            const uint8_t* t = Texel(buf, 64, x, y);
            if (x < 32 && y < 32) {
                ASSERT_EQ(t[0], 0x10) << x << "," << y;
                ASSERT_EQ(t[2], 0x30) << x << "," << y;
            } else {
                ASSERT_EQ(t[0], 255) << x << "," << y;
                ASSERT_EQ(t[1], 255) << x << "," << y;
                ASSERT_EQ(t[2], 255) << x << "," << y;
            }
            ASSERT_EQ(t[3], 200);
        }
    }
}

TEST(PixelRule, LargeBitmapIsCroppedToItsTopLeftCorner) {
    auto w = NewWorld();
    Bitmap b = SolidBitmap(40, 50, 0x0000FF);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (x >= 32 || y >= 32) b.Rgb[static_cast<size_t>(y * 40 + x)] = 0xFF0000;
    ConvertToStaging(*w, b, 32, kAlphaFlame);
    for (size_t k = 0; k < 32 * 32; ++k) {
        ASSERT_EQ(w->Rgba32[k * 4 + 0], 0) << k;
        ASSERT_EQ(w->Rgba32[k * 4 + 2], 255) << k;
        ASSERT_EQ(w->Rgba32[k * 4 + 3], 200) << k;
    }
}

TEST(BitmapToRgba, ObjectTexelsCarryAlpha250InEveryUploadSize) {
    auto w = NewWorld();
    for (int32_t n : {512, 256, 128, 64, 32}) {
        BitmapToRgba(*w, SolidBitmap(n, n, 0x010203), n);
        const uint8_t* buf = StagingBuffer(*w, n);
        const size_t last = (static_cast<size_t>(n) * static_cast<size_t>(n) - 1) * 4;
        ExpectTexel(buf, 1, 2, 3, 250);
        ExpectTexel(buf + last, 1, 2, 3, 250);
    }
}

TEST(BitmapToRgba, BitmapOfAnotherHeightLeavesEveryBufferUntouched) {
    auto w = NewWorld();
    for (auto* buf : {w->Rgba512.data(), w->Rgba256.data(), w->Rgba128.data(), w->Rgba64.data(),
                      w->Rgba32.data()})
        buf[0] = 7;
    const auto before512 = w->Rgba512;
    const auto before64 = w->Rgba64;
    BitmapToRgba(*w, SolidBitmap(100, 100, 0xFF0000), 100);
    EXPECT_EQ(w->Rgba512, before512);
    EXPECT_EQ(w->Rgba64, before64);
    for (int32_t n : {256, 128, 32}) EXPECT_EQ(StagingBuffer(*w, n)[0], 7) << n;
    for (int32_t n : {256, 128, 32}) EXPECT_EQ(StagingBuffer(*w, n)[3], 0) << n;
}

MemoryBitmapLoader FourTextures() {
    MemoryBitmapLoader loader;
    loader.files["texturi/texturapole1t64.bmp"] = SolidBitmap(64, 64, 0x00FF00);
    loader.files["texturi/ramka1.bmp"] = SolidBitmap(512, 512, 0xFF0000);
    loader.files["texturi/VODA1.bmp"] = SolidBitmap(64, 64, 0x0000FF);
    loader.files["texturi/plame1t32.bmp"] = SolidBitmap(32, 32, 0xFFFF00);
    return loader;
}

// One upload as the driver sees it.
std::vector<GlOp> UploadOps() {
    return {GlOp::GenTexture, GlOp::BindTexture, GlOp::TexImage2D, GlOp::TexParameteri,
            GlOp::TexParameteri, GlOp::TexEnvMode, GlOp::Enable};
}

TEST(BmpTexture, UploadsTheFourTexturesInOrder) {
    auto w = NewWorld();
    MemoryBitmapLoader loader = FourTextures();
    RecordingGl gl;
    BmpTexture(*w, gl, loader);

    std::vector<GlOp> expected;
    auto append = [&](std::vector<GlOp> ops) { expected.insert(expected.end(), ops.begin(), ops.end()); };
    append(UploadOps());
    append({GlOp::BlendFunc});
    append(UploadOps());
    append(UploadOps());
    append(UploadOps());
    append({GlOp::Disable, GlOp::BlendFunc, GlOp::TexEnvMode});
    std::vector<GlOp> got;
    for (const auto& c : gl.calls) got.push_back(c.op);
    ASSERT_EQ(got, expected) << gl.Dump(0, 60);

    // Names, in generation order, land in their variables and are the ones bound.
    EXPECT_EQ(w->FieldTexture, 1u);
    EXPECT_EQ(w->FrameTexture, 2u);
    EXPECT_EQ(w->WaterTexture, 3u);
    EXPECT_EQ(w->FlameTexture, 4u);
    EXPECT_EQ(gl.calls[1].u[0], 1u);
    EXPECT_EQ(gl.calls[9].u[0], 2u);

    for (size_t i = 0; i < gl.calls.size(); ++i) {
        const GlCall& c = gl.calls[i];
        if (c.op == GlOp::TexParameteri) {
            EXPECT_TRUE(c.u[0] == glv::TextureMagFilter || c.u[0] == glv::TextureMinFilter);
            EXPECT_EQ(c.u[1], glv::Nearest);
        }
        if (c.op == GlOp::TexEnvMode) {
            EXPECT_EQ(c.u[0], glv::Decal);
        }
        if (c.op == GlOp::BlendFunc) {
            EXPECT_EQ(c.u[0], glv::SrcAlpha);
            EXPECT_EQ(c.u[1], glv::OneMinusSrcAlpha);
        }
        if (c.op == GlOp::Enable) {
            EXPECT_EQ(c.u[0], static_cast<uint32_t>(Cap::Texture2D));
        }
        if (c.op == GlOp::Disable) {
            EXPECT_EQ(c.u[0], static_cast<uint32_t>(Cap::Blend));
        }
    }
    // TexParameteri sets the magnification filter, then the minification one.
    EXPECT_EQ(gl.calls[3].u[0], glv::TextureMagFilter);
    EXPECT_EQ(gl.calls[4].u[0], glv::TextureMinFilter);

    // The images: sizes and the alpha of each texture, transposed colour content.
    ASSERT_EQ(gl.images.size(), 4u);
    const int32_t sizes[4] = {64, 512, 64, 32};
    const uint8_t alphas[4] = {200, 200, 45, 200};
    const uint8_t colours[4][3] = {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(gl.images[i].n, sizes[i]);
        ASSERT_EQ(gl.images[i].rgba.size(), static_cast<size_t>(sizes[i] * sizes[i] * 4));
        const size_t last = gl.images[i].rgba.size() - 4;
        for (size_t at : {size_t{0}, last}) {
            EXPECT_EQ(gl.images[i].rgba[at + 0], colours[i][0]) << i;
            EXPECT_EQ(gl.images[i].rgba[at + 1], colours[i][1]) << i;
            EXPECT_EQ(gl.images[i].rgba[at + 2], colours[i][2]) << i;
            EXPECT_EQ(gl.images[i].rgba[at + 3], alphas[i]) << i;
        }
    }
    for (const auto& [path, count] : loader.loads) EXPECT_EQ(count, 1) << path;
}

TEST(BmpTexture, MissingFileNamesItAndLeavesLaterTexturesUncreated) {
    auto w = NewWorld();
    MemoryBitmapLoader loader = FourTextures();
    loader.files.erase("texturi/ramka1.bmp");
    RecordingGl gl;
    try {
        BmpTexture(*w, gl, loader);
        FAIL() << "no error for the missing frame texture";
    } catch (const FileError& e) {
        EXPECT_EQ(e.file(), "texturi/ramka1.bmp");
        EXPECT_NE(std::string(e.what()).find("texturi/ramka1.bmp"), std::string::npos);
    }
    EXPECT_EQ(w->FieldTexture, 1u);
    EXPECT_EQ(w->FrameTexture, 0u);
    EXPECT_EQ(w->WaterTexture, 0u);
    EXPECT_EQ(w->FlameTexture, 0u);
    EXPECT_EQ(gl.Count(GlOp::GenTexture), 1u);
    EXPECT_EQ(gl.Count(GlOp::TexImage2D), 1u);
    EXPECT_EQ(gl.Count(GlOp::BlendFunc), 0u);
    EXPECT_EQ(loader.loads.count("texturi/VODA1.bmp"), 0u);
    EXPECT_EQ(loader.loads.count("texturi/plame1t32.bmp"), 0u);
}

TEST(BmpTexture, SmallTerrainBitmapShowsWhiteInTheFarWaterQuarter) {
    auto w = NewWorld();
    MemoryBitmapLoader loader = FourTextures();
    loader.files["texturi/texturapole1t64.bmp"] = SolidBitmap(32, 32, 0x336699);
    RecordingGl gl;
    BmpTexture(*w, gl, loader);
    const auto& img = gl.images[0].rgba;
    ExpectTexel(Texel(img.data(), 64, 31, 31), 0x33, 0x66, 0x99, 200);  // terrain quarter
    ExpectTexel(Texel(img.data(), 64, 32, 32), 255, 255, 255, 200);     // far-water quarter
    ExpectTexel(Texel(img.data(), 64, 63, 0), 255, 255, 255, 200);
}

}  // namespace
}  // namespace ts
