#pragma once
// Worlds and bitmaps for the paint benchmarks (and the GUI comparison of the
// GL sinks): the start view, and a field populated with objects, flames and
// meshes in front of the start camera. Standard library and GlSink only.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "render/bitmap.h"
#include "render/gl_sink.h"
#include "render/flame.h"
#include "render/textures.h"
#include "world/world.h"

namespace ts::scenes {

// Serves a patterned bitmap for every path: 512 x 512 for the frame texture,
// 32 x 32 for the flame, 64 x 64 for anything else. The pattern depends on the
// path, so every texture looks different and a transposition would show.
class PatternLoader final : public BitmapLoader {
public:
    Bitmap Load(const std::string& path) override {
        const int32_t n = path.find("ramka") != std::string::npos   ? 512
                          : path.find("plame") != std::string::npos ? 32
                                                                    : 64;
        uint32_t seed = 2166136261u;
        for (char c : path) seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
        Bitmap b;
        b.Width = n;
        b.Height = n;
        b.Rgb.resize(static_cast<size_t>(n) * static_cast<size_t>(n));
        for (int32_t y = 0; y < n; ++y) {
            for (int32_t x = 0; x < n; ++x) {
                const uint32_t r = static_cast<uint32_t>(x * 255 / n) ^ (seed & 0x3F);
                const uint32_t g = static_cast<uint32_t>(y * 255 / n) ^ ((seed >> 8) & 0x3F);
                const uint32_t bl = (((x / 4) + (y / 4)) % 2 == 0 ? 200u : 40u) ^ ((seed >> 16) & 0x3F);
                b.Rgb[static_cast<size_t>(y * n + x)] = ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (bl & 0xFF);
            }
        }
        return b;
    }
};

// The world as the first paint finds it after start-up (textures are named by
// the caller's BmpTexture).
inline std::unique_ptr<World> StartView() {
    auto w = std::make_unique<World>();
    ApplyCreateStartValues(*w);
    ApplyOneTimeStartValues(*w);
    raschetanimaciiplameni(*w);
    return w;
}

// Rolling hills and a pond, so that quads are not flat and water shows.
inline void Hills(World& w) {
    for (int x = 0; x <= 200; ++x)
        for (int z = 0; z <= 200; ++z)
            w.HeightMap[x][z] = static_cast<int32_t>(
                std::lround(12 * std::sin(x * 0.21) * std::cos(z * 0.17) + 4 * std::sin(x * 0.05 + z * 0.08)));
    for (int x = 24; x <= 36; ++x)
        for (int z = 14; z <= 24; ++z) w.WaterDepth[x][z] = 50;
}

// Object textures 1..4 (64 x 64), uploaded like the object library does.
inline void UploadObjectTextures(World& w, GlSink& gl, BitmapLoader& loader) {
    for (int32_t t = 1; t <= 4; ++t) {
        BitmapToRgba(w, loader.Load("obj/tex" + std::to_string(t) + ".bmp"), 64);
        const uint32_t id = gl.GenTexture();
        gl.BindTexture(id);
        gl.TexImage2D(64, StagingBuffer(w, 64));
        gl.TexParameteri(glv::TextureMagFilter, static_cast<int32_t>(glv::Nearest));
        gl.TexParameteri(glv::TextureMinFilter, static_cast<int32_t>(glv::Nearest));
        w.TextureCache[static_cast<size_t>(t)].Id = id;
    }
}

// Entries 2..9: a box of `polygons` quads (walls, roof, closing polygon).
inline void FillObjectTable(World& w, int polygons = 6) {
    for (int32_t entry = 2; entry <= 9; ++entry) {
        TRObjectst& e = w.ObjectTable[static_cast<size_t>(entry)];
        if (e.Head != nullptr) continue;
        for (int p = 0; p < polygons; ++p) {
            PolygonRecord& r = w.PolygonPool.emplace_back();
            r.Texture = 1 + (entry + p) % 4;
            const Extended a = p * 1.5707963L, b = a + 1.5707963L;
            const Extended s = 0.4L;
            // A vertical wall from corner a to corner b of a square of half-width s.
            r.X[0] = s * std::cos(a); r.Z[0] = s * std::sin(a); r.Y[0] = 0;
            r.X[1] = s * std::cos(b); r.Z[1] = s * std::sin(b); r.Y[1] = 0;
            r.X[2] = r.X[1]; r.Z[2] = r.Z[1]; r.Y[2] = 1.2L + 0.1L * entry;
            r.X[3] = r.X[0]; r.Z[3] = r.Z[0]; r.Y[3] = r.Y[2];
            if (e.Head == nullptr) e.Head = &r; else e.Tail->Next = &r;
            e.Tail = &r;
        }
    }
}

// A torus of rings x sides quads as triangles, about 1.5 units across.
inline void FillMesh(World& w, int rings = 16, int sides = 10) {
    int32_t v = 0;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const Extended u = 6.283185307L * i / rings, t = 6.283185307L * j / sides;
            w.MeshVertices[static_cast<size_t>(v++)] = {(1 + 0.4L * std::cos(t)) * std::cos(u),
                                                        0.4L * std::sin(t),
                                                        (1 + 0.4L * std::cos(t)) * std::sin(u)};
        }
    w.MeshVertexCount = v;
    int32_t n = 0;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const int32_t a = i * sides + j, b = ((i + 1) % rings) * sides + j;
            const int32_t c = ((i + 1) % rings) * sides + (j + 1) % sides, d = i * sides + (j + 1) % sides;
            w.MeshTriangles[static_cast<size_t>(n++)] = {a, b, c};
            w.MeshTriangles[static_cast<size_t>(n++)] = {a, c, d};
        }
    w.MeshTriangleCount = n;
}

// The selection frame grown to 150 cells and 50 tenths of water poured on
// every node under it, as the frame keys and the pour key leave the world.
inline void FloodedFrame(World& w) {
    w.FrameSize = 150;
    for (int32_t i = 0; i <= w.FrameSize; ++i)
        for (int32_t j = 0; j <= w.FrameSize; ++j) w.WaterDepth[w.FrameX + i][w.FrameZ + j] += 50;
}

// 200 object cells, 20 flame cells and 20 mesh cells (which draw their
// entries' polygons too) in front of the start camera, which looks along -z
// from cell (30, 30): the far rows first, each as wide as the view allows.
inline void PopulateInView(World& w) {
    FillObjectTable(w);
    FillMesh(w);
    constexpr int32_t kKinds[] = {3, 4, 6, 7, 8, 9};
    int placed = 0;
    for (int z = 1; z <= 25 && placed < 240; ++z) {
        const int hw = static_cast<int>(0.45 * (30 - z)) - 1;
        for (int x = 30 - hw; x <= 30 + hw && placed < 240; ++x, ++placed) {
            const int32_t kind = placed < 20 ? 5 : placed < 40 ? 2 : kKinds[placed % 6];
            w.CellObject[x][z] = kind;
        }
    }
}

}  // namespace ts::scenes
