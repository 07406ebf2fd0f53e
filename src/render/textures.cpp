#include "render/textures.h"

#include <string>

namespace ts {

uint8_t* StagingBuffer(World& w, int32_t n) {
    switch (n) {
        case 512: return w.Rgba512.data();
        case 256: return w.Rgba256.data();
        case 128: return w.Rgba128.data();
        case 64: return w.Rgba64.data();
        case 32: return w.Rgba32.data();
        default: return nullptr;
    }
}

void ConvertToStaging(World& w, const Bitmap& bitmap, int32_t n, uint8_t alpha) {
    uint8_t* out = StagingBuffer(w, n);
    if (out == nullptr) return;
    // Texel X*n + Y is the pixel at column X, row Y: the image is stored
    // transposed, and positions outside the bitmap read as white.
    for (int32_t x = 0; x < n; ++x) {
        for (int32_t y = 0; y < n; ++y) {
            const uint32_t rgb = bitmap.Pixel(x, y);
            uint8_t* texel = out + (static_cast<size_t>(x) * static_cast<size_t>(n) +
                                    static_cast<size_t>(y)) * 4;
            texel[0] = static_cast<uint8_t>((rgb >> 16) & 0xFF);
            texel[1] = static_cast<uint8_t>((rgb >> 8) & 0xFF);
            texel[2] = static_cast<uint8_t>(rgb & 0xFF);
            texel[3] = alpha;
        }
    }
}

void BitmapToRgba(World& w, const Bitmap& bitmap, int32_t n) {
    ConvertToStaging(w, bitmap, n, kAlphaObject);
}

namespace {

// Generates a texture name, binds it and hands the staging buffer of size n to
// the driver with nearest filtering, in decal mode, and enables 2-D texturing.
uint32_t Upload(World& w, GlSink& gl, int32_t n) {
    const uint32_t name = gl.GenTexture();
    gl.BindTexture(name);
    gl.TexImage2D(n, StagingBuffer(w, n));
    gl.TexParameteri(glv::TextureMagFilter, static_cast<int32_t>(glv::Nearest));
    gl.TexParameteri(glv::TextureMinFilter, static_cast<int32_t>(glv::Nearest));
    gl.TexEnvMode(glv::Decal);
    gl.Enable(Cap::Texture2D);
    return name;
}

}  // namespace

void BmpTexture(World& w, GlSink& gl, BitmapLoader& loader) {
    {
        const Bitmap b = loader.Load("texturi/texturapole1t64.bmp");
        ConvertToStaging(w, b, 64, kAlphaTerrain);
        w.FieldTexture = Upload(w, gl, 64);
    }
    {
        const Bitmap b = loader.Load("texturi/ramka1.bmp");
        ConvertToStaging(w, b, 512, kAlphaFrame);
        gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
        w.FrameTexture = Upload(w, gl, 512);
    }
    {
        const Bitmap b = loader.Load("texturi/VODA1.bmp");
        ConvertToStaging(w, b, 64, kAlphaWater);
        w.WaterTexture = Upload(w, gl, 64);
    }
    {
        const Bitmap b = loader.Load("texturi/plame1t32.bmp");
        ConvertToStaging(w, b, 32, kAlphaFlame);
        w.FlameTexture = Upload(w, gl, 32);
    }
    gl.Disable(Cap::Blend);
    gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
    gl.TexEnvMode(glv::Decal);
}

}  // namespace ts
