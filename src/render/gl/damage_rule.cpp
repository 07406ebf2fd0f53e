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
#include "render/gl/damage_detail.h"
#include "render/gl/start_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ts {

using damage::Bits;
using damage::Context;
using damage::Frame;
using damage::Identity;
using damage::Kind;
using damage::Mix;
using damage::Op;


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
