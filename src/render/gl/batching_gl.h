#pragma once
// A GlSink that sends the same frame as DirectGl in far fewer driver calls.
//
// Vertices of GL_QUADS, GL_TRIANGLES, GL_POLYGON, GL_POINTS and GL_LINES blocks
// are gathered, with the normal, texture coordinate and colour current at each
// vertex, into one interleaved client vertex array (OpenGL 1.1) and drawn with
// glDrawElements when the drawing state changes, when a block of another kind
// arrives, before any call that is not a vertex call, and at Flush().
//
// What it changes, and why the picture stays the same:
// - Quads and polygons are sent as the triangles the driver cuts them into: a
//   quad as (0, 1, 3), (1, 2, 3), a polygon as a fan around its first vertex,
//   in the driver's vertex order. So blocks of all three kinds share draw
//   calls.
// - Enable, Disable, BindTexture and PointSize are held back until geometry
//   needs them, and calls that leave the state as it is are dropped: a
//   Disable(CullFace) ... Enable(CullFace) pair around a cell that draws
//   nothing costs no draw call.
// - A quad or triangle whose corners all lie outside one plane of the view
//   volume cannot produce a fragment and is left out (with a small margin, so
//   rounding never drops a primitive that touches the view). Points and lines
//   are always sent: a wide point outside the volume may still cover pixels.
// - In every drawing state the first primitive of each kind left out as it
//   arrives (outside the view, a hidden copy, a repeated quad) is drawn all
//   the same: it draws nothing, but Mesa's drivers remember what they drew,
//   and later frames differed without it (see SyncForState).
// - A quad or triangle whose corners are, bit for bit and in the same order,
//   those of the quad or triangle right before it in the same block is left
//   out while the depth test rejects equal depths (see "Hidden copies" in
//   repeated_quads.cpp for the proof). The scene sends every far-water quad in
//   the block of its cell's terrain quad, and on dry ground they coincide.
//   So is a quad with the corners of an earlier quad of the held batch that
//   was drawn with the depth test ("Repeated quads"): the near-water surface
//   over dry ground, drawn after the terrain.
// - Triangles under the selection frame's tiles, and triangles behind nearer
//   opaque polygons of the frame, are left out where every pixel they could
//   cover provably shows something strictly nearer (covered_rule.cpp,
//   occluded_rule.cpp). The sink holds the draw calls until the geometry
//   between two calls that change the view is known. A triangle only partly
//   hidden so is drawn with the scissor test in a box around the tiles where
//   it may show, when that leaves out enough to pay for its own draw call.
// - Incomplete trailing vertices of a block (a quad with three corners) are
//   dropped, as the driver drops them.
//
// "The same picture" is the picture of every primitive drawn on its own. On
// llvmpipe a primitive's pixels may depend on what shares its driver draw
// call; the sink groups primitives into draw calls only in ways that cannot
// change them ("Clip classes" in clip_classes.cpp), so leaving primitives out
// moves no pixel of the others. tests/render/qt/same_picture_test.cpp holds
// the sink to that picture in random scenes.
//
// Where things are. This class is the sink's face: the calls of the seam,
// the held-back state (held_state.h) and the held batch (held_batch.h) they
// fill, and the point where the held batch is drawn (DrawHeldBatch), which
// runs the rules in order. The view a batch is drawn in is caught once when
// the batch opens (view_state.h), the context's facts once per frame
// (context_facts.h). Each rule is a file of its own, its proof at its head:
// clip_classes.cpp (the view volume, and which primitives share a draw
// call), repeated_quads.cpp, covered_rule.cpp, occluded_rule.cpp with
// occluded_policy.cpp, draw_loop.cpp (with blending off for opaque
// triangles). Their geometry is display-free code in src/render
// (window_geometry.h, tile_grid.h, cover_buffer.h), tested without a display.
//
// Rules on other drivers. Every rule but the view-volume test and hidden
// copies rests on facts of llvmpipe (its snapping of window positions, its
// blending arithmetic, its vertex transform) and runs only where GL_RENDERER
// names llvmpipe; the grouping by clip classes rests on the draw module of
// Mesa's software drivers (llvmpipe, softpipe) and applies only there. On any
// other driver the sink leaves out only what GL's own clipping and
// invariance rules prove changes nothing, and groups primitives freely.
//
// The sink assumes that between two Flush() calls it is the only code that
// talks to the context (the scene pass ends every frame with Flush()), and
// that no buffer object is bound to GL_ARRAY_BUFFER (the program binds none,
// so the arrays are client memory). At Flush() it draws what it holds,
// applies the held-back state, switches the client arrays off again and
// leaves the current normal, texture coordinate and colour as immediate mode
// would have left them; then it forgets what it knew about the context's
// state.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl/batching_stats.h"
#include "render/gl/clip_classes.h"
#include "render/gl/context_facts.h"
#include "render/gl/covered_rule.h"
#include "render/gl/draw_loop.h"
#include "render/gl/held_batch.h"
#include "render/gl/held_state.h"
#include "render/gl/occluded_policy.h"
#include "render/gl/occluded_rule.h"
#include "render/gl/repeated_quads.h"
#include "render/gl/view_state.h"
#include "render/gl_sink.h"

namespace ts {

class BatchingGl final : public GlSink {
public:
    // The rules, each a switch; with none, every primitive is drawn.
    static constexpr unsigned kViewVolume = 1;    // wholly outside the view volume
    static constexpr unsigned kHiddenCopies = 2;  // a repeat of the group before it, or of an earlier quad
    static constexpr unsigned kCovered = 4;       // below tiles drawn in the batch
    static constexpr unsigned kOpaqueUnblended = 16;  // blending off where it changes nothing
    static constexpr unsigned kOccluded = 32;         // behind nearer opaque polygons of the batch
    // Only what changed since the last frame drawn again: the window's sink
    // in front of this one runs it (damage_rule.h); here only its switch.
    static constexpr unsigned kDamage = 64;
    static constexpr unsigned kAllRules =
        kViewVolume | kHiddenCopies | kCovered | kOpaqueUnblended | kOccluded | kDamage;
    // Not a rule: every primitive in a driver draw call of its own, the
    // reference picture of the tests (and slow).
    static constexpr unsigned kOnePerDraw = 8;

    // Where the occluded rule runs: in every batch (the tests), or only
    // where it is expected to save more of the rasteriser's time than it
    // costs (occluded_policy.cpp). A policy changes no picture.
    enum class Policy { kEveryFrame, kWhereItPays };

    // The program's sink: every rule, the occluded rule where it pays. For
    // benchmarks, TS_SINK_RULES (rule names, comma-separated: view-volume,
    // hidden-copies, covered, opaque-unblended, occluded, damage; none;
    // one-per-draw) and TS_SINK_POLICY (every-frame, where-it-pays) choose
    // others.
    BatchingGl();
    explicit BatchingGl(unsigned rules, Policy policy = Policy::kEveryFrame);
    BatchingGl(const BatchingGl&) = delete;
    BatchingGl& operator=(const BatchingGl&) = delete;

    using Stats = batching::Stats;
    const Stats& stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }

    // The rules in force: those asked for that the driver's facts allow.
    // Known once the sink has drawn in a context; before, those asked for.
    unsigned RulesRunning() const;
    // The rules asked for.
    unsigned RulesAsked() const { return rules_; }
    // The occluded rule rests until told otherwise: the window's sink says
    // so while it draws a frame in a small box, where the rasteriser has
    // little to save. Leaving a rule out changes no picture.
    void RestOccluded(bool rest) { occludedRests_ = rest; }

    void Begin(Prim prim) override;
    void End() override;
    void Normal3f(float x, float y, float z) override;
    void TexCoord2f(float s, float t) override;
    void Vertex3f(float x, float y, float z) override;
    // Vertices with their attributes, as Normal3f, TexCoord2f, Color3f and
    // Vertex3f for each in turn (the window's sink replays a frame so).
    void AddVertices(const batching::Vertex* v, size_t n);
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
    void Frustum(double left, double right, double bottom, double top, double zNear,
                 double zFar) override;
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Flush() override;
    // Until `before` is called the sink holds its clears back: nothing it
    // sends before it draws changes what a clear writes (the seam's caps,
    // matrices, viewport, texture environment and fog do not touch a
    // clear), and a clear colour, a cap of the context's own or the frame's
    // end sends them first.
    void BeforeDrawing(std::function<void()> before) override;

private:
    using Vertex = batching::Vertex;
    bool Runs(unsigned rule) const { return (RulesRunning() & rule) != 0; }
    void OpenBatch();      // catches the view (and the frame's facts) for the batch
    void Sync();           // draws the held batch and sends the held-back state
    void SyncForState();   // Sync before a change of the drawing state
    void CloseRecord();
    void DrawHeldBatch();
    void ClearHeld();
    void ForgetState();
    void LeaveOutInBlock(size_t start, size_t group);
    bool QuadCornerUnused(const batching::Corner* corners, int8_t cls) const;
    bool DepthRejectsEqual();
    bool ColorMaterialMayBeOn() const;
    void MaterialFromColour();
    void AddGroups(size_t start, uint32_t mode, size_t fanTriangles);

    unsigned rules_;
    bool occludedRests_ = false;
    batching::HeldBatch batch_;
    batching::ViewState view_;
    bool viewCaught_ = false;
    batching::ContextFacts facts_;
    batching::HeldState held_;
    batching::RepeatedQuads repeats_;
    batching::CoveredRule covered_;
    batching::OccludedPolicy policy_;
    batching::OccludedRule occluded_;
    batching::DrawLoop draw_;

    std::vector<Vertex> scratch_;            // a polygon while it is cut into triangles
    std::vector<batching::Corner> corners_;  // AddGroups' corners
    size_t recordStart_ = 0;  // first index of the open record
    uint32_t batchMode_ = 0;
    int8_t batchClass_ = 0;  // the clip class of the open record's primitives
    bool inBlock_ = false;
    Prim blockPrim_ = Prim::Points;
    size_t blockStart_ = 0;

    float normal_[3] = {0, 0, 1};
    float texCoord_[2] = {0, 0};
    float colour_[3] = {1, 1, 1};
    // What the driver is still to draw one of in the drawing state
    // (SyncForState).
    batching::OneOfEach once_;

    // The frame before, to be presented before this one draws; the clears
    // held back until then.
    void Drawing();
    std::function<void()> before_;
    uint32_t heldClear_ = 0;

    Stats stats_;
};

}  // namespace ts
