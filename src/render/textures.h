#pragma once
// Texture loading: the pixel rule that turns a bitmap into an N x N RGBA image
// (transposed: texel X*N + Y is pixel column X, row Y; white outside the bitmap),
// and the four fixed textures of the scene.

#include <cstdint>

#include "render/bitmap.h"
#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

inline constexpr uint8_t kAlphaTerrain = 200;
inline constexpr uint8_t kAlphaFrame = 200;
inline constexpr uint8_t kAlphaWater = 45;
inline constexpr uint8_t kAlphaFlame = 200;
inline constexpr uint8_t kAlphaObject = 250;

// The staging buffer of size n (512, 256, 128, 64 or 32); nullptr for any other n.
uint8_t* StagingBuffer(World& w, int32_t n);

// Fills the staging buffer of size n from `bitmap` by the pixel rule with `alpha`.
// Writes nothing for a size without a buffer.
void ConvertToStaging(World& w, const Bitmap& bitmap, int32_t n, uint8_t alpha);

// The object library's conversion: the pixel rule with alpha 250.
void BitmapToRgba(World& w, const Bitmap& bitmap, int32_t n);

// Loads, converts and uploads the terrain, frame, water and flame textures, in
// that order, into FieldTexture, FrameTexture, WaterTexture and FlameTexture.
// Throws FileError (from the loader) naming the first file that fails.
void BmpTexture(World& w, GlSink& gl, BitmapLoader& loader);

}  // namespace ts
