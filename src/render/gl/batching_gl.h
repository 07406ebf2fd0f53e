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
// - A quad or triangle whose corners are, bit for bit and in the same order,
//   those of the quad or triangle right before it in the same block is left
//   out while the depth test rejects equal depths (see "Hidden copies" in
//   batching_gl.cpp for the proof). The scene sends every far-water quad in
//   the block of its cell's terrain quad, and on dry ground they coincide.
//   So is a quad with the corners of an earlier quad of the window that was
//   drawn with the depth test ("Repeated quads"): the near-water surface over
//   dry ground, drawn after the terrain.
// - Triangles under the selection frame's tiles, and triangles behind nearer
//   opaque polygons of the frame, are left out where every pixel they could
//   cover provably shows something strictly nearer ("Covered triangles" in
//   batching_gl.cpp, batching_gl_occluded.cpp). The sink holds the frame's
//   draw calls until the frame's geometry is known. A triangle only partly
//   hidden so is drawn with the scissor test in a box around the tiles where
//   it may show, when that leaves out enough to pay for its own draw call.
// - Incomplete trailing vertices of a block (a quad with three corners) are
//   dropped, as the driver drops them.
//
// "The same picture" is the picture of every primitive drawn on its own. On
// llvmpipe a primitive's pixels may depend on what shares its driver draw
// call; the sink groups primitives into draw calls only in ways that cannot
// change them ("Clip classes" in batching_gl.cpp), so leaving primitives out
// moves no pixel of the others. tests/render/qt/same_picture_test.cpp holds
// the sink to that picture in random scenes.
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
#include <memory>
#include <vector>

#include "render/cover_buffer.h"
#include "render/gl/helper_thread.h"
#include "render/gl_sink.h"

namespace ts {

class BatchingGl final : public GlSink {
public:
    // The rules that leave primitives out; with none, every primitive is drawn.
    static constexpr unsigned kViewVolume = 1;    // wholly outside the view volume
    static constexpr unsigned kHiddenCopies = 2;  // a repeat of the group before it
    static constexpr unsigned kCovered = 4;       // below tiles drawn in the frame
    static constexpr unsigned kOpaqueUnblended = 16;  // not a rule: blending off where it changes nothing
    static constexpr unsigned kOccluded = 32;         // behind nearer opaque polygons of the frame
    static constexpr unsigned kAllRules =
        kViewVolume | kHiddenCopies | kCovered | kOpaqueUnblended | kOccluded;
    // Not a rule: every primitive in a driver draw call of its own, the
    // reference picture of the tests (and slow).
    static constexpr unsigned kOnePerDraw = 8;
    // Not a rule: kOccluded only in frames where it is expected to save more
    // of the rasteriser's time than it costs (see OccludedPays).
    static constexpr unsigned kWhereItPays = 64;
    // The program's sink.
    static constexpr unsigned kDefaultRules = kAllRules | kWhereItPays;
    explicit BatchingGl(unsigned rules = kDefaultRules);
    BatchingGl(const BatchingGl&) = delete;
    BatchingGl& operator=(const BatchingGl&) = delete;

    struct Stats {
        uint64_t drawCalls = 0;         // glDrawElements calls
        uint64_t verticesDrawn = 0;     // vertex indices handed to glDrawElements
        uint64_t primitivesCulled = 0;  // quads and triangles outside the view volume
        uint64_t primitivesHidden = 0;  // hidden copies left out
        uint64_t quadsRepeated = 0;     // repeats of an earlier quad of the window left out
        uint64_t trianglesCovered = 0;  // triangles left out under tiles
        uint64_t areaCovered = 0;       // their window area, square pixels
        uint64_t trianglesOccluded = 0; // triangles left out behind nearer polygons
        uint64_t occludedSkipped = 0;   // windows where that rule was not tried (kWhereItPays)
        uint64_t trianglesBoxed = 0;    // triangles drawn in a scissor box round the tiles where they may show
        uint64_t tilesBoxedOut = 0;     // tiles of 8 x 8 pixels that each one's box left out
    };
    const Stats& stats() const { return stats_; }
    void ResetStats() { stats_ = {}; }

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
    void Frustum(double left, double right, double bottom, double top, double zNear,
                 double zFar) override;
    void Viewport(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void Flush() override;

private:
    struct Vertex {
        float p[3];
        float n[3];
        float t[2];
        float c[3];
    };
    static constexpr int kCaps = 11;
    static int CapIndex(Cap cap);  // into State::cap; -1 for a cap not held back
    static constexpr int8_t kUnknown = -1;

    // Drawing state the sink holds back (kUnknown, 0 or negative: not known).
    struct State {
        int8_t cap[kCaps];
        int64_t texture;
        float pointSize;
        uint32_t blend[2];
    };
    // A driver draw call, held until the frame's geometry is known.
    struct Record {
        uint32_t mode;
        size_t first, count;  // into index_
        State state;
        int32_t box = -1;     // into boxes_: drawn with the scissor test in that box
    };
    // A scissor box in window pixels.
    struct Box {
        int32_t x, y, width, height;
    };
    // A horizontal axis-aligned rectangle drawn as a polygon (a selection
    // frame cell): what kCovered looks under.
    struct Tile {
        float x0, x1, z0, z1, y;
        bool up;    // wound counter-clockwise seen from above
        bool cull;  // drawn with face culling on
    };

    void ApplyState();
    bool StateDiffers() const;
    void Send(const State& s);
    void Sync();  // draw what is held and send the held-back state
    void CloseRecord();
    void EndWindow();
    void MatrixChanged();
    void UpdateClipMatrix();
    bool OutsideView(const Vertex* v, size_t count) const;
    size_t CullGroups(size_t start, size_t group);
    int8_t CullFaceNow() const;
    bool RepeatsEarlierQuad(size_t at, int8_t cull);
    // A corner of the block being added: its clip class and clip coordinates.
    struct Corner {
        double clip[4];
        int8_t cls;
    };
    int8_t CornerClass(const Vertex& v, double clip[4]) const;
    static int8_t ClipClass(const Corner* corners, const uint8_t* local, size_t count);
    void AddGroups(size_t start, uint32_t mode, size_t fanTriangles);
    void PushIndex(size_t vertex, uint32_t group);
    size_t KeepTriangle(size_t from, size_t to);
    bool FirmTriangle(const Corner* corners, const uint8_t* local) const;
    // The eye in the vertices' coordinates, and b of z_window = a + b / w_clip.
    struct Eye {
        double x, y, z, b;
    };
    void NoteTile(size_t start);
    void LeaveOutCovered();
    bool Covered(const Vertex* const p[3], const Eye& eye, double& area) const;
    bool CoveredBy(size_t x0, size_t x1, size_t z0, size_t z1, float yK, const double win[3][2]) const;
    void ClipOf(double x, double y, double z, double out[4]) const;
    // The area of a window triangle, square pixels.
    static double TriangleArea(double x0, double y0, double x1, double y1, double x2, double y2);
    void WindowOf(const double clip[4], double& x, double& y) const;
    bool OpaqueOverDepth(bool pointsAndLines);
    bool PlainFragments();
    bool TrianglesOpaque();
    static bool BlendKeepsOpaque(const Record& r);
    void ResolveFromContext();
    bool DepthFixedOk();
    bool DepthRejectsEqual();
    void ForgetState();
    // The occluded-triangle rule (batching_gl_occluded.cpp).
    struct Window {
        double x, y, z, w;  // window x, y (pixels) and depth; clip w
        double exy, ez;     // bounds of the driver's rounding of x, y and of z
        bool inside;        // inside all six planes of the view volume, with a margin
    };
    static bool PlaneOf(const Window* const v[3], CoverBuffer::Plane& p, double& zMin);
    bool OccludedApplies();
    void ProjectVertices(size_t from, size_t to);
    void BlockShowThrough(const Record& r, float lineWidth);
    struct OccluderWork;
    void AddOccluders(const Record& r, const int cullFront, OccluderWork& work) const;
    void ShareEdges(OccluderWork& work) const;
    size_t MiddleRecord() const;
    template <class Part>
    bool InHalves(size_t split, size_t end, Part&& part);
    void AddAllOccluders(int cullFront);
    void AddOccluderRange(size_t from, size_t to, int cullFront, OccluderWork& work) const;
    unsigned CoresToRunOn();
    // What the rule finds for a triangle: left out, drawn in a box of its
    // own, or kept as it is.
    struct Verdict {
        static constexpr uint8_t kKept = 0, kHidden = 1, kBoxed = 2;
        uint8_t kind;
        CoverBuffer::TileBox box;  // kBoxed: its box
    };
    void JudgeTriangles(size_t from, size_t to, bool boxes, int minOut, bool pays);
    double LeaveOutOccluded();  // the window area left out, square pixels
    static constexpr int kTilesBoxedOutPerThread = 12;
    int MinTilesBoxedOut();
    static bool BoxWorthTrying(const Window* const v[3], int minOut);
    Box BoxOf(const CoverBuffer::TileBox& t) const;
    static Box Around(const Box& a, const Box& b);
    static int64_t AreaOf(const Box& b);
    bool OccludedPays();
    double RasterThreads();
    void JudgeOccluded(double area, double seconds);

    unsigned rules_;
    std::vector<Vertex> verts_;    // the frame's vertices so far, then the open block
    std::vector<Vertex> scratch_;  // a polygon while it is cut into triangles
    std::vector<Corner> corners_;  // AddGroups' corners
    std::vector<uint32_t> index_;  // the primitives to draw, as indices into verts_
    // For each entry of index_, the group (quad, polygon or triangle of the
    // input) that it belongs to, as an index into groups_; kNoGroup for
    // points and lines.
    static constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
    struct Group {
        uint32_t triangles;  // how many triangles the whole group has
        uint8_t kind;        // kTriangleGroup, kQuadGroup, kFanGroup
    };
    static constexpr uint8_t kTriangleGroup = 0, kQuadGroup = 1, kFanGroup = 2;
    std::vector<uint32_t> groupOf_;
    std::vector<Group> groups_;
    std::vector<Window> window_;  // the window coordinates of verts_, for the occluded rule
    CoverBuffer cover_;
    // kWhereItPays: the rasteriser's threads, and how the rule has done.
    double rasterThreads_ = 0;  // 0: not yet counted
    unsigned cores_ = 0;        // the cores the process may run on; 0: not yet counted
    int occludedPoor_ = 0;  // windows in a row where it cost more than it saved
    int occludedRest_ = 0;  // windows left before it is tried again
    static constexpr int kMaxOccluderTriangles = 6;  // polygons of up to 8 corners
    struct Occluder {
        uint32_t outline[kMaxOccluderTriangles + 2];  // indices into verts_, in order around it
        int n;
        CoverBuffer::Plane planes[kMaxOccluderTriangles];  // of its triangles
        int nPlanes;
        double margin, zErr;
        int8_t sign;       // of its window area
        uint32_t shared;   // bit j: edge j (corner j to j + 1) shared with another occluder
        uint32_t cluster;  // union-find parent, an index into OccluderWork::occluders
        uint32_t drawnAt;  // its first index in index_
    };
    // What AddOccluders works with: the occluders of one record, the table of
    // their edges, their clusters, and the buffer they go into. The painting
    // thread and a helper thread each add half of the frame's records.
    struct OccluderWork {
        std::vector<Occluder> occluders;
        std::vector<uint32_t> edgeTable, clusterHead, clusterNext;
        CoverBuffer* cover = nullptr;
    };
    OccluderWork work_[2];
    CoverBuffer helperCover_;  // the helper's half, before it joins cover_
    std::unique_ptr<HelperThread> helper_;  // started at the first frame that uses it
    std::vector<Record> records_;
    std::vector<Record> split_;  // records_ as LeaveOutOccluded splits them, before they swap
    std::vector<Box> boxes_;
    std::vector<Verdict> verdicts_;     // per triangle of records_, in order
    std::vector<size_t> firstVerdict_;  // per record: its first triangle's verdict
    std::vector<Tile> tiles_;
    // The quads of the window so far that a later quad may repeat: an open
    // addressing table by corner positions, emptied at each window's end by
    // moving on to the next generation.
    struct QuadSlot {
        uint32_t generation;  // the window's generation when filled
        uint32_t vertex;      // the quad's first corner in verts_
        int8_t cull;          // face culling when it was drawn (CullFaceNow)
    };
    static constexpr size_t kQuadSlots = 1u << 14;
    std::vector<QuadSlot> quads_;  // kQuadSlots of them with kHiddenCopies, else none
    uint32_t quadGeneration_ = 1;
    size_t quadsNoted_ = 0;
    std::vector<float> edgesX_, edgesZ_;  // LeaveOutCovered's grid of tiles
    std::vector<int32_t> grid_;  // cell (x, z) at x * gridZ_ + z: a tile's index, or negative
    size_t gridZ_ = 0;
    size_t recordStart_ = 0;  // first index of the open record
    uint32_t batchMode_ = 0;
    int8_t batchClass_ = 0;  // the clip class of the open record's primitives
    bool inBlock_ = false;
    Prim blockPrim_ = Prim::Points;
    size_t blockStart_ = 0;

    float normal_[3] = {0, 0, 1};
    float texCoord_[2] = {0, 0};
    float colour_[3] = {1, 1, 1};

    // State as asked for, as the held records leave it, and as last sent to
    // the driver.
    State want_{}, have_{}, gl_{};
    int32_t texEnvMode_ = 0;  // as last sent; 0: not known
    bool dirty_ = false;

    bool arraysOn_ = false;
    const Vertex* arraysAt_ = nullptr;
    bool clipValid_ = false;
    float clip_[16] = {};  // projection * model-view, column-major
    int viewport_[4] = {};
    bool clipExact_ = false;  // clip_ is the driver's matrix, every entry an exact sum
    // The depth state outside the seam (function, write mask, alpha and
    // stencil tests, shader program), read from the context once per frame.
    int8_t depthFixedOk_ = kUnknown;
    int8_t arbPrograms_ = kUnknown;  // bits 1, 2: the driver has vertex, fragment programs
    int8_t depthClamp_ = kUnknown;   // the driver has depth clamping
    int8_t plainFragments_ = kUnknown;  // PlainFragments, read once per frame

    Stats stats_;
};

}  // namespace ts
