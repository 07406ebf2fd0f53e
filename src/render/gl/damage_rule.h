#pragma once
// The window's sink: a frame costs what changed in it (damage_rule.cpp has
// the proof). It holds a frame's seam calls until the frame's Flush, compares
// the frame's primitives with the last frame's, and has the batching sink
// draw the frame again only inside the window box of what changed (with the
// scissor test), or not at all when nothing changed: every other pixel keeps
// the last frame's value, which the back buffer still holds after the swap
// on Mesa's software drivers. Whatever can change a pixel without a changed
// primitive draws the whole window.

#include <cstdint>
#include <utility>
#include <vector>

#include "render/gl/batching_gl.h"
#include "render/gl/held_batch.h"
#include "render/gl_sink.h"

namespace ts {

namespace damage {

// One seam call as held until the frame's Flush.
enum class Kind : uint32_t {  // four bytes: an Op has no padding
    Begin, End, Verts, Normal, TexCoord, Color, PointSize, Enable, Disable, BlendFunc, TexEnvMode,
    Fogi, Fogf, Fogfv, Hint, ClearColor, Clear, BindTexture,
    MatrixMode, LoadIdentity, PushMatrix, PopMatrix, Rotatef, Frustum, Viewport,
};
struct Op {
    Kind kind;
    // Verts, End: first vertex, count; Begin: kind, context; Frustum: a
    // its arguments' index.
    uint32_t a = 0, b = 0;
    float f[4] = {};
};

// The state a primitive is drawn in, as far as the frame set it; what the
// frame did not set is the frame's start state, compared as a whole.
struct Context {
    int8_t cap[batching::kCaps];
    uint32_t texture, blend[2], pointSizeBits, texEnv;
    uint32_t epoch;       // calls that change every later pixel (clears, fog, hints) before it
    uint64_t matrix[2];   // digests of the model-view and projection as formed
    int32_t viewport[4];
    bool matrixKnown;     // `clip` follows the driver's matrices (within the error bound)
    double clip[16];      // projection * model-view, column-major, in double
    uint64_t hash;
};
bool SameContext(const Context& a, const Context& b);

// A primitive as the driver draws it: a quad, a triangle, a line, a point,
// or a whole polygon (or block of another kind).
struct Piece {
    uint32_t first, count, context, kind;
    uint64_t key;
};

struct Frame {
    std::vector<Op> ops;
    std::vector<double> doubles;
    std::vector<batching::Vertex> verts;
    std::vector<Piece> pieces;  // made from the blocks when needed
    bool piecesMade = false;
    std::vector<Context> contexts;
    std::vector<Op> globals;  // the calls that change every later pixel, in order
    std::vector<float> start; // the context's state when the frame began
    bool clearedFirst = false;  // a clear of colour and depth before any primitive
    bool materialShows = false;  // a primitive lit without colour material
    void Reset();
};

}  // namespace damage

class DamageGl final : public GlSink {
public:
    struct Stats {
        uint64_t framesSkipped = 0;   // the same calls as the last frame: nothing sent
        uint64_t framesPartial = 0;   // sent with the scissor test in the box of what changed (maybe empty)
        uint64_t framesWhole = 0;     // drawn whole
        uint64_t pixelsDrawn = 0;     // the boxes' (or the window's) pixels
        // Why frames were drawn whole: not plain (no clear of everything
        // first, a texture changed, ...), nothing to compare with (the first
        // frame, an expose, a resize), lit without colour material, another
        // start state or other calls that reach every pixel, a box over half
        // the window.
        uint64_t wholeNotPlain = 0, wholeNoBase = 0, wholeMaterial = 0, wholeOtherStart = 0, wholeLargeBox = 0;
        uint64_t framesRested = 0;  // sent straight on by the policy
    };

    // The program's sink: the batching sink of TS_SINK_RULES (the rule's
    // name there is `damage`) and TS_SINK_POLICY. Where it pays (the
    // program's policy), frames after two in a row drawn whole for what
    // changed go straight on, unrecorded, for 14 frames: a picture that
    // keeps changing (the camera moving, water settling over most of the
    // view) then costs the recording and comparing in two frames of 16. A
    // policy changes no picture.
    DamageGl();
    explicit DamageGl(unsigned rules, BatchingGl::Policy policy = BatchingGl::Policy::kEveryFrame);
    DamageGl(const DamageGl&) = delete;
    DamageGl& operator=(const DamageGl&) = delete;

    BatchingGl& Inner() { return inner_; }
    const Stats& stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }
    // Whether the rule runs in the current context (known once a frame began).
    bool Running() const { return asked_ && driverAllows_; }

    // The size of the drawable in pixels; the next frame is drawn whole.
    void SetWindowSize(int width, int height);
    // The next frame is drawn whole: the window was exposed, the context is
    // new, or something outside the seam changed the context or the buffer.
    void WholeNext() { baseValid_ = false; }

    void Begin(Prim prim) override;
    void End() override;
    void Normal3f(float x, float y, float z) override;
    void TexCoord2f(float s, float t) override;
    void Vertex3f(float x, float y, float z) override;
    void Color3f(float r, float g, float b) override;
    void PointSize(float size) override;
    void Enable(Cap cap) override;
    void Disable(Cap cap) override;
    void BlendFunc(uint32_t src, uint32_t dst) override;
    void TexEnvMode(uint32_t mode) override;
    void Fogi(uint32_t pname, int32_t value) override;
    void Fogf(uint32_t pname, float value) override;
    void Fogfv(uint32_t pname, const float* values) override;
    void Hint(uint32_t target, uint32_t mode) override;
    void ClearColor(float r, float g, float b, float a) override;
    void Clear(uint32_t mask) override;
    uint32_t GenTexture() override;
    void BindTexture(uint32_t name) override;
    void TexParameteri(uint32_t pname, int32_t value) override;
    void TexImage2D(int32_t n, const uint8_t* rgba) override;
    void MatrixMode(ts::MatrixMode mode) override;
    void LoadIdentity() override;
    void PushMatrix() override;
    void PopMatrix() override;
    void Rotatef(float angle, float x, float y, float z) override;
    void Frustum(double left, double right, double bottom, double top, double zNear, double zFar) override;
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Flush() override;
    // The frame before is presented where the batching sink first draws:
    // this sink's own calls before then (its reads, the scissor box) draw
    // nothing.
    void BeforeDrawing(std::function<void()> before) override { inner_.BeforeDrawing(std::move(before)); }

private:
    struct Matrix {
        double m[16];
        uint64_t digest;
        bool known;
    };
    struct Box {
        int x0, y0, x1, y1;  // x0 == x1: empty
        bool Empty() const { return x1 <= x0 || y1 <= y0; }
        void Add(const Box& b);
    };
    enum class Mode { kIdle, kRecording, kDirect };

    bool Recording();  // starts the frame at its first call; false: calls go straight on
    void ReadStart();
    void StateChanged() { contextDirty_ = true; }
    void GoDirect();  // the rest of the frame drawn whole, as it comes
    void Replay(const damage::Frame& f);
    void EndPieces();
    void MakePieces(damage::Frame& f);
    void PushContext();
    Matrix& Current() { return matrix_[matrixMode_]; }
    void Apply(const double r[16], const damage::Op& op, bool known);
    Box Damage();
    bool SameCalls() const;
    Box BoxOf(const damage::Frame& f, const damage::Piece& p) const;
    bool SamePiece(const damage::Frame& a, const damage::Piece& pa, const damage::Frame& b,
                   const damage::Piece& pb) const;
    void BuildTable(const damage::Frame& f, std::vector<uint32_t>& head, std::vector<uint32_t>& next);
    uint32_t Find(const damage::Frame& in, const std::vector<uint32_t>& head, const std::vector<uint32_t>& next,
                  uint32_t from, const damage::Frame& of, const damage::Piece& piece) const;

    BatchingGl inner_;
    bool asked_;
    bool rests_ = false;  // the policy: rest where comparing does not pay
    int restFor_ = 0, wholeInARow_ = 0;
    bool driverKnown_ = false, driverAllows_ = false;
    bool scissorKeeps_ = false;  // llvmpipe: the scissor test changes no fragment it keeps
    float maxViewport_[2] = {16384, 16384};
    bool depthClampExt_ = false, programsExt_ = false;
    int maxDepth_[2] = {32, 2}, startDepth_[2] = {1, 1};
    bool depthClampOn_ = false, plainStart_ = false;
    int width_ = 0, height_ = 0;

    Mode mode_ = Mode::kIdle;
    damage::Frame frames_[2];
    int now_ = 0;             // frames_[now_] is this frame, the other the last one drawn
    bool baseValid_ = false;  // the last frame is what the buffer holds and can be compared with

    // This frame as recorded so far.
    bool inBlock_ = false;
    bool attributeAfterVertex_ = false;  // an attribute set in the block after its last vertex
    uint32_t blockPrim_ = 0, blockStart_ = 0;
    bool contextDirty_ = true;
    damage::Context context_{};
    Matrix matrix_[2]{};
    int matrixMode_ = 0;
    std::vector<Matrix> stack_[2];
    float normal_[3] = {0, 0, 1}, texCoord_[2] = {0, 0}, colour_[3] = {1, 1, 1};
    float lineWidth_ = 1;
    bool clearedSoFar_ = false;
    bool sameVertices_ = false;  // every vertex so far the last frame's at its place

    std::vector<uint32_t> headOld_, nextOld_, headNew_, nextNew_;
    Stats stats_;
};

}  // namespace ts
