#pragma once
// Random call streams through the GL seam, made from a seed: frames of
// geometry of every primitive kind (ground of shared-corner quads with copies
// and repeats of them, horizontal tiles over it as the selection frame draws
// them, boxes and polygons in front, loose triangles, points and lines) under
// random views (viewports, changed within a frame too; frusta off-centre and
// mirrored; rotations pushed and popped) and random state (culling, blending,
// depth, texturing, lighting, fog, smoothing, point sizes). Before a frame the
// stream may also set, straight on the context, what the seam cannot: the
// culled faces, the front face, the depth function and depth writes, a
// scissor box, the line width, the polygon mode, the depth range, a depth
// offset and the alpha test.
//
// A stream is a list of calls, so that one stream can be replayed into
// several sinks and printed. The generator is fully specified (its own
// random numbers), so a seed names the same stream everywhere.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "render/gl_sink.h"

namespace ts::seam {

class Rng {
public:
    // Neighbouring seeds start far apart in the sequence.
    explicit Rng(uint64_t seed) : s_(seed) { s_ = Next() ^ 0x5DEECE66Dull; }
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int In(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Chance(int percent) { return In(0, 99) < percent; }
    double Real(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
    }
    float F(double lo, double hi) { return static_cast<float>(Real(lo, hi)); }
    template <class T, size_t N>
    const T& Pick(const T (&values)[N]) { return values[static_cast<size_t>(In(0, static_cast<int>(N) - 1))]; }

private:
    uint64_t s_;
};

enum class Op : uint8_t {
    Begin, End, Normal, TexCoord, Vertex, Color, PointSize,
    Enable, Disable, BlendFunc, TexEnvMode, Fogi, Fogf, Fogfv, Hint, ClearColor, Clear,
    BindTexture, TexParameteri, TexImage2D,
    MatrixMode, LoadIdentity, PushMatrix, PopMatrix, Rotatef, Frustum, Viewport,
    Flush,
    // Straight on the context, between frames: what the seam cannot set.
    CullFaceMode, FrontFace, DepthFunc, DepthMask,
    Scissor,       // a[0..3]: the box; u[0]: the test on
    LineWidth,     // a[0]
    PolygonMode,   // u[0]: GL_FILL, GL_LINE or GL_POINT
    DepthRange,    // a[0], a[1]
    PolygonOffset, // a[0], a[1]: factor, units; u[0]: on for filled polygons
    AlphaTest,     // u[0]: on; u[1]: the function; a[0]: the reference
};

struct Call {
    Op op;
    uint32_t u[2] = {0, 0};
    double a[6] = {0, 0, 0, 0, 0, 0};
};

// Texture images a stream may upload: image k is kImageSizes[k] square.
inline constexpr int kImageSizes[] = {8, 16, 4};
// The texture names the harness creates before every stream, with images.
inline constexpr int kTextures = 3;

struct Stream {
    std::vector<Call> calls;
    int frames = 0;
};

// Makes the stream of `seed` for a window of width x height pixels; the
// harness gives it texture names 1..kTextures (bound to `textures`).
class Maker {
public:
    Maker(uint64_t seed, int width, int height, const uint32_t* textures)
        : rng_(seed), width_(width), height_(height), textures_(textures) {}

    Stream Make() {
        const int frames = rng_.In(1, 3);
        for (int f = 0; f < frames; ++f) Frame(f == 0);
        s_.frames = frames;
        return std::move(s_);
    }

private:
    struct P {
        float x, y, z;
    };

    void Add(Op op, double a0 = 0, double a1 = 0, double a2 = 0, double a3 = 0, double a4 = 0, double a5 = 0) {
        Call c{op};
        c.a[0] = a0, c.a[1] = a1, c.a[2] = a2, c.a[3] = a3, c.a[4] = a4, c.a[5] = a5;
        s_.calls.push_back(c);
    }
    void AddU(Op op, uint32_t u0, uint32_t u1 = 0) {
        Call c{op};
        c.u[0] = u0, c.u[1] = u1;
        s_.calls.push_back(c);
    }

    void Frame(bool first) {
        // The context as the frame finds it.
        if (rng_.Chance(first ? 25 : 15))
            AddU(Op::CullFaceMode, rng_.Pick({GL_BACK, GL_BACK, GL_FRONT, GL_FRONT_AND_BACK}));
        if (rng_.Chance(first ? 25 : 15)) AddU(Op::FrontFace, rng_.Pick({GL_CCW, GL_CW}));
        // Half the frames draw as the program does, opaque over the depth
        // test, where the rules that leave primitives out may work.
        opaque_ = rng_.Chance(50);
        if (rng_.Chance(opaque_ ? 2 : 10))
            AddU(Op::DepthFunc, rng_.Pick({GL_LESS, GL_LEQUAL, GL_ALWAYS, GL_GREATER}));
        if (rng_.Chance(opaque_ ? 2 : 8)) AddU(Op::DepthMask, rng_.Chance(50) ? 0 : 1);
        if (rng_.Chance(6)) {
            Call c{Op::Scissor};
            c.u[0] = rng_.Chance(80) ? 1 : 0;
            c.a[0] = rng_.In(-20, width_ / 2), c.a[1] = rng_.In(-20, height_ / 2);
            c.a[2] = rng_.In(1, width_), c.a[3] = rng_.In(1, height_);
            s_.calls.push_back(c);
        }
        if (rng_.Chance(8)) Add(Op::LineWidth, rng_.Pick({1.0, 2.0, 4.5}));
        if (rng_.Chance(opaque_ ? 2 : 4)) AddU(Op::PolygonMode, rng_.Pick({GL_FILL, GL_LINE, GL_POINT}));
        if (rng_.Chance(opaque_ ? 2 : 4)) Add(Op::DepthRange, rng_.Pick({0.0, 0.2}), rng_.Pick({1.0, 0.7}));
        if (rng_.Chance(opaque_ ? 2 : 4)) {
            Call c{Op::PolygonOffset};
            c.u[0] = rng_.Chance(70) ? 1 : 0;
            c.a[0] = rng_.Real(-2, 2), c.a[1] = rng_.Pick({-4.0, 1.0, 8.0});
            s_.calls.push_back(c);
        }
        if (rng_.Chance(opaque_ ? 2 : 4)) {
            Call c{Op::AlphaTest};
            c.u[0] = rng_.Chance(70) ? 1 : 0;
            c.u[1] = rng_.Pick({GL_GREATER, GL_LESS, GL_ALWAYS});
            c.a[0] = rng_.Pick({0.0, 0.5, 0.99});
            s_.calls.push_back(c);
        }
        if (opaque_) {
            AddU(Op::Enable, static_cast<uint32_t>(Cap::DepthTest));
            AddU(Op::BlendFunc, glv::SrcAlpha, glv::OneMinusSrcAlpha);
            AddU(Op::TexEnvMode, glv::Decal);
        }

        if (rng_.Chance(30)) Add(Op::ClearColor, rng_.Real(0, 1), rng_.Real(0, 1), rng_.Real(0, 1), 1);
        if (first || rng_.Chance(70))
            AddU(Op::Clear, rng_.Chance(85) ? kColorBufferBit | kDepthBufferBit
                                            : rng_.Pick({kDepthBufferBit, kColorBufferBit}));
        Projection();
        ModelView();
        if (first || rng_.Chance(50)) WholeViewport();
        State(first ? 12 : 4);

        const int pieces = rng_.In(3, 14);
        depth_[0] = depth_[1] = 0;
        mode_ = 1;
        for (int k = 0; k < pieces; ++k) Piece();
        // The selection frame's tiles come last, as the scene draws them.
        if (rng_.Chance(opaque_ ? 80 : 40)) Tiles();
        while (depth_[1] > 0) Pop(1);
        while (depth_[0] > 0) Pop(0);
        AddU(Op::Flush, 0);
    }

    void Projection() {
        AddU(Op::MatrixMode, static_cast<uint32_t>(MatrixMode::Projection));
        AddU(Op::LoadIdentity, 0);
        Frustum();
    }
    void Frustum() {
        const double n = rng_.Chance(70) ? rng_.Pick({0.1, 0.5, 1.0}) : rng_.Real(0.05, 2);
        const double f = rng_.Chance(50) ? 1000 : n * rng_.Real(5, 5000);
        double hw = n * rng_.Real(0.2, 1.5), hh = hw * rng_.Real(0.5, 1.2);
        double cx = rng_.Chance(60) ? 0 : rng_.Real(-1, 1) * hw, cy = rng_.Chance(60) ? 0 : rng_.Real(-1, 1) * hh;
        double l = cx - hw, r = cx + hw, b = cy - hh, t = cy + hh;
        if (rng_.Chance(20)) std::swap(l, r);  // mirrored left to right
        if (rng_.Chance(12)) std::swap(b, t);  // upside down
        Add(Op::Frustum, l, r, b, t, n, f);
        near_ = n;
    }
    void ModelView() {
        AddU(Op::MatrixMode, static_cast<uint32_t>(MatrixMode::ModelView));
        mode_ = 1;
        AddU(Op::LoadIdentity, 0);
        // Pitch and roll, as the keys leave them, and at times any rotation.
        if (rng_.Chance(70)) Add(Op::Rotatef, rng_.Real(-10, 45), 1, 0, 0);
        if (rng_.Chance(30)) Add(Op::Rotatef, rng_.Real(-60, 60), 0, 0, 1);
        if (rng_.Chance(50)) Add(Op::Rotatef, rng_.Real(-40, 40), 0, 1, 0);
        if (rng_.Chance(10)) Rotate();
    }
    void Rotate() {
        Add(Op::Rotatef, rng_.Real(-180, 180), rng_.Real(-1, 1), rng_.Real(-1, 1), rng_.Real(-1, 1) + 0.01);
    }
    void WholeViewport() { Add(Op::Viewport, 0, 0, width_, height_); }
    void SomeViewport() {
        switch (rng_.In(0, 4)) {
            case 0: WholeViewport(); break;
            case 1: Add(Op::Viewport, width_ / 2, 0, width_ / 2, height_); break;  // the right half
            case 2: Add(Op::Viewport, 0, height_ / 3, width_, height_ / 2); break;
            case 3:  // reaching past the window's sides
                Add(Op::Viewport, rng_.In(-width_ / 2, width_ / 2), rng_.In(-height_ / 2, height_ / 2),
                    rng_.In(width_ / 2, 2 * width_), rng_.In(height_ / 2, 2 * height_));
                break;
            default:
                Add(Op::Viewport, rng_.In(0, width_ - 8), rng_.In(0, height_ - 8), rng_.In(8, width_),
                    rng_.In(8, height_));
        }
    }

    // A random piece of state, `n` times.
    void State(int n) {
        static constexpr Cap kCaps[] = {Cap::CullFace, Cap::CullFace, Cap::DepthTest, Cap::DepthTest, Cap::Blend,
                                        Cap::Texture2D, Cap::Texture2D, Cap::Lighting, Cap::Light0,
                                        Cap::ColorMaterial, Cap::Fog, Cap::PointSmooth, Cap::LineSmooth,
                                        Cap::PolygonSmooth};
        for (int k = 0; k < n; ++k) {
            const int kind = rng_.In(0, 9);
            if (opaque_ && (kind == 3 || kind == 4)) continue;
            switch (kind) {
                case 0: case 1: case 2: {
                    const Cap cap = rng_.Pick(kCaps);
                    if (opaque_ && (cap == Cap::DepthTest || cap == Cap::PointSmooth || cap == Cap::LineSmooth)) {
                        AddU(Op::Enable, static_cast<uint32_t>(cap));
                        break;
                    }
                    // Depth test mostly on, as the program draws.
                    const bool on = cap == Cap::DepthTest ? rng_.Chance(85) : rng_.Chance(55);
                    AddU(on ? Op::Enable : Op::Disable, static_cast<uint32_t>(cap));
                    break;
                }
                case 3:
                    if (rng_.Chance(75))
                        AddU(Op::BlendFunc, glv::SrcAlpha, glv::OneMinusSrcAlpha);
                    else
                        AddU(Op::BlendFunc, rng_.Pick({GL_ONE, GL_SRC_ALPHA, GL_ZERO}),
                             rng_.Pick({GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO}));
                    break;
                case 4: AddU(Op::TexEnvMode, rng_.Chance(70) ? glv::Decal : rng_.Pick({GL_MODULATE, GL_REPLACE})); break;
                case 5: AddU(Op::BindTexture, rng_.Chance(85) ? textures_[rng_.In(0, kTextures - 1)] : 0); break;
                case 6: Add(Op::PointSize, rng_.Pick({1.0, 3.0, 3.0, 7.5})); break;
                case 7:
                    switch (rng_.In(0, 3)) {
                        case 0: AddU(Op::Fogi, glv::FogMode, glv::Exp); break;
                        case 1: Add(Op::Fogf, rng_.Real(0.001, 0.2)); break;
                        case 2: Add(Op::Fogfv, rng_.Real(0, 1), rng_.Real(0, 1), rng_.Real(0, 1), 1); break;
                        default: AddU(Op::Hint, glv::FogHint, rng_.Pick({glv::DontCare, uint32_t{GL_NICEST}, uint32_t{GL_FASTEST}}));
                    }
                    break;
                case 8:
                    if (rng_.Chance(20)) {
                        AddU(Op::TexImage2D, static_cast<uint32_t>(rng_.In(0, 2)));
                    } else {
                        AddU(Op::TexParameteri, rng_.Pick({glv::TextureMinFilter, glv::TextureMagFilter}),
                             rng_.Chance(70) ? glv::Nearest : GL_LINEAR);
                    }
                    break;
                default:
                    if (rng_.Chance(50)) Add(Op::ClearColor, rng_.Real(0, 1), rng_.Real(0, 1), rng_.Real(0, 1), 1);
                    else State(1);
            }
        }
    }

    void Push(int mode) {
        if (mode_ != mode) AddU(Op::MatrixMode, mode == 0 ? static_cast<uint32_t>(MatrixMode::Projection)
                                                         : static_cast<uint32_t>(MatrixMode::ModelView));
        mode_ = mode;
        AddU(Op::PushMatrix, 0);
        ++depth_[mode];
    }
    void Pop(int mode) {
        if (mode_ != mode) AddU(Op::MatrixMode, mode == 0 ? static_cast<uint32_t>(MatrixMode::Projection)
                                                         : static_cast<uint32_t>(MatrixMode::ModelView));
        mode_ = mode;
        AddU(Op::PopMatrix, 0);
        --depth_[mode];
    }
    void ToModelView() {
        if (mode_ != 1) AddU(Op::MatrixMode, static_cast<uint32_t>(MatrixMode::ModelView));
        mode_ = 1;
    }

    void Piece() {
        const int k = rng_.In(0, 99);
        if (k < 22) Ground();
        else if (k < 30) RepeatGround();
        else if (k < 40) Box();
        else if (k < 48) Polygon();
        else if (k < 58) Triangles();
        else if (k < 64) opaque_ ? Tiles() : PointsOrLines();
        else if (k < 66) Odd();
        else if (k < 76) State(rng_.In(1, 3));
        else if (k < 84) {  // a rotation of its own, then at times back
            if (depth_[1] < 6 && rng_.Chance(70)) Push(1);
            ToModelView();
            if (rng_.Chance(70)) Add(Op::Rotatef, rng_.Real(-30, 30), 0, 1, 0); else Rotate();
            if (depth_[1] > 0 && rng_.Chance(30)) Pop(1);
        } else if (k < 87) {  // the projection changed within the frame
            if (depth_[0] < 1 && rng_.Chance(60)) Push(0);
            if (mode_ != 0) AddU(Op::MatrixMode, static_cast<uint32_t>(MatrixMode::Projection));
            mode_ = 0;
            AddU(Op::LoadIdentity, 0);
            Frustum();
            if (depth_[0] > 0 && rng_.Chance(40)) Pop(0);
        } else if (k < 94) {
            SomeViewport();
        } else if (k < 96) {
            AddU(Op::Clear, rng_.Chance(50) ? kDepthBufferBit : kColorBufferBit | kDepthBufferBit);
        } else {
            if (depth_[1] > 0) Pop(1); else if (depth_[0] > 0) Pop(0); else Ground();
        }
    }

    // Per-vertex values: at times every vertex its own, at times none.
    void Attributes(bool lit) {
        if (lit || rng_.Chance(30)) {
            const double a = rng_.Real(-1, 1), b = rng_.Real(-1, 1), c = rng_.Real(0.2, 1);
            const double n = std::sqrt(a * a + b * b + c * c);
            Add(Op::Normal, a / n, c / n, b / n);
        }
        if (rng_.Chance(60)) Add(Op::TexCoord, rng_.Real(-0.5, 1.5), rng_.Real(-0.5, 1.5));
        if (rng_.Chance(60)) Add(Op::Color, rng_.Real(0, 1), rng_.Real(0, 1), rng_.Real(0, 1));
    }
    void V(const P& p) { Add(Op::Vertex, p.x, p.y, p.z); }
    void Corner(const P& p) {
        Attributes(false);
        V(p);
    }

    // Ground: a grid of quads whose corners are shared bit for bit, below
    // the eye, reaching behind it at times; its water at times in the same
    // block, right after each quad on the same corners.
    void Ground() {
        const int nx = rng_.In(1, 16), nz = rng_.In(1, 16);
        const float cell = rng_.Chance(60) ? rng_.Pick({0.5f, 1.0f, 2.0f}) : rng_.F(0.1, 3);
        const float x0 = rng_.Chance(50) ? -static_cast<float>(nx) * cell / 2 : rng_.F(-30, 10);
        const float z0 = rng_.Chance(40) ? -static_cast<float>(nz) * cell : rng_.F(-60, 2);
        const float y = -rng_.F(0.3, 8);
        const int relief = rng_.In(0, 3);  // flat, steps, waves, spikes
        std::vector<float> h(static_cast<size_t>((nx + 1) * (nz + 1)), y);
        for (int i = 0; i <= nx; ++i)
            for (int j = 0; j <= nz; ++j) {
                float& v = h[static_cast<size_t>(i * (nz + 1) + j)];
                if (relief == 1) v = y + 0.25f * static_cast<float>((i / 3 + j / 2) % 3);
                if (relief == 2) v = y + 0.4f * static_cast<float>(std::sin(i * 0.7) * std::cos(j * 0.5));
                if (relief == 3 && rng_.Chance(10)) v = y + rng_.F(-2, 2);
            }
        const auto at = [&](int i, int j) {
            return P{x0 + static_cast<float>(i) * cell, h[static_cast<size_t>(i * (nz + 1) + j)],
                     z0 + static_cast<float>(j) * cell};
        };
        const bool water = rng_.Chance(35), blockPerRow = rng_.Chance(40);
        const bool up = rng_.Chance(85);
        ground_.clear();
        AddU(Op::Begin, static_cast<uint32_t>(Prim::Quads));
        for (int i = 0; i < nx; ++i) {
            if (blockPerRow && i > 0) {
                AddU(Op::End, 0);
                AddU(Op::Begin, static_cast<uint32_t>(Prim::Quads));
            }
            for (int j = 0; j < nz; ++j) {
                P q[4] = {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)};  // counter-clockwise from above
                if (!up) std::swap(q[1], q[3]);
                for (const P& p : q) Corner(p);
                for (const P& p : q) ground_.push_back(p);
                if (water && rng_.Chance(70)) {
                    Add(Op::Color, rng_.Real(0, 0.3), rng_.Real(0.2, 0.5), rng_.Real(0.5, 1));
                    for (const P& p : q) {
                        if (rng_.Chance(50)) Add(Op::TexCoord, rng_.Real(0, 1), rng_.Real(0, 1));
                        V(p);
                    }
                }
            }
        }
        AddU(Op::End, 0);
    }

    // The last ground's quads again, on the same corners, in other state:
    // the near water over dry ground.
    void RepeatGround() {
        if (ground_.empty()) return Ground();
        if (rng_.Chance(50)) AddU(Op::BindTexture, textures_[rng_.In(0, kTextures - 1)]);
        if (rng_.Chance(30)) AddU(rng_.Chance(50) ? Op::Enable : Op::Disable, static_cast<uint32_t>(Cap::CullFace));
        AddU(Op::Begin, static_cast<uint32_t>(Prim::Quads));
        for (size_t q = 0; q + 4 <= ground_.size(); q += 4) {
            if (rng_.Chance(20)) continue;
            const bool lifted = rng_.Chance(10);  // water above the ground here
            for (size_t k = 0; k < 4; ++k) {
                P p = ground_[q + k];
                if (lifted) p.y += 0.25f;
                Corner(p);
            }
        }
        AddU(Op::End, 0);
    }

    // The selection frame: horizontal axis-aligned tiles drawn as polygons,
    // sharing corners, over the last ground (or anywhere below the eye).
    void Tiles() {
        const int nx = rng_.In(1, 12), nz = rng_.In(1, 12);
        const float cell = rng_.Chance(60) ? rng_.Pick({0.5f, 1.0f, 2.0f}) : rng_.F(0.2, 3);
        const float x0 = rng_.Chance(50) ? -static_cast<float>(nx) * cell / 2 : rng_.F(-20, 10);
        const float z0 = rng_.Chance(50) ? -static_cast<float>(nz) * cell : rng_.F(-40, 2);
        float y = -rng_.F(0.05, 6);
        if (!ground_.empty() && rng_.Chance(60)) y = ground_[0].y + rng_.Pick({0.05f, 0.2f, 1.0f});
        const bool up = rng_.Chance(80);
        if (rng_.Chance(50)) AddU(rng_.Chance(70) ? Op::Enable : Op::Disable, static_cast<uint32_t>(Cap::CullFace));
        if (rng_.Chance(40)) AddU(Op::Disable, static_cast<uint32_t>(Cap::Texture2D));
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < nz; ++j) {
                if (rng_.Chance(5)) continue;  // a hole
                const float xa = x0 + static_cast<float>(i) * cell, xb = x0 + static_cast<float>(i + 1) * cell;
                const float za = z0 + static_cast<float>(j) * cell, zb = z0 + static_cast<float>(j + 1) * cell;
                P q[4] = {{xa, y, za}, {xa, y, zb}, {xb, y, zb}, {xb, y, za}};
                if (!up) std::swap(q[1], q[3]);
                AddU(Op::Begin, static_cast<uint32_t>(Prim::Polygon));
                if (rng_.Chance(70)) Add(Op::Color, 0.2 + 0.1 * ((i + j) % 3), 0.8, 0.2);
                for (const P& p : q) V(p);
                AddU(Op::End, 0);
            }
    }

    // A box of quads (an object's walls) in front of the eye.
    void Box() {
        const P c{rng_.F(-6, 6), rng_.F(-3, 2), rng_.F(-30, -0.5)};
        const float sx = rng_.F(0.1, 3), sy = rng_.F(0.1, 3), sz = rng_.F(0.1, 3);
        const auto corner = [&](int b) {
            return P{c.x + ((b & 1) ? sx : -sx), c.y + ((b & 2) ? sy : -sy), c.z + ((b & 4) ? sz : -sz)};
        };
        static constexpr int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        const bool polygons = rng_.Chance(40);
        if (!polygons) AddU(Op::Begin, static_cast<uint32_t>(Prim::Quads));
        for (const auto& face : kFaces) {
            if (rng_.Chance(15)) continue;
            if (polygons) AddU(Op::Begin, static_cast<uint32_t>(Prim::Polygon));
            for (int b : face) Corner(corner(b));
            if (polygons) AddU(Op::End, 0);
        }
        if (!polygons) AddU(Op::End, 0);
    }

    // A convex flat polygon of 3..9 corners, in any plane.
    void Polygon() {
        const int n = rng_.In(3, 9);
        const P c{rng_.F(-8, 8), rng_.F(-4, 4), rng_.F(-40, 1)};
        const float r = rng_.F(0.2, 5);
        // Two axes of the plane.
        const double ax = rng_.Real(-1, 1), ay = rng_.Real(-1, 1), az = rng_.Real(-1, 1);
        const double bx = rng_.Real(-1, 1), by = rng_.Real(-1, 1), bz = rng_.Real(-1, 1);
        const double turn = rng_.Chance(50) ? 1 : -1;
        AddU(Op::Begin, static_cast<uint32_t>(Prim::Polygon));
        for (int k = 0; k < n; ++k) {
            const double t = turn * 2 * M_PI * k / n;
            const double u = std::cos(t) * r, v = std::sin(t) * r;
            Corner(P{static_cast<float>(c.x + u * ax + v * bx), static_cast<float>(c.y + u * ay + v * by),
                     static_cast<float>(c.z + u * az + v * bz)});
        }
        AddU(Op::End, 0);
    }

    P Anywhere() {
        // Mostly in front of the eye; at times by it or behind it.
        const double z = rng_.Chance(85) ? -rng_.Real(near_ * 0.5, 60) : rng_.Real(-1, 5);
        const double s = std::max(1.0, -z);
        return P{static_cast<float>(rng_.Real(-1, 1) * s), static_cast<float>(rng_.Real(-0.8, 0.8) * s),
                 static_cast<float>(z)};
    }

    void Triangles() {
        const int n = rng_.In(1, 30);
        const bool small = rng_.Chance(50);
        AddU(Op::Begin, static_cast<uint32_t>(Prim::Triangles));
        for (int k = 0; k < n; ++k) {
            const P a = Anywhere();
            for (int v = 0; v < 3; ++v) {
                P p = a;
                if (v > 0) {
                    const float d = small ? 0.3f : 8.0f;
                    p = P{a.x + rng_.F(-d, d), a.y + rng_.F(-d, d), a.z + rng_.F(-d, d)};
                }
                Corner(p);
            }
        }
        AddU(Op::End, 0);
    }

    void PointsOrLines() {
        const bool points = rng_.Chance(50);
        const int n = rng_.In(1, 20) * (points ? 1 : 2);
        AddU(Op::Begin, static_cast<uint32_t>(points ? Prim::Points : Prim::Lines));
        for (int k = 0; k < n; ++k) Corner(Anywhere());
        AddU(Op::End, 0);
    }

    // Blocks the driver draws in part or not at all: a quad of three
    // corners, a triangle short of a vertex, an empty block, a polygon of
    // two corners, a degenerate quad.
    void Odd() {
        switch (rng_.In(0, 4)) {
            case 0: {
                AddU(Op::Begin, static_cast<uint32_t>(Prim::Quads));
                for (int k = 0; k < 7; ++k) Corner(Anywhere());
                AddU(Op::End, 0);
                break;
            }
            case 1: {
                AddU(Op::Begin, static_cast<uint32_t>(Prim::Triangles));
                for (int k = 0; k < 5; ++k) Corner(Anywhere());
                AddU(Op::End, 0);
                break;
            }
            case 2:
                AddU(Op::Begin, static_cast<uint32_t>(rng_.Pick({Prim::Points, Prim::Quads, Prim::Polygon})));
                AddU(Op::End, 0);
                break;
            case 3: {
                AddU(Op::Begin, static_cast<uint32_t>(Prim::Polygon));
                Corner(Anywhere());
                Corner(Anywhere());
                AddU(Op::End, 0);
                break;
            }
            default: {
                const P a = Anywhere(), b = Anywhere();
                AddU(Op::Begin, static_cast<uint32_t>(Prim::Quads));
                for (const P& p : {a, b, b, a}) Corner(p);
                AddU(Op::End, 0);
            }
        }
    }

    Rng rng_;
    int width_, height_;
    const uint32_t* textures_;
    Stream s_;
    std::vector<P> ground_;  // the last ground's quads, four corners each
    int depth_[2] = {0, 0};  // pushes on the projection and model-view stacks
    int mode_ = 1;           // 0: projection, 1: model-view
    double near_ = 1;
    bool opaque_ = false;  // this frame keeps every fragment opaque over the depth test
};

// Whether a call sets the context straight, outside the seam.
inline bool OnTheContext(const Call& c) { return c.op >= Op::CullFaceMode; }

// The stream without the calls made outside the seam.
inline Stream SeamOnly(Stream s) {
    s.calls.erase(std::remove_if(s.calls.begin(), s.calls.end(), OnTheContext), s.calls.end());
    return s;
}

inline float Fl(double v) { return static_cast<float>(v); }

// Sends the stream's calls to `sink`; `images[k]` is image k's pixels (RGBA,
// kImageSizes[k] square). After each Flush, calls `frameDone(frame)`.
template <class FrameDone>
void Replay(const Stream& s, GlSink& sink, const std::vector<std::vector<uint8_t>>& images, FrameDone&& frameDone) {
    int frame = 0;
    for (const Call& c : s.calls) {
        const double* a = c.a;
        switch (c.op) {
            case Op::Begin: sink.Begin(static_cast<Prim>(c.u[0])); break;
            case Op::End: sink.End(); break;
            case Op::Normal: sink.Normal3f(Fl(a[0]), Fl(a[1]), Fl(a[2])); break;
            case Op::TexCoord: sink.TexCoord2f(Fl(a[0]), Fl(a[1])); break;
            case Op::Vertex: sink.Vertex3f(Fl(a[0]), Fl(a[1]), Fl(a[2])); break;
            case Op::Color: sink.Color3f(Fl(a[0]), Fl(a[1]), Fl(a[2])); break;
            case Op::PointSize: sink.PointSize(Fl(a[0])); break;
            case Op::Enable: sink.Enable(static_cast<Cap>(c.u[0])); break;
            case Op::Disable: sink.Disable(static_cast<Cap>(c.u[0])); break;
            case Op::BlendFunc: sink.BlendFunc(c.u[0], c.u[1]); break;
            case Op::TexEnvMode: sink.TexEnvMode(c.u[0]); break;
            case Op::Fogi: sink.Fogi(c.u[0], static_cast<int32_t>(c.u[1])); break;
            case Op::Fogf: sink.Fogf(glv::FogDensity, Fl(a[0])); break;
            case Op::Fogfv: {
                const float v[4] = {Fl(a[0]), Fl(a[1]), Fl(a[2]), Fl(a[3])};
                sink.Fogfv(glv::FogColor, v);
                break;
            }
            case Op::Hint: sink.Hint(c.u[0], c.u[1]); break;
            case Op::ClearColor: sink.ClearColor(Fl(a[0]), Fl(a[1]), Fl(a[2]), Fl(a[3])); break;
            case Op::Clear: sink.Clear(c.u[0]); break;
            case Op::BindTexture: sink.BindTexture(c.u[0]); break;
            case Op::TexParameteri: sink.TexParameteri(c.u[0], static_cast<int32_t>(c.u[1])); break;
            case Op::TexImage2D: sink.TexImage2D(kImageSizes[c.u[0]], images[c.u[0]].data()); break;
            case Op::MatrixMode: sink.MatrixMode(static_cast<MatrixMode>(c.u[0])); break;
            case Op::LoadIdentity: sink.LoadIdentity(); break;
            case Op::PushMatrix: sink.PushMatrix(); break;
            case Op::PopMatrix: sink.PopMatrix(); break;
            case Op::Rotatef: sink.Rotatef(Fl(a[0]), Fl(a[1]), Fl(a[2]), Fl(a[3])); break;
            case Op::Frustum: sink.Frustum(a[0], a[1], a[2], a[3], a[4], a[5]); break;
            case Op::Viewport:
                sink.Viewport(static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]), static_cast<int32_t>(a[2]),
                              static_cast<int32_t>(a[3]));
                break;
            case Op::Flush:
                sink.Flush();
                frameDone(frame++);
                break;
            case Op::CullFaceMode: glCullFace(c.u[0]); break;
            case Op::FrontFace: glFrontFace(c.u[0]); break;
            case Op::DepthFunc: glDepthFunc(c.u[0]); break;
            case Op::DepthMask: glDepthMask(c.u[0] != 0 ? GL_TRUE : GL_FALSE); break;
            case Op::Scissor:
                glScissor(static_cast<GLint>(a[0]), static_cast<GLint>(a[1]), static_cast<GLsizei>(a[2]),
                          static_cast<GLsizei>(a[3]));
                if (c.u[0] != 0) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
                break;
            case Op::LineWidth: glLineWidth(Fl(a[0])); break;
            case Op::PolygonMode: glPolygonMode(GL_FRONT_AND_BACK, c.u[0]); break;
            case Op::DepthRange: glDepthRange(a[0], a[1]); break;
            case Op::PolygonOffset:
                glPolygonOffset(Fl(a[0]), Fl(a[1]));
                if (c.u[0] != 0) glEnable(GL_POLYGON_OFFSET_FILL); else glDisable(GL_POLYGON_OFFSET_FILL);
                break;
            case Op::AlphaTest:
                glAlphaFunc(c.u[1], Fl(a[0]));
                if (c.u[0] != 0) glEnable(GL_ALPHA_TEST); else glDisable(GL_ALPHA_TEST);
                break;
        }
    }
}

// The stream as C++ calls on a sink `gl` (and on the context, for what the
// seam cannot set), one a line: what a fault's replay looks at.
inline std::string Print(const Stream& s) {
    static const char* const kNames[] = {
        "Begin", "End", "Normal3f", "TexCoord2f", "Vertex3f", "Color3f", "PointSize",
        "Enable", "Disable", "BlendFunc", "TexEnvMode", "Fogi", "Fogf", "Fogfv", "Hint", "ClearColor", "Clear",
        "BindTexture", "TexParameteri", "TexImage2D",
        "MatrixMode", "LoadIdentity", "PushMatrix", "PopMatrix", "Rotatef", "Frustum", "Viewport",
        "Flush", "glCullFace", "glFrontFace", "glDepthFunc", "glDepthMask",
        "glScissor+test", "glLineWidth", "glPolygonMode", "glDepthRange", "glPolygonOffset+fill",
        "glAlphaFunc+test"};
    static constexpr int kArgs[] = {0, 0, 3, 2, 3, 3, 1, 0, 0, 0, 0, 0, 1, 4, 0, 4, 0,
                                    0, 0, 0, 0, 0, 0, 0, 4, 6, 4, 0, 0, 0, 0, 0,
                                    4, 1, 0, 2, 2, 1};
    static constexpr int kUnsigned[] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 2, 1, 2, 0, 0, 2, 0, 1,
                                        1, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                                        1, 0, 1, 0, 1, 2};
    static_assert(std::size(kNames) == static_cast<size_t>(Op::AlphaTest) + 1);
    static_assert(std::size(kArgs) == std::size(kNames) && std::size(kUnsigned) == std::size(kNames));
    std::string out;
    char buf[64];
    for (const Call& c : s.calls) {
        const int op = static_cast<int>(c.op);
        out += kNames[op];
        out += '(';
        for (int k = 0; k < kUnsigned[op]; ++k) {
            std::snprintf(buf, sizeof buf, "%s0x%x", k > 0 ? ", " : "", c.u[k]);
            out += buf;
        }
        for (int k = 0; k < kArgs[op]; ++k) {
            std::snprintf(buf, sizeof buf, "%s%.17g", k > 0 || kUnsigned[op] > 0 ? ", " : "", c.a[k]);
            out += buf;
        }
        out += ")\n";
    }
    return out;
}

}  // namespace ts::seam
