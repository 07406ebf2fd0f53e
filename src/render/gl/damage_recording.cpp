// The damage rule's recording (damage_rule.cpp holds the rule, its proof
// and what draws the whole window): each seam call of a frame kept in the
// frame as it comes, the primitives it makes with the state they are drawn
// in, and the matrices worked out in double from the same calls the driver
// sees, so that a primitive's window box can be bounded. A call the
// recording cannot follow sends the rest of the frame straight on, drawn
// whole.
//
// Reads: the seam calls; the matrices and state the frame found (read when
// it began).

#include "render/gl/damage_detail.h"
#include "render/gl/damage_rule.h"

#include <cmath>
#include <cstring>

namespace ts {

using damage::Bits;
using damage::Context;
using damage::Frame;
using damage::Identity;
using damage::Kind;
using damage::Mix;
using damage::MultiplyBy;
using damage::Op;

// ---- Recording ----------------------------------------------------------------

void DamageGl::GoDirect() {
    if (mode_ != Mode::kRecording) return;
    if (inBlock_) EndPieces();
    Replay(frames_[now_]);
    mode_ = Mode::kDirect;
    baseValid_ = false;
    ++stats_.framesWhole;
    ++stats_.wholeNotPlain;
    stats_.pixelsDrawn += static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
}

void DamageGl::PushContext() {
    Frame& f = frames_[now_];
    Context& c = context_;
    c.matrix[0] = matrix_[0].digest;
    c.matrix[1] = matrix_[1].digest;
    c.matrixKnown = matrix_[0].known && matrix_[1].known;
    std::memcpy(c.clip, matrix_[1].m, sizeof c.clip);
    MultiplyBy(c.clip, matrix_[0].m);
    uint64_t h = Mix(c.texture, c.blend[0]);
    for (int i = 0; i < batching::kCaps; ++i) h = Mix(h, static_cast<uint64_t>(c.cap[i] + 2));
    h = Mix(h, c.blend[1]);
    h = Mix(h, c.pointSizeBits);
    h = Mix(h, c.texEnv);
    h = Mix(h, c.epoch);
    h = Mix(h, c.matrix[0]);
    h = Mix(h, c.matrix[1]);
    for (int i = 0; i < 4; ++i) h = Mix(h, static_cast<uint32_t>(c.viewport[i]));
    c.hash = h;
    // Lit without colour material: the material the frame found, which
    // colour material in an earlier frame may have changed, shows.
    const int lighting = batching::CapIndex(Cap::Lighting), tracking = batching::CapIndex(Cap::ColorMaterial);
    if (c.cap[lighting] != 0 && c.cap[tracking] == 0) f.materialShows = true;
    f.contexts.push_back(c);
    contextDirty_ = false;
}

void DamageGl::Begin(Prim prim) {
    if (!Recording()) return inner_.Begin(prim);
    // A primitive before the frame cleared everything: not plain.
    if (!clearedSoFar_ || inBlock_) {
        GoDirect();
        return inner_.Begin(prim);
    }
    Frame& f = frames_[now_];
    if (contextDirty_) PushContext();
    inBlock_ = true;
    attributeAfterVertex_ = false;
    blockPrim_ = static_cast<uint32_t>(prim);
    blockStart_ = static_cast<uint32_t>(f.verts.size());
    f.ops.push_back({Kind::Begin, blockPrim_, static_cast<uint32_t>(f.contexts.size() - 1)});
}

void DamageGl::Vertex3f(float x, float y, float z) {
    if (mode_ != Mode::kRecording) {
        if (!Recording()) return inner_.Vertex3f(x, y, z);
    }
    if (!inBlock_) return;  // the driver ignores it, and so does the batching sink
    Frame& f = frames_[now_];
    const uint32_t at = static_cast<uint32_t>(f.verts.size());
    f.verts.push_back({{x, y, z}, {normal_[0], normal_[1], normal_[2]}, {texCoord_[0], texCoord_[1]},
                       {colour_[0], colour_[1], colour_[2]}});
    attributeAfterVertex_ = false;
    // Compared as it comes, while it is at hand.
    const Frame& last = frames_[1 - now_];
    if (sameVertices_ && (at >= last.verts.size() ||
                          std::memcmp(&f.verts[at], &last.verts[at], sizeof(batching::Vertex)) != 0))
        sameVertices_ = false;
    if (!f.ops.empty() && f.ops.back().kind == Kind::Verts) {
        ++f.ops.back().b;
    } else {
        f.ops.push_back({Kind::Verts, at, 1});
    }
}

void DamageGl::Normal3f(float x, float y, float z) {
    normal_[0] = x, normal_[1] = y, normal_[2] = z;
    if (!Recording()) return inner_.Normal3f(x, y, z);
    if (!inBlock_) frames_[now_].ops.push_back({Kind::Normal, 0, 0, {x, y, z, 0}});
    attributeAfterVertex_ = inBlock_;
}
void DamageGl::TexCoord2f(float s, float t) {
    texCoord_[0] = s, texCoord_[1] = t;
    if (!Recording()) return inner_.TexCoord2f(s, t);
    if (!inBlock_) frames_[now_].ops.push_back({Kind::TexCoord, 0, 0, {s, t, 0, 0}});
    attributeAfterVertex_ = inBlock_;
}
void DamageGl::Color3f(float r, float g, float b) {
    colour_[0] = r, colour_[1] = g, colour_[2] = b;
    if (!Recording()) return inner_.Color3f(r, g, b);
    if (!inBlock_) frames_[now_].ops.push_back({Kind::Color, 0, 0, {r, g, b, 0}});
    attributeAfterVertex_ = inBlock_;
}

// The primitives of the block that ends, as the driver draws them.
void DamageGl::EndPieces() {
    Frame& f = frames_[now_];
    inBlock_ = false;
    f.ops.push_back({Kind::End});
    // Attributes set after the block's last vertex stay current after it;
    // otherwise the current ones are the last vertex's (or those before the
    // block), which the replay has sent.
    if (attributeAfterVertex_) {
        f.ops.push_back({Kind::Normal, 0, 0, {normal_[0], normal_[1], normal_[2], 0}});
        f.ops.push_back({Kind::TexCoord, 0, 0, {texCoord_[0], texCoord_[1], 0, 0}});
        f.ops.push_back({Kind::Color, 0, 0, {colour_[0], colour_[1], colour_[2], 0}});
    }
    // The block's vertices, for its pieces (made only when the frame is
    // compared piece by piece).
    Op& end = f.ops[f.ops.size() - (attributeAfterVertex_ ? 4 : 1)];
    end.a = blockStart_;
    end.b = static_cast<uint32_t>(f.verts.size()) - blockStart_;
    attributeAfterVertex_ = false;
}

// The frame's pieces from its blocks: each Begin holds its kind and context,
// each End its vertices.
void DamageGl::MakePieces(Frame& f) {
    if (f.piecesMade) return;
    f.piecesMade = true;
    uint32_t prim = 0, context = 0;
    for (const Op& op : f.ops) {
        if (op.kind == Kind::Begin) {
            prim = op.a;
            context = op.b;
            continue;
        }
        if (op.kind != Kind::End) continue;
        const uint32_t start = op.a, n = op.b;
        uint32_t group = n;  // a polygon, or a block of a kind drawn whole
        switch (static_cast<Prim>(prim)) {
            case Prim::Quads: group = 4; break;
            case Prim::Triangles: group = 3; break;
            case Prim::Lines: group = 2; break;
            case Prim::Points: group = 1; break;
            default: break;
        }
        if (group == 0) continue;
        const uint64_t base = Mix(f.contexts[context].hash, prim);
        // Incomplete trailing vertices draw nothing.
        for (uint32_t at = start; at + group <= start + n; at += group) {
            const batching::Vertex& v = f.verts[at];
            uint64_t key = Mix(base, group);
            key = Mix(key, (static_cast<uint64_t>(Bits(v.p[0])) << 32) | Bits(v.p[1]));
            key = Mix(key, (static_cast<uint64_t>(Bits(v.p[2])) << 32) | Bits(v.c[0]));
            f.pieces.push_back({at, group, context, prim, key});
        }
    }
}

void DamageGl::End() {
    if (!Recording()) return inner_.End();
    if (!inBlock_) return;
    EndPieces();
}

// State calls: held until the Flush, in order; any of them inside a block
// ends the rule for the frame.
#define TS_DAMAGE_STATE(call, op_expr, update)         \
    do {                                               \
        if (!Recording()) return call;                 \
        if (inBlock_) {                                \
            GoDirect();                                \
            return call;                               \
        }                                              \
        frames_[now_].ops.push_back(op_expr);          \
        update;                                        \
        StateChanged();                                \
    } while (0)

void DamageGl::PointSize(float size) {
    TS_DAMAGE_STATE(inner_.PointSize(size), (Op{Kind::PointSize, 0, 0, {size, 0, 0, 0}}),
                    // The driver refuses a size that is not above zero and keeps its own.
                    (context_.pointSizeBits = size > 0 ? Bits(size) : context_.pointSizeBits));
}

void DamageGl::Enable(Cap cap) {
    const int i = batching::CapIndex(cap);
    if (Recording() && i < 0) GoDirect();  // a cap the seam does not hold (the scissor test, say)
    TS_DAMAGE_STATE(inner_.Enable(cap), (Op{Kind::Enable, static_cast<uint32_t>(cap)}), (context_.cap[i] = 1));
}
void DamageGl::Disable(Cap cap) {
    const int i = batching::CapIndex(cap);
    if (Recording() && i < 0) GoDirect();
    TS_DAMAGE_STATE(inner_.Disable(cap), (Op{Kind::Disable, static_cast<uint32_t>(cap)}), (context_.cap[i] = 0));
}
void DamageGl::BlendFunc(uint32_t src, uint32_t dst) {
    TS_DAMAGE_STATE(inner_.BlendFunc(src, dst), (Op{Kind::BlendFunc, src, dst}),
                    (context_.blend[0] = src, context_.blend[1] = dst));
}
void DamageGl::TexEnvMode(uint32_t mode) {
    TS_DAMAGE_STATE(inner_.TexEnvMode(mode), (Op{Kind::TexEnvMode, mode}), (context_.texEnv = mode));
}
void DamageGl::BindTexture(uint32_t name) {
    TS_DAMAGE_STATE(inner_.BindTexture(name), (Op{Kind::BindTexture, name}), (context_.texture = name));
}

// Calls that change every pixel drawn after them: the same calls in the
// same order, or the whole window.
#define TS_DAMAGE_GLOBAL(call, op_expr) \
    TS_DAMAGE_STATE(call, op_expr, (frames_[now_].globals.push_back(frames_[now_].ops.back()), ++context_.epoch))

void DamageGl::Fogi(uint32_t pname, int32_t value) {
    TS_DAMAGE_GLOBAL(inner_.Fogi(pname, value), (Op{Kind::Fogi, pname, static_cast<uint32_t>(value)}));
}
void DamageGl::Fogf(uint32_t pname, float value) {
    TS_DAMAGE_GLOBAL(inner_.Fogf(pname, value), (Op{Kind::Fogf, pname, 0, {value, 0, 0, 0}}));
}
void DamageGl::Fogfv(uint32_t pname, const float* values) {
    TS_DAMAGE_GLOBAL(inner_.Fogfv(pname, values),
                     (Op{Kind::Fogfv, pname, 0, {values[0], values[1], values[2], values[3]}}));
}
void DamageGl::Hint(uint32_t target, uint32_t mode) {
    TS_DAMAGE_GLOBAL(inner_.Hint(target, mode), (Op{Kind::Hint, target, mode}));
}
void DamageGl::ClearColor(float r, float g, float b, float a) {
    TS_DAMAGE_GLOBAL(inner_.ClearColor(r, g, b, a), (Op{Kind::ClearColor, 0, 0, {r, g, b, a}}));
}
void DamageGl::Clear(uint32_t mask) {
    if (Recording() && !inBlock_ && !clearedSoFar_) {  // no block yet: one would have ended the recording
        const uint32_t both = kColorBufferBit | kDepthBufferBit;
        if ((mask & both) == both && plainStart_) clearedSoFar_ = frames_[now_].clearedFirst = true;
    }
    TS_DAMAGE_GLOBAL(inner_.Clear(mask), (Op{Kind::Clear, mask}));
}

// Textures change what every later primitive of theirs shows: the frame is
// drawn whole, and these go on at once (the image is read now).
uint32_t DamageGl::GenTexture() {
    if (Recording()) GoDirect();
    return inner_.GenTexture();
}
void DamageGl::TexParameteri(uint32_t pname, int32_t value) {
    if (Recording()) GoDirect();
    inner_.TexParameteri(pname, value);
}
void DamageGl::TexImage2D(int32_t n, const uint8_t* rgba) {
    if (Recording()) GoDirect();
    inner_.TexImage2D(n, rgba);
}

// ---- Matrices, as the driver forms them -----------------------------------------

void DamageGl::Apply(const double r[16], const Op& op, bool known) {
    Matrix& m = Current();
    if (r != nullptr) MultiplyBy(m.m, r);
    m.known = m.known && known;
    m.digest = Mix(Mix(Mix(m.digest, static_cast<uint64_t>(op.kind)), (static_cast<uint64_t>(Bits(op.f[0])) << 32) | Bits(op.f[1])),
                   (static_cast<uint64_t>(Bits(op.f[2])) << 32) | Bits(op.f[3]));
}

void DamageGl::MatrixMode(ts::MatrixMode mode) {
    TS_DAMAGE_STATE(inner_.MatrixMode(mode), (Op{Kind::MatrixMode, static_cast<uint32_t>(mode)}), ([&] {
                        if (mode == ts::MatrixMode::ModelView) matrixMode_ = 0;
                        else if (mode == ts::MatrixMode::Projection) matrixMode_ = 1;
                        else GoDirect();
                    }()));
}
void DamageGl::LoadIdentity() {
    TS_DAMAGE_STATE(inner_.LoadIdentity(), (Op{Kind::LoadIdentity}), ([&] {
                        Matrix& m = Current();
                        Identity(m.m);
                        m.known = true;
                        m.digest = Mix(0x13198A2E03707344ull, static_cast<uint64_t>(matrixMode_));
                    }()));
}
void DamageGl::PushMatrix() {
    // A push the driver refuses (a full stack) leaves its stack as it was.
    if (Recording() && !inBlock_ &&
        startDepth_[matrixMode_] + static_cast<int>(stack_[matrixMode_].size()) >= maxDepth_[matrixMode_])
        GoDirect();
    TS_DAMAGE_STATE(inner_.PushMatrix(), (Op{Kind::PushMatrix}), (stack_[matrixMode_].push_back(Current())));
}
void DamageGl::PopMatrix() {
    // Below the frame's start the stack holds what this frame cannot compare.
    if (Recording() && !inBlock_ && stack_[matrixMode_].empty()) GoDirect();
    TS_DAMAGE_STATE(inner_.PopMatrix(), (Op{Kind::PopMatrix}), ([&] {
                        Current() = stack_[matrixMode_].back();
                        stack_[matrixMode_].pop_back();
                    }()));
}
void DamageGl::Rotatef(float angle, float x, float y, float z) {
    TS_DAMAGE_STATE(inner_.Rotatef(angle, x, y, z), (Op{Kind::Rotatef, 0, 0, {angle, x, y, z}}), ([&] {
                        const double len = std::sqrt(double{x} * x + double{y} * y + double{z} * z);
                        // Near a zero axis the driver's own cut-offs decide.
                        const bool known = len > 1e-3 && std::isfinite(len) && std::abs(angle) <= 720;
                        double r[16];
                        Identity(r);
                        if (known) {
                            const double a = double{angle} * M_PI / 180, c = std::cos(a), s = std::sin(a);
                            const double u = x / len, v = y / len, w = z / len;
                            r[0] = u * u * (1 - c) + c, r[4] = u * v * (1 - c) - w * s, r[8] = u * w * (1 - c) + v * s;
                            r[1] = v * u * (1 - c) + w * s, r[5] = v * v * (1 - c) + c, r[9] = v * w * (1 - c) - u * s;
                            r[2] = u * w * (1 - c) - v * s, r[6] = v * w * (1 - c) + u * s, r[10] = w * w * (1 - c) + c;
                        }
                        Apply(r, frames_[now_].ops.back(), known);
                    }()));
}
void DamageGl::Frustum(double l, double r, double b, double t, double n, double f) {
    const uint32_t at = static_cast<uint32_t>(frames_[now_].doubles.size());
    TS_DAMAGE_STATE(inner_.Frustum(l, r, b, t, n, f), (Op{Kind::Frustum, at}), ([&] {
                        std::vector<double>& d = frames_[now_].doubles;
                        d.insert(d.end(), {l, r, b, t, n, f});
                        // The driver refuses these and keeps its matrix.
                        const bool known = n > 0 && f > 0 && l != r && b != t && n != f &&
                                           std::isfinite(l + r + b + t + n + f);
                        double m[16] = {};
                        if (known) {
                            m[0] = 2 * n / (r - l), m[5] = 2 * n / (t - b);
                            m[8] = (r + l) / (r - l), m[9] = (t + b) / (t - b), m[10] = -(f + n) / (f - n), m[11] = -1;
                            m[14] = -2 * f * n / (f - n);
                        }
                        Op key{Kind::Frustum};
                        Matrix& cur = Current();
                        for (const double v : {l, r, b, t, n, f}) cur.digest = Mix(cur.digest, Bits(v));
                        Apply(known ? m : nullptr, key, known);
                    }()));
}
void DamageGl::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    TS_DAMAGE_STATE(inner_.Viewport(x, y, width, height), (Op{Kind::Viewport, 0, 0,
                                                               {static_cast<float>(x), static_cast<float>(y),
                                                                static_cast<float>(width), static_cast<float>(height)}}),
                    ([&] {
                        if (std::abs(x) > 16384 || std::abs(y) > 16384) GoDirect();  // the driver's bounds
                        if (width >= 0 && height >= 0) {
                            context_.viewport[0] = x, context_.viewport[1] = y;
                            context_.viewport[2] = std::min(width, static_cast<int32_t>(maxViewport_[0]));
                            context_.viewport[3] = std::min(height, static_cast<int32_t>(maxViewport_[1]));
                        }
                    }()));
}

#undef TS_DAMAGE_STATE
#undef TS_DAMAGE_GLOBAL


}  // namespace ts
