// The damage rule: a frame draws only what changed since the last frame.
//
// The window's sink holds every seam call of a frame until the frame's
// Flush. Then it compares the frame's primitives, each with the state it is
// drawn in, with those of the last frame drawn, and has the batching sink
// (every other rule included) draw the whole frame again, in its own order,
// with the scissor test on in one window box: the box of every primitive
// that changed, in the last frame and in this one. A frame of the same calls
// as the last one is not sent at all.
//
// Why every pixel is right. Call a frame "plain" when, from the start state
// it finds, it clears colour and depth before its first primitive (with
// every colour and the depth written, the scissor test off); its picture is
// then a function of its calls and its start state alone. On llvmpipe a
// primitive's fragments do not depend on what shares its draw call or on the
// scissor test (the batching sink draws the picture of every primitive in a
// call of its own, and llvmpipe's scissor test only keeps fragments or not),
// so a pixel's value is a function of the clears and of
// the primitives, in order, whose fragments reach it, each with its state.
// Take two plain frames A (the last, drawn) and B (this one) whose start
// states are equal and whose calls that reach every later pixel (clears, the
// clear colour, fog, hints) are the same calls in the same order. Pair their
// primitives in order (a pairing that never crosses): a primitive of A and
// one of B are paired only when they are equal bit for bit (kind, vertices
// with their normals, texture coordinates and colours) and drawn in equal
// state (held caps, texture, blending, point size, texture environment, the
// same matrices formed by the same calls, the same viewport, after the same
// number of the calls that reach every pixel). Every primitive left unpaired
// gets its window box, a bound of every pixel it can reach. For a pixel
// outside every such box the primitives that reach it in A and in B are
// paired, in the same order, in equal state, between the same clears: the
// pixel of B equals the pixel of A, colour and depth. The back buffer still
// holds A after the swap on these drivers (the GUI test of the kept back
// buffer; GLX_EXT_buffer_age is not offered there), so drawing B inside the
// box alone leaves the buffer holding B everywhere. B is sent to the
// batching sink whole even when the box is empty (then with an empty scissor
// box), so that the state it leaves is its own. Only a B whose calls are
// A's, bit for bit, from A's start state is not sent at all: its picture is
// A's, and the state it would leave is the one A left, which B found.
//
// The window box. A primitive's fragments lie in the window hull of its
// clipped vertices; with every vertex in front of the eye (clip w > 0) that
// is within the hull of the vertices' window positions, which are worked
// out here in double from the same matrix calls the driver sees, from the
// matrices the frame found. The driver's float arithmetic differs from that
// by a relative error far under 1e-5 of the terms summed, and the box is
// widened by that bound, one pixel for rounding and snapping, and half the
// point size and line width (wide and smoothed points and lines). A
// primitive with every vertex behind the eye (w < 0 by more than the bound)
// has no fragment and no box; one with vertices on both sides, or one whose
// matrix is not known exactly (a rotation about an axis near zero, a frustum
// the driver refuses), has the whole window as its box.
//
// What draws the whole window: a frame that is not plain or whose start
// state differs from the last one's (read from the context when the frame
// begins: matrices and stack depths, viewport, scissor, the held caps and
// many others, the bound texture and framebuffer, blending, fog, lights,
// depth and colour masks and functions, polygon mode and offset, line
// width, alpha and stencil tests, the current attributes as the sink last
// sent them); a primitive lit without colour material (the material shows,
// which colour material may have changed in an earlier frame and which is
// not read: reading it moves Mesa's taking of current values); different
// calls that reach every pixel; a texture changed or made in the frame; a cap
// the seam does not hold (the scissor test among them) switched; a call
// other than a vertex's inside Begin/End; a matrix popped below the frame's
// start; a new window size, a new context, an expose, or whatever the
// caller announces with WholeNext (a change outside the seam it knows of).
// A box over half the window is drawn as the whole window too, for the
// batching sink's own scissor boxes (the occluded rule's), which it leaves
// out while the scissor test is on.
//
// Runs where GL_RENDERER names llvmpipe or softpipe (the kept back buffer is
// a fact of those drivers, not of OpenGL); elsewhere every call goes straight
// to the batching sink. Frames are drawn in a scissor box on llvmpipe only,
// where the scissor test only keeps fragments or not (the occluded rule's
// boxes rest on that too): on softpipe the same frames drew a few pixels
// otherwise with the scissor test on (the draw module takes another path),
// so there only a frame of the same calls is left out and any other is
// drawn whole. Identity of matrices is that of 64-bit digests of
// the calls that formed them from the same start matrices.
//
// The program's policy (where it pays) sends frames straight on, unrecorded,
// for 14 frames after two in a row drawn whole though there was a frame to
// compare with, and rests the batching sink's occluded rule while a frame is
// drawn in a box of at most a quarter of the window. Neither changes a
// picture: every frame sent whole is the batching sink's own, and leaving a
// rule out draws what it would have left out.
//
// Reads: the seam calls of this and the last frame, the context's state when
// a frame begins, the window size from the caller.

#include "render/gl/damage_rule.h"
#include "render/gl/start_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ts {

using damage::Context;
using damage::Frame;
using damage::Kind;
using damage::Op;
using damage::Piece;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
uint64_t Mix(uint64_t h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
uint64_t Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

void Identity(double m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? 1 : 0;
}
// m = m * r, column-major, as the driver multiplies a matrix call in.
void MultiplyBy(double m[16], const double r[16]) {
    double out[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += m[k * 4 + row] * r[c * 4 + k];
            out[c * 4 + row] = s;
        }
    std::memcpy(m, out, sizeof out);
}

}  // namespace

void damage::Frame::Reset() {
    ops.clear();
    doubles.clear();
    verts.clear();
    pieces.clear();
    piecesMade = false;
    contexts.clear();
    globals.clear();
    start.clear();
    clearedFirst = false;
    materialShows = false;
}

bool damage::SameContext(const Context& a, const Context& b) {
    return a.hash == b.hash && std::memcmp(a.cap, b.cap, sizeof a.cap) == 0 && a.texture == b.texture &&
           a.blend[0] == b.blend[0] && a.blend[1] == b.blend[1] && a.pointSizeBits == b.pointSizeBits &&
           a.texEnv == b.texEnv && a.epoch == b.epoch && a.matrix[0] == b.matrix[0] &&
           a.matrix[1] == b.matrix[1] && std::memcmp(a.viewport, b.viewport, sizeof a.viewport) == 0;
}

void DamageGl::Box::Add(const Box& b) {
    if (b.Empty()) return;
    if (Empty()) {
        *this = b;
        return;
    }
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
}

DamageGl::DamageGl() : inner_(), asked_((inner_.RulesAsked() & BatchingGl::kDamage) != 0) {
    const char* policy = std::getenv("TS_SINK_POLICY");
    rests_ = policy == nullptr || std::strcmp(policy, "every-frame") != 0;
    for (auto& s : stack_) s.reserve(64);
}
DamageGl::DamageGl(unsigned rules, BatchingGl::Policy policy)
    : inner_(rules, policy), asked_((rules & BatchingGl::kDamage) != 0),
      rests_(policy == BatchingGl::Policy::kWhereItPays) {
    for (auto& s : stack_) s.reserve(64);
}

void DamageGl::SetWindowSize(int width, int height) {
    width_ = width;
    height_ = height;
    baseValid_ = false;
}

// ---- The frame's start --------------------------------------------------------

// At a frame's first call: whether the rule runs here, and if so the state
// the frame finds (nothing of the frame has reached the context yet).
bool DamageGl::Recording() {
    if (mode_ == Mode::kRecording) return true;
    if (mode_ == Mode::kDirect) return false;
    if (!driverKnown_ && asked_) {
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (renderer != nullptr) {
            driverKnown_ = true;
            scissorKeeps_ = std::strstr(renderer, "llvmpipe") != nullptr;
            driverAllows_ = scissorKeeps_ || std::strstr(renderer, "softpipe") != nullptr;
            const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
            // The state read below needs OpenGL 3.0 (framebuffer bindings).
            if (version == nullptr || std::atoi(version) < 3) driverAllows_ = false;
            const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            depthClampExt_ = ext != nullptr && std::strstr(ext, "GL_ARB_depth_clamp") != nullptr;
            programsExt_ = ext != nullptr && std::strstr(ext, "GL_ARB_vertex_program") != nullptr &&
                           std::strstr(ext, "GL_ARB_fragment_program") != nullptr;
            GLint dims[2] = {0, 0};
            glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
            glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth_[0]);
            glGetIntegerv(GL_MAX_PROJECTION_STACK_DEPTH, &maxDepth_[1]);
            maxViewport_[0] = static_cast<float>(dims[0]);
            maxViewport_[1] = static_cast<float>(dims[1]);
        }
    }
    if (!Running() || width_ <= 0 || height_ <= 0 || restFor_ > 0) {
        if (restFor_ > 0) {
            --restFor_;
            ++stats_.framesRested;
        }
        mode_ = Mode::kDirect;
        baseValid_ = false;
        return false;
    }
    mode_ = Mode::kRecording;
    Frame& f = frames_[now_];
    f.Reset();
    ReadStart();
    inBlock_ = false;
    contextDirty_ = true;
    clearedSoFar_ = false;
    sameVertices_ = true;
    return true;
}

// The start state: everything of the context that a frame's pixels depend
// on and the seam does not set afresh in every frame, as numbers.
void DamageGl::ReadStart() {
    std::vector<float>& s = frames_[now_].start;
    s.push_back(static_cast<float>(width_));
    s.push_back(static_cast<float>(height_));
    depthClampOn_ = damage::ReadStartState(s, depthClampExt_, programsExt_);
    // Neither the material nor the context's current attributes are read:
    // reading them makes Mesa take pending current values at another time
    // than the frame's own calls would, which was seen to change the
    // frame's lit pixels. The current attributes are the sink's own (below);
    // the material matters only to what is lit without colour material,
    // which draws the frame whole (PushContext).
    s.insert(s.end(), normal_, normal_ + 3);
    s.insert(s.end(), texCoord_, texCoord_ + 2);
    s.insert(s.end(), colour_, colour_ + 3);

    // Whether a clear of colour and depth reaches every pixel, and the
    // frame's pixels depend on nothing else the buffer held.
    {
        GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE}, depth = GL_FALSE;
        glGetBooleanv(GL_COLOR_WRITEMASK, mask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
        plainStart_ = mask[0] && mask[1] && mask[2] && mask[3] && depth && !glIsEnabled(GL_SCISSOR_TEST) &&
                      !glIsEnabled(GL_STENCIL_TEST);
    }
    // The recording starts from that state.
    for (int i = 0; i < batching::kCaps; ++i)
        context_.cap[i] = glIsEnabled(static_cast<GLenum>(damage::kHeldCaps[i])) ? 1 : 0;
    GLint v = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
    context_.texture = static_cast<uint32_t>(v);
    glGetIntegerv(GL_BLEND_SRC_RGB, &v);
    context_.blend[0] = static_cast<uint32_t>(v);
    glGetIntegerv(GL_BLEND_DST_RGB, &v);
    context_.blend[1] = static_cast<uint32_t>(v);
    GLfloat size = 1;
    glGetFloatv(GL_POINT_SIZE, &size);
    context_.pointSizeBits = Bits(size);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth_);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
    context_.texEnv = static_cast<uint32_t>(v);
    context_.epoch = 0;
    glGetIntegerv(GL_VIEWPORT, context_.viewport);
    glGetIntegerv(GL_MATRIX_MODE, &v);
    matrixMode_ = v == GL_PROJECTION ? 1 : 0;
    for (int k = 0; k < 2; ++k) {
        GLfloat m[16];
        glGetFloatv(k == 0 ? GL_MODELVIEW_MATRIX : GL_PROJECTION_MATRIX, m);
        uint64_t d = 0x243F6A8885A308D3ull + static_cast<uint64_t>(k);
        for (int i = 0; i < 16; ++i) {
            matrix_[k].m[i] = m[i];
            d = Mix(d, Bits(m[i]));
        }
        matrix_[k].digest = d;
        matrix_[k].known = true;
        stack_[k].clear();
        glGetIntegerv(k == 0 ? GL_MODELVIEW_STACK_DEPTH : GL_PROJECTION_STACK_DEPTH, &startDepth_[k]);
    }
}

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
        startDepth_[matrixMode_] + static_cast<GLint>(stack_[matrixMode_].size()) >= maxDepth_[matrixMode_])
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

// ---- Replay ---------------------------------------------------------------------

// Sends the recorded calls to the batching sink as they came (each run of
// vertices with their attributes at once).
void DamageGl::Replay(const Frame& f) {
    for (const Op& op : f.ops) {
        switch (op.kind) {
            case Kind::Begin: inner_.Begin(static_cast<Prim>(op.a)); break;
            case Kind::End: inner_.End(); break;
            case Kind::Verts: inner_.AddVertices(&f.verts[op.a], op.b); break;
            case Kind::Normal: inner_.Normal3f(op.f[0], op.f[1], op.f[2]); break;
            case Kind::TexCoord: inner_.TexCoord2f(op.f[0], op.f[1]); break;
            case Kind::Color: inner_.Color3f(op.f[0], op.f[1], op.f[2]); break;
            case Kind::PointSize: inner_.PointSize(op.f[0]); break;
            case Kind::Enable: inner_.Enable(static_cast<Cap>(op.a)); break;
            case Kind::Disable: inner_.Disable(static_cast<Cap>(op.a)); break;
            case Kind::BlendFunc: inner_.BlendFunc(op.a, op.b); break;
            case Kind::TexEnvMode: inner_.TexEnvMode(op.a); break;
            case Kind::Fogi: inner_.Fogi(op.a, static_cast<int32_t>(op.b)); break;
            case Kind::Fogf: inner_.Fogf(op.a, op.f[0]); break;
            case Kind::Fogfv: inner_.Fogfv(op.a, op.f); break;
            case Kind::Hint: inner_.Hint(op.a, op.b); break;
            case Kind::ClearColor: inner_.ClearColor(op.f[0], op.f[1], op.f[2], op.f[3]); break;
            case Kind::Clear: inner_.Clear(op.a); break;
            case Kind::BindTexture: inner_.BindTexture(op.a); break;
            case Kind::MatrixMode: inner_.MatrixMode(static_cast<ts::MatrixMode>(op.a)); break;
            case Kind::LoadIdentity: inner_.LoadIdentity(); break;
            case Kind::PushMatrix: inner_.PushMatrix(); break;
            case Kind::PopMatrix: inner_.PopMatrix(); break;
            case Kind::Rotatef: inner_.Rotatef(op.f[0], op.f[1], op.f[2], op.f[3]); break;
            case Kind::Frustum: {
                const double* d = &f.doubles[op.a];
                inner_.Frustum(d[0], d[1], d[2], d[3], d[4], d[5]);
                break;
            }
            case Kind::Viewport:
                inner_.Viewport(static_cast<int32_t>(op.f[0]), static_cast<int32_t>(op.f[1]),
                                static_cast<int32_t>(op.f[2]), static_cast<int32_t>(op.f[3]));
                break;
        }
    }
}

// ---- What changed ---------------------------------------------------------------

bool DamageGl::SamePiece(const Frame& a, const Piece& pa, const Frame& b, const Piece& pb) const {
    return pa.key == pb.key && pa.count == pb.count && pa.kind == pb.kind &&
           damage::SameContext(a.contexts[pa.context], b.contexts[pb.context]) &&
           std::memcmp(&a.verts[pa.first], &b.verts[pb.first], sizeof(batching::Vertex) * pa.count) == 0;
}

// A table of the frame's pieces by key; each chain in the pieces' order.
void DamageGl::BuildTable(const Frame& f, std::vector<uint32_t>& head, std::vector<uint32_t>& next) {
    size_t size = 1024;
    while (size < 2 * f.pieces.size()) size *= 2;
    head.assign(size, kNone);
    next.resize(f.pieces.size());
    for (size_t i = f.pieces.size(); i-- > 0;) {
        const size_t slot = f.pieces[i].key & (size - 1);
        next[i] = head[slot];
        head[slot] = static_cast<uint32_t>(i);
    }
}

// The first piece of `in`, at `from` or later, equal to `piece` of `of`.
uint32_t DamageGl::Find(const Frame& in, const std::vector<uint32_t>& head, const std::vector<uint32_t>& next,
                        uint32_t from, const Frame& of, const Piece& piece) const {
    int steps = 0;
    for (uint32_t i = head[piece.key & (head.size() - 1)]; i != kNone && steps < 64; i = next[i], ++steps) {
        if (i < from) continue;
        if (SamePiece(in, in.pieces[i], of, piece)) return i;
    }
    return kNone;
}

DamageGl::Box DamageGl::BoxOf(const Frame& f, const Piece& p) const {
    const Box whole{0, 0, width_, height_};
    const Context& c = f.contexts[p.context];
    if (!c.matrixKnown) return whole;
    float size = 0;
    std::memcpy(&size, &c.pointSizeBits, 4);
    if (!(size >= 0 && size < 1e4f)) size = 1e4f;
    const double widen = 1 + std::max<double>(size, lineWidth_) / 2 + 1;
    const double* m = c.clip;
    // Every entry of the driver's matrix within 1e-5 of the largest one.
    double scale = 0;
    for (int k = 0; k < 16; ++k) scale = std::max(scale, std::abs(m[k]));
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    int behind = 0;
    for (uint32_t i = p.first; i < p.first + p.count; ++i) {
        const float* v = f.verts[i].p;
        double clip[4], bound[4];
        const double size3 = 1 + std::abs(double{v[0]}) + std::abs(double{v[1]}) + std::abs(double{v[2]});
        for (int r = 0; r < 4; ++r) {
            clip[r] = m[12 + r] + m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
            bound[r] = std::abs(m[12 + r]) + std::abs(m[r] * v[0]) + std::abs(m[4 + r] * v[1]) +
                       std::abs(m[8 + r] * v[2]) + scale * size3;
        }
        const double err = 1e-5;
        const double w = clip[3], ew = err * bound[3];
        if (w < -ew) {
            ++behind;
            continue;
        }
        if (!(w > ew)) return whole;  // at the eye's plane, or not a number
        // The window position and its error: the relative error of each
        // term and of w carried through the division.
        const double hw = c.viewport[2] / 2.0, hh = c.viewport[3] / 2.0;
        const double nx = clip[0] / w, ny = clip[1] / w;
        const double ex = (err * bound[0] + std::abs(nx) * ew) / (w - ew) * hw;
        const double ey = (err * bound[1] + std::abs(ny) * ew) / (w - ew) * hh;
        const double wx = c.viewport[0] + (nx + 1) * hw, wy = c.viewport[1] + (ny + 1) * hh;
        if (!std::isfinite(wx + wy + ex + ey)) return whole;
        x0 = std::min(x0, wx - ex), x1 = std::max(x1, wx + ex);
        y0 = std::min(y0, wy - ey), y1 = std::max(y1, wy + ey);
    }
    // Wholly behind the eye: clipped away (with depth clamping the draw
    // module's clipping differs; then the whole window).
    if (behind == static_cast<int>(p.count)) return depthClampOn_ ? whole : Box{0, 0, 0, 0};
    if (behind > 0) return whole;  // crosses the eye's plane
    Box b;
    b.x0 = static_cast<int>(std::max<double>(0, std::floor(std::max(-1e9, x0 - widen))));
    b.y0 = static_cast<int>(std::max<double>(0, std::floor(std::max(-1e9, y0 - widen))));
    b.x1 = static_cast<int>(std::min<double>(width_, std::ceil(std::min(1e9, x1 + widen))));
    b.y1 = static_cast<int>(std::min<double>(height_, std::ceil(std::min(1e9, y1 + widen))));
    return b;
}

// Whether this frame's calls are the last frame's, bit for bit (a still
// picture).
bool DamageGl::SameCalls() const {
    const Frame& a = frames_[1 - now_];
    const Frame& b = frames_[now_];
    static_assert(sizeof(Op) == 28 && sizeof(batching::Vertex) == 44, "compared as bytes");
    // The vertices were compared as they came (sameVertices_).
    return sameVertices_ && a.ops.size() == b.ops.size() && a.verts.size() == b.verts.size() &&
           a.doubles == b.doubles && std::memcmp(a.ops.data(), b.ops.data(), a.ops.size() * sizeof(Op)) == 0;
}

// The box of every piece left unpaired in the last frame and in this one.
DamageGl::Box DamageGl::Damage() {
    MakePieces(frames_[1 - now_]);
    MakePieces(frames_[now_]);
    const Frame& a = frames_[1 - now_];
    const Frame& b = frames_[now_];
    Box box{0, 0, 0, 0};
    const Box whole{0, 0, width_, height_};
    // Over half the window is drawn whole: no need to look further.
    const auto full = [&] {
        return !box.Empty() && 2 * static_cast<int64_t>(box.x1 - box.x0) * (box.y1 - box.y0) >
                                   static_cast<int64_t>(width_) * height_;
    };
    bool tables = false;
    const uint32_t na = static_cast<uint32_t>(a.pieces.size()), nb = static_cast<uint32_t>(b.pieces.size());
    uint32_t i = 0, j = 0;
    while (i < na && j < nb) {
        if (SamePiece(a, a.pieces[i], b, b.pieces[j])) {
            ++i, ++j;
            continue;
        }
        if (!tables) {
            BuildTable(a, headOld_, nextOld_);
            BuildTable(b, headNew_, nextNew_);
            tables = true;
        }
        const uint32_t p = Find(a, headOld_, nextOld_, i, b, b.pieces[j]);  // b[j] again in a, later
        const uint32_t q = Find(b, headNew_, nextNew_, j, a, a.pieces[i]);  // a[i] again in b, later
        if (p != kNone && (q == kNone || p - i <= q - j)) {
            for (; i < p; ++i) box.Add(BoxOf(a, a.pieces[i]));  // gone from this frame
        } else if (q != kNone) {
            for (; j < q; ++j) box.Add(BoxOf(b, b.pieces[j]));  // new in this frame
        } else {
            box.Add(BoxOf(a, a.pieces[i++]));
            box.Add(BoxOf(b, b.pieces[j++]));
        }
        if (full()) return whole;
    }
    for (; i < na && !full(); ++i) box.Add(BoxOf(a, a.pieces[i]));
    for (; j < nb && !full(); ++j) box.Add(BoxOf(b, b.pieces[j]));
    return box;
}

// ---- The frame's end ------------------------------------------------------------

void DamageGl::Flush() {
    if (mode_ != Mode::kRecording) {
        // Straight through (the rule is off, or the frame went whole), or
        // a flush with nothing since the last.
        mode_ = Mode::kIdle;
        return inner_.Flush();
    }
    mode_ = Mode::kIdle;
    if (inBlock_) EndPieces();
    Frame& f = frames_[now_];
    const Frame& last = frames_[1 - now_];
    bool compare = f.clearedFirst && baseValid_ && last.clearedFirst && !f.materialShows && f.start == last.start;
    if (compare && f.globals.size() == last.globals.size()) {
        for (size_t k = 0; k < f.globals.size() && compare; ++k) {
            const Op& x = f.globals[k];
            const Op& y = last.globals[k];
            compare = x.kind == y.kind && x.a == y.a && x.b == y.b && std::memcmp(x.f, y.f, sizeof x.f) == 0;
        }
    } else {
        compare = false;
    }
    Box box{0, 0, width_, height_};
    // The same calls from the same start: the buffer holds the picture and
    // the calls would leave the state they found. Nothing is sent.
    const bool same = compare && SameCalls();
    if (compare && !same) box = Damage();
    if (!f.clearedFirst) {
        ++stats_.wholeNotPlain;
    } else if (!baseValid_ || !last.clearedFirst) {
        ++stats_.wholeNoBase;
    } else if (f.materialShows) {
        ++stats_.wholeMaterial;
    } else if (!compare) {
        ++stats_.wholeOtherStart;
    }
    const uint64_t area = box.Empty() ? 0 : static_cast<uint64_t>(box.x1 - box.x0) * static_cast<uint64_t>(box.y1 - box.y0);
    const uint64_t window = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
    // Otherwise the frame is sent: the state it leaves is its own, even where
    // what changed draws no pixel (then in an empty box).
    const bool partial = compare && !same && scissorKeeps_ && 2 * area <= window;
    const bool hadBase = baseValid_;
    baseValid_ = false;  // until this frame is drawn
    if (same) {
        ++stats_.framesSkipped;
    } else {
        GLint scissorWas[4] = {};
        if (partial) {
            glGetIntegerv(GL_SCISSOR_BOX, scissorWas);
            glEnable(GL_SCISSOR_TEST);
            if (area == 0) box = Box{0, 0, 0, 0};
            glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
        }
        // In a box of at most a quarter of the window the occluded rule
        // costs the painting thread and its helper more than it can save.
        inner_.RestOccluded(partial && 4 * area <= window);
        try {
            Replay(f);
            inner_.Flush();
        } catch (...) {
            inner_.RestOccluded(false);
            if (partial) {
                glDisable(GL_SCISSOR_TEST);
                glScissor(scissorWas[0], scissorWas[1], scissorWas[2], scissorWas[3]);
            }
            throw;
        }
        inner_.RestOccluded(false);
        if (partial) {
            glDisable(GL_SCISSOR_TEST);
            glScissor(scissorWas[0], scissorWas[1], scissorWas[2], scissorWas[3]);
            ++stats_.framesPartial;
            stats_.pixelsDrawn += area;
        } else {
            ++stats_.framesWhole;
            stats_.wholeLargeBox += compare ? 1 : 0;
            stats_.pixelsDrawn += window;
        }
    }
    // The policy: two frames in a row drawn whole though there was a frame
    // to compare with, and the next 14 go straight on.
    const bool wasted = !same && !partial && hadBase;
    wholeInARow_ = wasted ? wholeInARow_ + 1 : 0;
    if (rests_ && wholeInARow_ >= 2) {
        restFor_ = 14;
        wholeInARow_ = 0;
    }
    // A plain frame drawn is what the next one is compared with.
    if (f.clearedFirst) {
        baseValid_ = true;
        now_ = 1 - now_;
    }
}

}  // namespace ts
