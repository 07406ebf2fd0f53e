#include "render/gl/batching_gl.h"

#include "render/window_geometry.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

namespace ts {

int BatchingGl::CapIndex(Cap cap) {
    switch (cap) {
        case Cap::PointSmooth: return 0;
        case Cap::LineSmooth: return 1;
        case Cap::PolygonSmooth: return 2;
        case Cap::CullFace: return 3;
        case Cap::Lighting: return 4;
        case Cap::ColorMaterial: return 5;
        case Cap::Fog: return 6;
        case Cap::DepthTest: return 7;
        case Cap::Blend: return 8;
        case Cap::Texture2D: return 9;
        case Cap::Light0: return 10;
    }
    return -1;
}

namespace {

constexpr GLenum kCapEnums[] = {GL_POINT_SMOOTH, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH, GL_CULL_FACE,
                                GL_LIGHTING,     GL_COLOR_MATERIAL, GL_FOG,        GL_DEPTH_TEST,
                                GL_BLEND,        GL_TEXTURE_2D,  GL_LIGHT0};

// Relative margin of the view-volume test: far above float rounding, far
// below anything that covers a pixel.
constexpr float kClipMargin = 1e-4f;

// Margin of FirmTriangle's area test, in pixels: a hundred times the
// driver's rounding of a corner.
constexpr double kFirmMargin = 0.5;

// Relative margin of the clip-class test (see ClipClass).
constexpr double kClassMargin = 1e-5;
constexpr int8_t kClassAny = 0, kClassInside = 1, kClassOutside = 2, kClassUnsure = 3;

// Whether every way of summing these terms in single precision (in any order,
// fused or not) gives the exact sum: all are multiples of one power of two,
// and the sum of their magnitudes is below 2^24 times it, so that every
// partial sum is a float. Each term is a product of two floats, exact in
// double precision.
bool ExactSum(const double* terms, int n) {
    double total = 0;
    for (int i = 0; i < n; ++i) total += std::fabs(terms[i]);
    if (!std::isfinite(total)) return false;
    if (total == 0) return true;
    int e = 0;
    std::frexp(total, &e);  // total < 2^e
    const double unit = std::ldexp(1.0, e - 24);
    for (int i = 0; i < n; ++i)
        if (std::fmod(terms[i], unit) != 0) return false;
    return true;
}

}  // namespace

BatchingGl::BatchingGl(unsigned rules) : rules_(rules) {
    static_assert(std::size(kCapEnums) == kCaps);
    verts_.reserve(1u << 16);
    corners_.reserve(1u << 16);
    index_.reserve(1u << 17);
    groupOf_.reserve(1u << 17);
    groups_.reserve(1u << 15);
    records_.reserve(1u << 10);
    tiles_.reserve(1u << 10);
    scratch_.reserve(64);
    if ((rules_ & kHiddenCopies) != 0) quads_.assign(kQuadSlots, QuadSlot{0, 0, 0});
    ForgetState();
}

void BatchingGl::ForgetState() {
    State unknown{};
    std::fill(std::begin(unknown.cap), std::end(unknown.cap), kUnknown);
    unknown.texture = kUnknown;
    unknown.pointSize = -1;
    unknown.blend[0] = unknown.blend[1] = 0;
    want_ = have_ = gl_ = unknown;
    texEnvMode_ = 0;
    dirty_ = false;
    clipValid_ = false;
    depthFixedOk_ = kUnknown;
    plainFragments_ = kUnknown;
}

// ---- Geometry ---------------------------------------------------------------

void BatchingGl::Begin(Prim prim) {
    inBlock_ = true;
    blockPrim_ = prim;
    blockStart_ = verts_.size();
}

void BatchingGl::Normal3f(float x, float y, float z) {
    normal_[0] = x;
    normal_[1] = y;
    normal_[2] = z;
}

void BatchingGl::TexCoord2f(float s, float t) {
    texCoord_[0] = s;
    texCoord_[1] = t;
}

void BatchingGl::Color3f(float r, float g, float b) {
    colour_[0] = r;
    colour_[1] = g;
    colour_[2] = b;
}

void BatchingGl::Vertex3f(float x, float y, float z) {
    if (!inBlock_) return;  // the driver ignores a vertex outside a block too
    verts_.push_back({{x, y, z},
                      {normal_[0], normal_[1], normal_[2]},
                      {texCoord_[0], texCoord_[1]},
                      {colour_[0], colour_[1], colour_[2]}});
}

void BatchingGl::End() {
    if (!inBlock_) return;
    inBlock_ = false;
    const size_t start = blockStart_;
    size_t n = verts_.size() - start;
    uint32_t mode = 0;
    size_t fan = 0;  // a polygon's triangles, before any is left out
    switch (blockPrim_) {
        case Prim::Quads:
            mode = GL_QUADS;
            verts_.resize(start + n - n % 4);
            CullGroups(start, 4);
            break;
        case Prim::Triangles:
            mode = GL_TRIANGLES;
            verts_.resize(start + n - n % 3);
            CullGroups(start, 3);
            break;
        case Prim::Polygon:
            mode = GL_TRIANGLES;
            if ((rules_ & kViewVolume) != 0 && n >= 3) {
                // A polygon wholly outside the view: all of its triangles are.
                if (!clipValid_) UpdateClipMatrix();
                if (OutsideView(&verts_[start], n)) {
                    stats_.primitivesCulled += n - 2;
                    verts_.resize(start);
                    return;
                }
            }
            if (n == 4 && (rules_ & kCovered) != 0) NoteTile(start);
            fan = n >= 3 ? n - 2 : 0;
            // The driver cuts a polygon into the fan (v[i+1], v[i+2], v[0]).
            scratch_.assign(verts_.begin() + static_cast<std::ptrdiff_t>(start), verts_.end());
            verts_.resize(start);
            for (size_t i = 0; n >= 3 && i + 2 < n; ++i) {
                verts_.push_back(scratch_[i + 1]);
                verts_.push_back(scratch_[i + 2]);
                verts_.push_back(scratch_[0]);
            }
            CullGroups(start, 3);
            break;
        case Prim::Points:
            mode = GL_POINTS;
            break;
        case Prim::Lines:
            mode = GL_LINES;
            verts_.resize(start + n - n % 2);
            break;
        default:
            mode = static_cast<uint32_t>(blockPrim_);
            break;
    }
    n = verts_.size() - start;
    if (n == 0) return;

    // Quads and polygons reach the driver as triangles, so that consecutive
    // blocks of all three kinds share draw calls.
    const bool mergeable = mode == GL_QUADS || mode == GL_TRIANGLES || mode == GL_POINTS ||
                           mode == GL_LINES;
    const uint32_t drawMode = mode == GL_QUADS ? GL_TRIANGLES : mode;
    const bool newState = dirty_ && StateDiffers();
    // A new draw call for a new state or kind; this block starts it.
    if (newState || drawMode != batchMode_ || !mergeable) CloseRecord();
    if (newState || dirty_) ApplyState();
    batchMode_ = drawMode;
    if (!mergeable) {
        for (size_t i = start; i < verts_.size(); ++i) PushIndex(i, kNoGroup);
        CloseRecord();
        return;
    }
    AddGroups(start, mode, fan);
}

// Adds the groups from `start` on, of a block of `mode`, to the batch as
// primitives the driver draws one by one (a quad as its two triangles), so
// that every driver draw call holds primitives of one clip class only (see
// ClipClass), and a primitive whose class is not certain, or every primitive
// with kOnePerDraw, in a draw call of its own. A polygon's triangles (there
// were `fanTriangles` of them before any was left out) are one group, each
// quad and each triangle of a block of triangles one of its own.
void BatchingGl::AddGroups(size_t start, uint32_t mode, size_t fanTriangles) {
    // A quad is cut as the driver's clipping stage cuts it, (0, 1, 3) and
    // (1, 2, 3); the driver's other path would cut it along the other
    // diagonal.
    static constexpr uint8_t kQuad[] = {0, 1, 3, 1, 2, 3};
    static constexpr uint8_t kIdentity[] = {0, 1, 2};
    const uint8_t* local = mode == GL_QUADS ? kQuad : kIdentity;
    const size_t group = mode == GL_QUADS ? 4 : mode == GL_TRIANGLES ? 3 : mode == GL_LINES ? 2 : 1;
    const size_t perPrim = mode == GL_QUADS ? 3 : group;
    const size_t prims = mode == GL_QUADS ? 2 : 1;
    const bool alone = (rules_ & kOnePerDraw) != 0;
    // Smoothed points and lines always take the draw module's stages that
    // smooth them, whatever shares their draw call.
    const bool smoothed = perPrim < 3 &&
                          have_.cap[CapIndex(perPrim == 1 ? Cap::PointSmooth : Cap::LineSmooth)] == 1;
    const bool shapes = mode == GL_QUADS || mode == GL_TRIANGLES;
    uint32_t id = kNoGroup;
    if (shapes && fanTriangles > 0) {
        id = static_cast<uint32_t>(groups_.size());
        groups_.push_back({static_cast<uint32_t>(fanTriangles), kFanGroup});
    }
    // Each corner's clip class and clip coordinates, worked out once: a
    // corner of a quad serves both of its triangles.
    if (!alone) {
        if (!clipValid_) UpdateClipMatrix();
        corners_.resize(verts_.size() - start);
        for (size_t k = start; k < verts_.size(); ++k) corners_[k - start].cls = CornerClass(verts_[k], corners_[k - start].clip);
    }
    size_t g = start;
    while (g < verts_.size()) {
        if (shapes && fanTriangles == 0) {
            id = static_cast<uint32_t>(groups_.size());
            groups_.push_back({static_cast<uint32_t>(prims), mode == GL_QUADS ? kQuadGroup : kTriangleGroup});
        }
        for (size_t p = 0; p < prims; ++p) {
            const uint8_t* l = local + p * perPrim;
            const Corner* corners = alone ? nullptr : &corners_[g - start];
            int8_t cls = alone ? kClassUnsure : ClipClass(corners, l, perPrim);
            if (cls == kClassInside && (perPrim == 3 ? FirmTriangle(corners, l) : smoothed))
                cls = kClassAny;
            const bool fits = cls == kClassAny || batchClass_ == kClassAny || cls == batchClass_;
            if (!fits || cls == kClassUnsure) CloseRecord();
            for (size_t k = 0; k < perPrim; ++k) PushIndex(g + l[k], id);
            if (cls != kClassAny) batchClass_ = cls;
            if (cls == kClassUnsure) CloseRecord();
        }
        g += group;
    }
}

// Moves the triangle at index_[from] to index_[to] (to <= from), with its
// group; returns where the next one goes.
size_t BatchingGl::KeepTriangle(size_t from, size_t to) {
    if (to != from) {
        for (size_t k = 0; k < 3; ++k) {
            index_[to + k] = index_[from + k];
            groupOf_[to + k] = groupOf_[from + k];
        }
    }
    return to + 3;
}

void BatchingGl::PushIndex(size_t vertex, uint32_t group) {
    index_.push_back(static_cast<uint32_t>(vertex));
    groupOf_.push_back(group);
}

// Hidden copies. Let B be a quad (or triangle) of a block and C the group
// right after it in the same block, with the same corner positions bit for
// bit, in the same order. Then C changes no pixel and no depth value:
// - Both are drawn in the same state: nothing but current values (normal,
//   texture coordinate, colour) can change inside a block, and OpenGL's
//   invariance rules make the window coordinates x, y and z of the fragments
//   generated invariant with respect to current values. Equal positions in
//   the same order also cut a quad into the same two triangles, are clipped
//   alike and face the same way, so C is culled exactly when B is and
//   generates exactly B's fragments, each with B's depth.
// - With the depth test on, the depth function GL_LESS, depth writes on and
//   no alpha or stencil test or shader program that could keep one of B's
//   fragments from the depth buffer: where B's fragment passed, B wrote its
//   depth d, and C's fragment there has depth d, which is not less; where B's
//   fragment failed, the stored depth was already at most d and stays so. So
//   every fragment of C fails the depth test and C writes nothing; blending,
//   fog and textures never see it.
// The comparison is with the group before it in the input, whether that
// group was kept or not (a group left out as a copy or outside the view
// generates no fragment either, and its copy neither).
// Leaving C out moves no pixel of any other primitive either: see "Clip
// classes" below.
//
// Repeated quads. A quad R of the window with the corner positions of an
// earlier quad Q of the same window, bit for bit and in the same order,
// changes no pixel and no depth value either, though other state (the bound
// texture, blending, the current values) may differ between them:
// - Within a window the matrices and the viewport stay as they are: every
//   matrix or viewport call, and every clear, ends the window first.
// - Mesa transforms the position of every vertex of its fixed-function
//   vertex programs by the same code, whatever the texture, blending or
//   lighting state, so R's corners get Q's window coordinates and depths bit
//   for bit. Being equal, they have the same clip class and are drawn the
//   same way (see "Clip classes"), cut into the same two triangles, facing
//   the same way: R generates exactly Q's fragments, each with Q's depth.
//   (OpenGL's own invariance rules promise this only across changes of
//   current values; tests/render/qt/same_picture_test.cpp holds the driver to
//   it.)
// - The depth test is on for both, with GL_LESS and writes on. If face
//   culling leaves Q out, it leaves R out too, as long as culling is on for R
//   or off for Q (it is never switched between Q and R otherwise).
// - Then, as for hidden copies, R's fragments fail where Q's were drawn.
//   Where Q is itself left out, its fragments change nothing: it is a copy
//   or repeat of an earlier quad (so R is one of that), outside the view (so
//   is R), or one of the triangles the covered and occluded rules below leave
//   out; those rules judge the records that remain, R no longer among them,
//   so leaving Q out then keeps the picture of the frame without R, which is
//   the frame's.
// This is the scene's near-water surface over dry terrain, drawn after the
// terrain with another texture. The table holds the window's quads that
// passed the view test, up to half its slots; a quad it cannot note is drawn.
//
// Left out of the rules, as no proof of the same picture holds for them:
// - Water below the terrain (corners under, not on it): different vertices
//   give depths with no exact order at a pixel, and from an eye under the
//   ground the terrain is culled while the water above the eye is not.
// Terrain under the selection frame and polygons behind nearer ones are left
// out by proofs over the whole frame's geometry instead: "Covered triangles"
// below and batching_gl_occluded.cpp.
size_t BatchingGl::CullGroups(size_t start, size_t group) {
    const bool copies = (rules_ & kHiddenCopies) != 0 && DepthRejectsEqual();
    const bool view = (rules_ & kViewVolume) != 0;
    const bool repeats = copies && group == 4;
    const int8_t cull = repeats ? CullFaceNow() : kUnknown;
    if (!copies && !view) return (verts_.size() - start) / group;
    if (view && !clipValid_) UpdateClipMatrix();
    float before[4][3];  // corner positions of the previous input group
    bool haveBefore = false;
    size_t out = start;
    for (size_t in = start; in + group <= verts_.size(); in += group) {
        const Vertex* v = &verts_[in];
        bool same = haveBefore;
        for (size_t k = 0; k < group && same; ++k)
            same = std::memcmp(before[k], v[k].p, sizeof before[k]) == 0;
        if (copies) {
            for (size_t k = 0; k < group; ++k) std::memcpy(before[k], v[k].p, sizeof before[k]);
            haveBefore = true;
        }
        if (same) {
            ++stats_.primitivesHidden;
            continue;
        }
        if (view && OutsideView(v, group)) {
            ++stats_.primitivesCulled;
            continue;
        }
        if (out != in) std::memmove(&verts_[out], v, group * sizeof(Vertex));
        if (repeats && RepeatsEarlierQuad(out, cull)) {
            ++stats_.quadsRepeated;
            continue;
        }
        out += group;
    }
    verts_.resize(out);
    return out - start;
}

// Face culling as the block being added is drawn: as asked for, else as the
// records have it, else kUnknown (as the context had it at the frame's start,
// not switched through the seam since).
int8_t BatchingGl::CullFaceNow() const {
    const int i = CapIndex(Cap::CullFace);
    return want_.cap[i] != kUnknown ? want_.cap[i] : have_.cap[i];
}

// Whether the quad at verts_[at] repeats an earlier quad of the window (see
// "Repeated quads"); if not, notes it for the quads after it.
bool BatchingGl::RepeatsEarlierQuad(size_t at, int8_t cull) {
    const Vertex* v = &verts_[at];
    uint32_t hash = 0x811C9DC5u;
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c) {
            uint32_t bits = 0;
            std::memcpy(&bits, &v[k].p[c], sizeof bits);
            hash = (hash ^ bits) * 0x9E3779B1u;
            hash ^= hash >> 15;
        }
    const size_t mask = kQuadSlots - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        QuadSlot& q = quads_[slot];
        if (q.generation != quadGeneration_) {
            // Not in the table: note it, while the table has room.
            if (quadsNoted_ < kQuadSlots / 2) {
                q = {quadGeneration_, static_cast<uint32_t>(at), cull};
                ++quadsNoted_;
            }
            return false;
        }
        const Vertex* e = &verts_[q.vertex];
        bool same = true;
        for (int k = 0; k < 4 && same; ++k) same = std::memcmp(e[k].p, v[k].p, sizeof v[k].p) == 0;
        if (same) return q.cull == 0 || cull == 1 || q.cull == cull;
    }
}

// Whether a fragment whose depth equals the stored depth fails the depth test
// and nothing but the depth test decides what reaches the depth buffer. The
// depth test's enable goes through the seam; the rest cannot be changed
// through it and is read from the context once per frame.
bool BatchingGl::DepthRejectsEqual() {
    const int i = CapIndex(Cap::DepthTest);
    if (want_.cap[i] == 0 || !DepthFixedOk()) return false;
    if (want_.cap[i] == kUnknown && gl_.cap[i] == kUnknown) {
        // Not set through the seam this frame: as the context has it.
        gl_.cap[i] = have_.cap[i] = want_.cap[i] = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
    }
    return want_.cap[i] == 1;
}

bool BatchingGl::DepthFixedOk() {
    if (depthFixedOk_ == kUnknown) {
        GLint func = 0, program = 0;
        GLboolean writes = GL_FALSE;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        bool ok = func == GL_LESS && writes == GL_TRUE && program == 0 &&
                  !glIsEnabled(GL_ALPHA_TEST) && !glIsEnabled(GL_STENCIL_TEST);
        // Assembly programs may read current values; asked only where the
        // driver has them, as asking elsewhere is an error.
        if (ok && arbPrograms_ == kUnknown) {
            const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            arbPrograms_ = 0;
            if (ext != nullptr && std::strstr(ext, "GL_ARB_vertex_program") != nullptr) arbPrograms_ |= 1;
            if (ext != nullptr && std::strstr(ext, "GL_ARB_fragment_program") != nullptr) arbPrograms_ |= 2;
        }
        if (ok && (arbPrograms_ & 1) != 0) ok = !glIsEnabled(GL_VERTEX_PROGRAM_ARB);
        if (ok && (arbPrograms_ & 2) != 0) ok = !glIsEnabled(GL_FRAGMENT_PROGRAM_ARB);
        depthFixedOk_ = ok ? 1 : 0;
    }
    return depthFixedOk_ == 1;
}

namespace {

// Which of the six planes -w <= x, y, z <= w all four corners lie beyond
// (bits 1, 2: x, 4, 8: y, 16, 32: z), with a small margin, in single
// precision: four corners at once, one vector register per value (GCC's
// vector extension), each lane the arithmetic of one corner.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

Float4 Abs(Float4 v) {
    Int4 bits;
    std::memcpy(&bits, &v, sizeof v);
    bits &= 0x7FFFFFFF;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

unsigned OutsideBits4(const float* m, const float* p0, const float* p1, const float* p2, const float* p3) {
    const Float4 x = {p0[0], p1[0], p2[0], p3[0]};
    const Float4 y = {p0[1], p1[1], p2[1], p3[1]};
    const Float4 z = {p0[2], p1[2], p2[2], p3[2]};
    const Float4 cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const Float4 cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const Float4 cz = m[2] * x + m[6] * y + m[10] * z + m[14];
    const Float4 cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    const Float4 aw = Abs(cw);
    const Float4 ax = -kClipMargin * (Abs(cx) + aw), ay = -kClipMargin * (Abs(cy) + aw);
    const Float4 az = -kClipMargin * (Abs(cz) + aw);
    const Int4 bits = ((cx + cw < ax) & 1) | ((cw - cx < ax) & 2) | ((cy + cw < ay) & 4) | ((cw - cy < ay) & 8) |
                      ((cz + cw < az) & 16) | ((cw - cz < az) & 32);
    return static_cast<unsigned>(bits[0] & bits[1] & bits[2] & bits[3]);
}

}  // namespace

bool BatchingGl::OutsideView(const Vertex* v, size_t count) const {
    // The primitive is out when all corners lie beyond the same one of the
    // six planes; a last group of fewer than four repeats its last corner.
    unsigned outside = 0x3F;
    for (size_t k = 0; k < count && outside != 0; k += 4) {
        const size_t last = count - 1;
        outside &= OutsideBits4(clip_, v[k].p, v[std::min(k + 1, last)].p, v[std::min(k + 2, last)].p,
                                v[std::min(k + 3, last)].p);
    }
    return outside != 0;
}

// Clip classes. Which way llvmpipe's draw module takes a draw call depends on
// all of it: when any vertex of the call (of each piece of at most a few
// hundred vertices it cuts the call into) lies outside the view volume, every
// primitive of it goes through the module's clipping and culling stages,
// otherwise every primitive goes straight to the rasteriser. The two ways do
// not always give a primitive the same pixels:
// - they cut a quad along different diagonals (the straight way (0, 1, 2),
//   (0, 2, 3), the clipping way (0, 1, 3), (1, 2, 3)): the sink therefore
//   sends quads as triangles, cut the clipping way, which is the way the
//   plain path's quads nearly always take;
// - the culling stage decides a triangle's facing by its floating-point
//   area, the rasteriser by the fixed-point one, so a triangle seen nearly
//   edge-on may be drawn by one and not the other.
// So the sink draws every triangle as it is drawn in a call of its own: a
// triangle firmly inside the view volume (kClassAny, see FirmTriangle) is
// drawn alike both ways and goes into any call; one reaching outside
// (kClassOutside) takes the clipping way in any call; one inside but nearly
// edge-on (kClassInside) goes only into calls with no vertex outside; one too
// close to a plane to tell after the driver's rounding (kClassUnsure) into a
// call of its own. Leaving primitives out, or gathering them in other ways,
// then cannot move the pixels of the rest.
//   kClassInside: every corner inside all six planes -w <= x, y, z <= w,
//     as the driver tests them (x + w < 0 and x > w are outside);
//   kClassOutside: some corner outside one of them.
int8_t BatchingGl::ClipClass(const Corner* corners, const uint8_t* local, size_t count) {
    int8_t cls = kClassInside;
    for (size_t k = 0; k < count; ++k) {
        const int8_t c = corners[local[k]].cls;
        if (c == kClassUnsure) return kClassUnsure;
        if (c == kClassOutside) cls = kClassOutside;
    }
    return cls;
}

// A corner's part of ClipClass: kClassOutside when it lies outside one of the
// planes, kClassUnsure when it is too close to one to tell; its clip
// coordinates into clip.
int8_t BatchingGl::CornerClass(const Vertex& vk, double clip[4]) const {
    const float* m = clip_;
    const double p[4] = {vk.p[0], vk.p[1], vk.p[2], 1.0};
    double w[4];
    for (int j = 0; j < 4; ++j) w[j] = static_cast<double>(m[4 * j + 3]) * p[j];
    const double cw = w[0] + w[1] + w[2] + w[3];
    const double scale = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
    clip[3] = cw;
    bool outside = false;
    for (int i = 0; i < 3; ++i) {
        double terms[8];
        for (int j = 0; j < 4; ++j) {
            terms[j] = static_cast<double>(m[4 * j + i]) * p[j];
            terms[4 + j] = w[j];
        }
        const double c = terms[0] + terms[1] + terms[2] + terms[3];
        clip[i] = c;
        const double row = std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]) + std::fabs(terms[3]);
        if (!std::isfinite(c + cw + row + scale)) return kClassUnsure;
        const double low = c + cw, high = cw - c;
        // Rounding of either sum, here and in the driver, is far below this.
        const double margin = kClassMargin * (row + scale);
        if (std::fabs(low) <= margin || std::fabs(high) <= margin) {
            // On a plane or close to it: certain only when every sum the
            // driver forms here is exact, whatever its order; then its test
            // (x + w < 0, x > w) decides as this one.
            if (!clipExact_ || !ExactSum(terms, 8)) return kClassUnsure;
        }
        if (low < 0 || high < 0) outside = true;
    }
    return outside ? kClassOutside : kClassInside;
}

// Whether a triangle inside the view volume faces the same way, with an area
// that is not zero, however the driver rounds its corners: its window
// coordinates, snapped to 1/256 of a pixel by llvmpipe, move far less than the
// margin here. Such a triangle is drawn the same way by both of the draw
// module's paths (the culling stage decides by the floating-point area, the
// rasteriser by the fixed-point one, and both agree); only a triangle seen
// nearly edge-on may be drawn by one and not the other.
bool BatchingGl::FirmTriangle(const Corner* corners, const uint8_t* local) const {
    double wx[3], wy[3];
    for (int k = 0; k < 3; ++k) {
        const double* c = corners[local[k]].clip;
        if (!(c[3] > 0)) return false;
        WindowOf(c, wx[k], wy[k]);
    }
    const double ex = wx[1] - wx[0], ey = wy[1] - wy[0];
    const double fx = wx[2] - wx[0], fy = wy[2] - wy[0];
    const double det = ex * fy - ey * fx;
    const double perimeter = std::fabs(ex) + std::fabs(ey) + std::fabs(fx) + std::fabs(fy) +
                             std::fabs(wx[2] - wx[1]) + std::fabs(wy[2] - wy[1]);
    return std::fabs(det) > kFirmMargin * perimeter + kFirmMargin;
}

double BatchingGl::TriangleArea(double x0, double y0, double x1, double y1, double x2, double y2) {
    return 0.5 * std::fabs((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
}

void BatchingGl::ClipOf(double x, double y, double z, double out[4]) const {
    const float* m = clip_;
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

// Window coordinates, from the viewport's corner, of a point in front of the
// eye (clip w > 0).
void BatchingGl::WindowOf(const double clip[4], double& x, double& y) const {
    x = (clip[0] / clip[3] + 1) * 0.5 * viewport_[2];
    y = (clip[1] / clip[3] + 1) * 0.5 * viewport_[3];
}

void BatchingGl::UpdateClipMatrix() {
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    clipExact_ = true;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0;
            double terms[4];
            for (int k = 0; k < 4; ++k) {
                s += pr[k * 4 + r] * mv[c * 4 + k];
                terms[k] = static_cast<double>(pr[k * 4 + r]) * mv[c * 4 + k];
            }
            clip_[c * 4 + r] = s;
            clipExact_ = clipExact_ && ExactSum(terms, 4);
        }
    glGetIntegerv(GL_VIEWPORT, viewport_);
    clipValid_ = true;
}

// Ends the open record: the primitives added since it began become one
// driver draw call in the state the records have reached.
void BatchingGl::CloseRecord() {
    if (index_.size() > recordStart_) {
        records_.push_back({batchMode_, recordStart_, index_.size() - recordStart_, have_});
        recordStart_ = index_.size();
    }
    batchClass_ = kClassAny;
}

// Draws what is held: leaves out what the whole frame's geometry shows to be
// covered, then sends every record in order, each in its own state.
void BatchingGl::EndWindow() {
    CloseRecord();
    if (!records_.empty()) {
        bool opaque = false;
        if ((rules_ & (kCovered | kOpaqueUnblended)) != 0) {
            ResolveFromContext();
            opaque = TrianglesOpaque();
        }
        if (opaque && (rules_ & kCovered) != 0 && !tiles_.empty() && OpaqueOverDepth(false)) LeaveOutCovered();
        if (opaque && (rules_ & kOccluded) != 0 && OccludedApplies()) {
            if (OccludedPays()) {
                const auto t0 = std::chrono::steady_clock::now();
                const double area = LeaveOutOccluded();
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
                JudgeOccluded(area, spent.count());
            } else {
                ++stats_.occludedSkipped;
            }
        }
        const bool unblend = opaque && (rules_ & kOpaqueUnblended) != 0;
        bool scissor = false;
        GLint scissorWas[4] = {};  // put back after the boxes
        if (!boxes_.empty()) glGetIntegerv(GL_SCISSOR_BOX, scissorWas);
        for (Record& r : records_) {
            if (r.count == 0) continue;
            if ((r.box >= 0) != scissor) {
                scissor = r.box >= 0;
                if (scissor) {
                    glEnable(GL_SCISSOR_TEST);
                } else {
                    glDisable(GL_SCISSOR_TEST);
                }
            }
            if (scissor) {
                const Box& b = boxes_[static_cast<size_t>(r.box)];
                glScissor(b.x, b.y, b.width, b.height);
            }
            // Fragments of alpha 1 that blending would write as they are
            // (llvmpipe's 8-bit arithmetic multiplies by 255/255 exactly):
            // blending off gives the same pixels without reading the
            // framebuffer.
            if (unblend && r.mode == GL_TRIANGLES && BlendKeepsOpaque(r))
                r.state.cap[CapIndex(Cap::Blend)] = 0;
            Send(r.state);
            if (!arraysOn_) {
                glEnableClientState(GL_VERTEX_ARRAY);
                glEnableClientState(GL_NORMAL_ARRAY);
                glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                glEnableClientState(GL_COLOR_ARRAY);
                arraysOn_ = true;
                arraysAt_ = nullptr;
            }
            if (arraysAt_ != verts_.data()) {
                const Vertex* v = verts_.data();
                constexpr GLsizei stride = sizeof(Vertex);
                glVertexPointer(3, GL_FLOAT, stride, v->p);
                glNormalPointer(GL_FLOAT, stride, v->n);
                glTexCoordPointer(2, GL_FLOAT, stride, v->t);
                glColorPointer(3, GL_FLOAT, stride, v->c);
                arraysAt_ = v;
            }
            glDrawElements(r.mode, static_cast<GLsizei>(r.count), GL_UNSIGNED_INT, &index_[r.first]);
            ++stats_.drawCalls;
            stats_.verticesDrawn += r.count;
        }
        if (!boxes_.empty()) {
            if (scissor) glDisable(GL_SCISSOR_TEST);
            glScissor(scissorWas[0], scissorWas[1], scissorWas[2], scissorWas[3]);
        }
    }
    records_.clear();
    boxes_.clear();
    tiles_.clear();
    // The quads noted in this window are forgotten.
    if (++quadGeneration_ == 0) {  // after 2^32 windows: every slot empty again
        for (QuadSlot& q : quads_) q.generation = 0;
        quadGeneration_ = 1;
    }
    quadsNoted_ = 0;
    index_.clear();
    groupOf_.clear();
    groups_.clear();
    recordStart_ = 0;
    // An open block (a call that is not a vertex call inside Begin/End)
    // moves to the front.
    const size_t keep = inBlock_ ? blockStart_ : verts_.size();
    const size_t rest = verts_.size() - keep;
    if (rest > 0 && keep > 0) std::memmove(verts_.data(), verts_.data() + keep, rest * sizeof(Vertex));
    verts_.resize(rest);
    blockStart_ = 0;
}

// ---- Covered triangles ---------------------------------------------------------
//
// A triangle of the frame changes no pixel when, at every pixel it covers,
// another fragment of the frame lies strictly nearer, and every fragment of
// the frame is opaque:
// - OpaqueOverDepth(false) holds for the whole frame: every fragment has alpha 1
//   (TrianglesOpaque), blending is off or (source alpha, one minus source
//   alpha), which then writes the source as it is; the depth test is on for
//   every draw, with GL_LESS, depth writes and no alpha or stencil test or
//   shader program; and nothing but triangles is drawn (smoothed points and
//   lines have fragments with alpha below 1).
// - Then each pixel ends with the colour and depth of its nearest fragment
//   (the first of equally near ones), in whatever order the frame is drawn:
//   a fragment passes exactly when it is nearer than all before it, and then
//   replaces the colour. A fragment with a strictly nearer one at its pixel
//   is never that one, so leaving it out changes nothing.
//
// The nearer fragment is that of a tile: a horizontal axis-aligned rectangle
// drawn as a polygon, as the selection frame draws its cells, with a gap to
// the next tile nowhere (tiles that share edges share their corners bit for
// bit, so the driver's edges meet without gaps: its rasterisation rule gives
// each pixel centre on a shared edge to exactly one of the two). The triangle
// T left out lies wholly below the tiles' plane yK (its highest corner at yT
// < yK), and the eye E lies above it. Every ray from E to a point P of T meets
// the plane yK first, at Q = E + s (P - E) with s = (Ey - yK) / (Ey - Py) <=
// (Ey - yK) / (Ey - yT) = s_max < 1; the rays through T's corners meet it in
// a triangle T'. LeaveOutCovered takes the tiles of the cells that hold T'
// with a ring of cells around them, or where that fails (near the eye the
// ring may reach behind the near plane, by the frame's edge outside the
// frame) without the ring, and checks, in window coordinates, with the
// vertices as the driver computes them up to its rounding:
// - those tiles form one rectangle R at yK, all of it between the near and
//   far planes, drawn (not culled away as back faces);
// - T's window triangle lies inside R's window quad (convex, R being in front
//   of the eye) with a margin of a pixel, far more than the driver's rounding
//   of corners (1/256 of a pixel), so every pixel of T is a pixel of a tile;
// - the depths differ by far more than the depth buffer's precision: with
//   z_window = a + b / w (b from the projection; w, the clip w, is linear and
//   zero at E, so w(Q) = s w(P)), z(P) - z(Q) = |b| (1 / s - 1) / w(P), at
//   least |b| (1 / s_max - 1) / max w over T's corners.

// Notes the polygon of the open block, from `start`, if it is a tile.
void BatchingGl::NoteTile(size_t start) {
    const Vertex* v = &verts_[start];
    uint32_t y0 = 0;
    std::memcpy(&y0, &v[0].p[1], sizeof y0);
    for (int k = 1; k < 4; ++k) {
        uint32_t yk = 0;
        std::memcpy(&yk, &v[k].p[1], sizeof yk);
        if (yk != y0) return;
    }
    // Consecutive corners differ in exactly one of x and z, alternately.
    for (int k = 0; k < 4; ++k) {
        const Vertex& a = v[k];
        const Vertex& b = v[(k + 1) % 4];
        const bool sameX = a.p[0] == b.p[0], sameZ = a.p[2] == b.p[2];
        if (sameX == sameZ) return;
        const Vertex& c = v[(k + 2) % 4];
        if ((b.p[0] == c.p[0]) == sameX) return;
    }
    if (!std::isfinite(v[0].p[1])) return;
    Tile t;
    t.x0 = std::min({v[0].p[0], v[1].p[0], v[2].p[0]});
    t.x1 = std::max({v[0].p[0], v[1].p[0], v[2].p[0]});
    t.z0 = std::min({v[0].p[2], v[1].p[2], v[2].p[2]});
    t.z1 = std::max({v[0].p[2], v[1].p[2], v[2].p[2]});
    if (!(t.x0 < t.x1 && t.z0 < t.z1) || !std::isfinite(t.x1 - t.x0) || !std::isfinite(t.z1 - t.z0))
        return;
    t.y = v[0].p[1];
    // The y part of (v1 - v0) x (v2 - v0): positive when counter-clockwise
    // seen from above.
    const double ax = v[1].p[0] - v[0].p[0], az = v[1].p[2] - v[0].p[2];
    const double bx = v[2].p[0] - v[0].p[0], bz = v[2].p[2] - v[0].p[2];
    t.up = az * bx - ax * bz > 0;
    // Culled unless known to be off.
    t.cull = CullFaceNow() != 0;
    tiles_.push_back(t);
}

// The records that left blending, its function or the depth test as the
// context had them get the context's values, read once: the rules below
// judge every record by its state, and switching blending off for one must
// not leave a later one without it.
void BatchingGl::ResolveFromContext() {
    const int blend = CapIndex(Cap::Blend), depth = CapIndex(Cap::DepthTest);
    bool capsUnknown = false, funcUnknown = false;
    for (const Record& r : records_) {
        capsUnknown = capsUnknown || r.state.cap[blend] == kUnknown || r.state.cap[depth] == kUnknown;
        funcUnknown = funcUnknown || r.state.blend[0] == 0;
    }
    // The held records' unknown parts are the driver's state as it is now:
    // nothing of the window has been sent yet.
    const auto known = [this](int i, GLenum cap) {
        if (gl_.cap[i] == kUnknown) gl_.cap[i] = glIsEnabled(cap) ? 1 : 0;
        if (have_.cap[i] == kUnknown) have_.cap[i] = gl_.cap[i];
        return gl_.cap[i];
    };
    if (capsUnknown) {
        const int8_t b = known(blend, GL_BLEND), d = known(depth, GL_DEPTH_TEST);
        for (Record& r : records_) {
            if (r.state.cap[blend] == kUnknown) r.state.cap[blend] = b;
            if (r.state.cap[depth] == kUnknown) r.state.cap[depth] = d;
        }
    }
    if (funcUnknown) {
        if (gl_.blend[0] == 0) {
            GLint src = 0, dst = 0;
            glGetIntegerv(GL_BLEND_SRC, &src);
            glGetIntegerv(GL_BLEND_DST, &dst);
            gl_.blend[0] = static_cast<uint32_t>(src);
            gl_.blend[1] = static_cast<uint32_t>(dst);
        }
        if (have_.blend[0] == 0) {
            have_.blend[0] = gl_.blend[0];
            have_.blend[1] = gl_.blend[1];
        }
        for (Record& r : records_) {
            if (r.state.blend[0] != 0) continue;
            r.state.blend[0] = gl_.blend[0];
            r.state.blend[1] = gl_.blend[1];
        }
    }
}

// Whether blending a fragment of alpha 1 in this record's state writes the
// fragment as it is: blending off, or (source alpha, one minus source alpha).
bool BatchingGl::BlendKeepsOpaque(const Record& r) {
    return r.state.cap[CapIndex(Cap::Blend)] == 0 ||
           (r.state.blend[0] == GL_SRC_ALPHA && r.state.blend[1] == GL_ONE_MINUS_SRC_ALPHA);
}

// Whether every fragment of the held triangles has alpha 1: the colour arrays
// carry none, a lit colour takes the material's diffuse alpha, decal texturing
// keeps the fragment's alpha, and no multisampling adds coverage. (llvmpipe
// does not smooth polygons; the same-picture test paints with smoothing on.)
bool BatchingGl::TrianglesOpaque() {
    const int texture = CapIndex(Cap::Texture2D), lighting = CapIndex(Cap::Lighting);
    bool textured = false, lit = false;
    for (const Record& r : records_) {
        if (r.mode != GL_TRIANGLES) continue;
        textured = textured || r.state.cap[texture] != 0;
        lit = lit || r.state.cap[lighting] != 0;
    }
    if (textured) {
        GLint mode = texEnvMode_;
        if (mode == 0) glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        if (mode != GL_DECAL) return false;
    }
    if (lit) {
        float front[4] = {}, back[4] = {};
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, front);
        glGetMaterialfv(GL_BACK, GL_DIFFUSE, back);
        if (front[3] != 1 || back[3] != 1) return false;
    }
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    return samples == 0 && !glIsEnabled(GL_COLOR_LOGIC_OP);
}

// TrianglesOpaque, with nothing but such triangles drawn, each with the
// depth test on (GL_LESS, depth writes, no alpha or stencil test, no shader
// program) and a blending that keeps it as it is.
// With pointsAndLines, records of points and lines may be held too (the
// caller keeps their pixels apart); the triangles are judged all the same.
bool BatchingGl::OpaqueOverDepth(bool pointsAndLines) {
    const int depth = CapIndex(Cap::DepthTest);
    for (const Record& r : records_) {
        if (r.count == 0) continue;
        if (pointsAndLines && (r.mode == GL_POINTS || r.mode == GL_LINES)) continue;
        if (r.mode != GL_TRIANGLES || !BlendKeepsOpaque(r) || r.state.cap[depth] != 1) return false;
    }
    return DepthFixedOk() && PlainFragments();
}

// Whether a triangle's fragments are those of its window triangle, each at
// its own depth: depth range 0 to 1, polygons filled, no depth offset, no
// depth clamping, no user clip plane. State the seam cannot set (the program
// sets none of it), read from the context once per frame.
bool BatchingGl::PlainFragments() {
    if (plainFragments_ != kUnknown) return plainFragments_ == 1;
    float range[2] = {};
    glGetFloatv(GL_DEPTH_RANGE, range);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    bool ok = range[0] == 0 && range[1] == 1 && modes[0] == GL_FILL && modes[1] == GL_FILL &&
              !glIsEnabled(GL_POLYGON_OFFSET_FILL);
    if (ok && depthClamp_ == kUnknown) {
        // Asked only where the driver has it, as asking elsewhere is an error.
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        depthClamp_ = ext != nullptr && std::strstr(ext, "GL_ARB_depth_clamp") != nullptr ? 1 : 0;
    }
    if (ok && depthClamp_ == 1) ok = !glIsEnabled(GL_DEPTH_CLAMP);
    GLint planes = 0;
    if (ok) glGetIntegerv(GL_MAX_CLIP_PLANES, &planes);
    for (GLint i = 0; ok && i < std::min(planes, 8); ++i) ok = !glIsEnabled(static_cast<GLenum>(GL_CLIP_PLANE0 + i));
    plainFragments_ = ok ? 1 : 0;
    return ok;
}

void BatchingGl::LeaveOutCovered() {
    if (!clipValid_) UpdateClipMatrix();
    const float* m = clip_;  // column-major: element (row r, column c) at m[4c + r]
    // z_clip = a w_clip + b for every point: the depth structure of a
    // perspective projection after any affine model-view.
    int k = 0;
    for (int j = 1; j < 3; ++j)
        if (std::fabs(m[4 * j + 3]) > std::fabs(m[4 * k + 3])) k = j;
    if (m[4 * k + 3] == 0) return;
    const double a = static_cast<double>(m[4 * k + 2]) / m[4 * k + 3];
    for (int j = 0; j < 3; ++j) {
        const double rest = m[4 * j + 2] - a * m[4 * j + 3];
        if (std::fabs(rest) > 1e-6 * (std::fabs(m[4 * j + 2]) + std::fabs(a * m[4 * j + 3]))) return;
    }
    Eye eye;
    eye.b = m[14] - a * m[15];
    if (!(std::fabs(eye.b) > 0) || !std::isfinite(eye.b)) return;
    // The eye: clip x, y and w all zero.
    const double r0[4] = {m[0], m[4], m[8], m[12]}, r1[4] = {m[1], m[5], m[9], m[13]},
                 r3[4] = {m[3], m[7], m[11], m[15]};
    const auto det3 = [](double a0, double a1, double a2, double b0, double b1, double b2, double c0,
                         double c1, double c2) {
        return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
    };
    const double det = det3(r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], r3[0], r3[1], r3[2]);
    if (!(std::fabs(det) > 1e-12)) return;
    eye.y = det3(r0[0], -r0[3], r0[2], r1[0], -r1[3], r1[2], r3[0], -r3[3], r3[2]) / det;
    eye.x = det3(-r0[3], r0[1], r0[2], -r1[3], r1[1], r1[2], -r3[3], r3[1], r3[2]) / det;
    eye.z = det3(r0[0], r0[1], -r0[3], r1[0], r1[1], -r1[3], r3[0], r3[1], -r3[3]) / det;
    if (!std::isfinite(eye.x + eye.y + eye.z)) return;
    GLint cullMode = 0, frontFace = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    const int frontSign = frontFace == GL_CW ? -1 : 1;
    const int keptFacing = cullMode == GL_BACK ? frontSign : cullMode == GL_FRONT ? -frontSign : 0;

    // The tiles' grid: their edges, and which tile fills each cell. Tiles
    // come row by row, so the edges are few and each is found, not inserted,
    // nearly every time.
    edgesX_.clear();
    edgesZ_.clear();
    const auto addEdge = [](std::vector<float>& e, float v) {
        const auto it = std::lower_bound(e.begin(), e.end(), v);
        if (it == e.end() || *it != v) e.insert(it, v);
    };
    for (const Tile& t : tiles_) {
        addEdge(edgesX_, t.x0);
        addEdge(edgesX_, t.x1);
        addEdge(edgesZ_, t.z0);
        addEdge(edgesZ_, t.z1);
        if (edgesX_.size() + edgesZ_.size() > 4096) return;  // no grid of tiles
    }
    const size_t nx = edgesX_.size(), nz = edgesZ_.size();
    if (nx < 2 || nz < 2 || (nx - 1) * (nz - 1) > 4 * tiles_.size() + 4096) return;
    gridZ_ = nz - 1;
    grid_.assign((nx - 1) * (nz - 1), -1);
    const auto at = [](const std::vector<float>& e, float v) {
        return static_cast<size_t>(std::lower_bound(e.begin(), e.end(), v) - e.begin());
    };
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const Tile& t = tiles_[i];
        const size_t ix = at(edgesX_, t.x0), iz = at(edgesZ_, t.z0);
        // A tile over more than one cell of the grid, or two in one cell, is
        // no part of a rectangle of tiles.
        const bool one = at(edgesX_, t.x1) == ix + 1 && at(edgesZ_, t.z1) == iz + 1;
        int32_t& cell = grid_[ix * gridZ_ + iz];
        bool drawn = !t.cull;
        if (!drawn) {
            // Culled or not as the driver decides: by its window area's sign.
            const double cx[4] = {t.x0, t.x0, t.x1, t.x1}, cz[4] = {t.z0, t.z1, t.z1, t.z0};
            window_geometry::Point corners[4];
            bool front = true;
            for (int c = 0; c < 4 && front; ++c) {
                double cc[4];
                ClipOf(cx[c], t.y, cz[c], cc);
                front = cc[3] > 0;
                if (front) WindowOf(cc, corners[c].x, corners[c].y);
            }
            int facing = front ? window_geometry::Facing(corners, 4, 1.0 / 64) : 0;
            if (!t.up) facing = -facing;  // drawn clockwise seen from above
            drawn = window_geometry::Drawn(true, facing, keptFacing);
        }
        cell = (cell == -1 && one && drawn) ? static_cast<int32_t>(i) : -2;
    }

    uint64_t left = 0;
    double area = 0;
    for (Record& rec : records_) {
        size_t out = rec.first;
        for (size_t i = rec.first; i + 3 <= rec.first + rec.count; i += 3) {
            const Vertex* p[3] = {&verts_[index_[i]], &verts_[index_[i + 1]], &verts_[index_[i + 2]]};
            if (Covered(p, eye, area)) {
                ++left;
                continue;
            }
            out = KeepTriangle(i, out);
        }
        rec.count = out - rec.first;
    }
    stats_.trianglesCovered += left;
    stats_.areaCovered += static_cast<uint64_t>(area);
}

// The cell of the tiles' grid that holds x (or z), or npos outside it.
static size_t CellOf(const std::vector<float>& edges, double v) {
    const auto it = std::upper_bound(edges.begin(), edges.end(), v);
    if (it == edges.begin() || it == edges.end()) return std::string::npos;
    return static_cast<size_t>(it - edges.begin()) - 1;
}

// Whether every pixel of triangle p shows a tile strictly nearer (see
// "Covered triangles" above), with the tiles' grid built; if so, adds its
// window area to `area`.
bool BatchingGl::Covered(const Vertex* const p[3], const Eye& eye, double& area) const {
    const float yT = std::max({p[0]->p[1], p[1]->p[1], p[2]->p[1]});  // its highest
    if (!(eye.y > yT)) return false;
    // The tile over the triangle's centre gives the height of the cover.
    const double cx = (static_cast<double>(p[0]->p[0]) + p[1]->p[0] + p[2]->p[0]) / 3;
    const double cz = (static_cast<double>(p[0]->p[2]) + p[1]->p[2] + p[2]->p[2]) / 3;
    const size_t ix = CellOf(edgesX_, cx), iz = CellOf(edgesZ_, cz);
    if (ix == std::string::npos || iz == std::string::npos) return false;
    const int32_t above = grid_[ix * gridZ_ + iz];
    if (above < 0) return false;
    const float yK = tiles_[static_cast<size_t>(above)].y;
    if (!(yK > yT) || !(eye.y - yK > 1e-6 * (std::fabs(eye.y) + std::fabs(yK)))) return false;
    // Where the rays through the corners meet yK, and the cells around that
    // triangle.
    double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
    double wMax = 0;
    double win[3][2];
    for (int c = 0; c < 3; ++c) {
        const double sRay = (eye.y - yK) / (eye.y - p[c]->p[1]);
        const double qx = eye.x + sRay * (p[c]->p[0] - eye.x), qz = eye.z + sRay * (p[c]->p[2] - eye.z);
        lo[0] = std::min(lo[0], qx);
        hi[0] = std::max(hi[0], qx);
        lo[1] = std::min(lo[1], qz);
        hi[1] = std::max(hi[1], qz);
        double cc[4];
        ClipOf(p[c]->p[0], p[c]->p[1], p[c]->p[2], cc);
        if (!(cc[3] > 0)) return false;
        wMax = std::max(wMax, cc[3]);
        WindowOf(cc, win[c][0], win[c][1]);
    }
    const double sRay = (eye.y - yK) / (eye.y - yT);  // the largest of them
    // The depth margin: 2^-14 of the depth range, far above the depth
    // buffer's 24 bits and the driver's interpolation.
    if (!(std::fabs(eye.b) * 0.5 * (1 / sRay - 1) / wMax > 1.0 / 16384)) return false;
    const size_t x0 = CellOf(edgesX_, lo[0]), x1 = CellOf(edgesX_, hi[0]);
    const size_t z0 = CellOf(edgesZ_, lo[1]), z1 = CellOf(edgesZ_, hi[1]);
    if (x0 == std::string::npos || x1 == std::string::npos || z0 == std::string::npos || z1 == std::string::npos)
        return false;
    // R: the cells that hold the triangle where the rays meet yK, with a
    // ring of cells around them, which keeps the triangle a pixel inside
    // nearly always; where that fails (the ring outside the frame, or behind
    // the near plane), without the ring.
    const bool ring = x0 > 0 && z0 > 0 && x1 + 2 < edgesX_.size() && z1 + 2 < edgesZ_.size();
    if (!(ring && CoveredBy(x0 - 1, x1 + 1, z0 - 1, z1 + 1, yK, win)) && !CoveredBy(x0, x1, z0, z1, yK, win))
        return false;
    area += TriangleArea(win[0][0], win[0][1], win[1][0], win[1][1], win[2][0], win[2][1]);
    return true;
}

// Whether the cells x0..x1, z0..z1 of the tiles' grid are all tiles at yK,
// with the corners of that rectangle R strictly between the near and far
// planes, and the window triangle `win` at least a pixel inside R's window
// quad.
bool BatchingGl::CoveredBy(size_t x0, size_t x1, size_t z0, size_t z1, float yK, const double win[3][2]) const {
    for (size_t gx = x0; gx <= x1; ++gx)
        for (size_t gz = z0; gz <= z1; ++gz) {
            const int32_t t = grid_[gx * gridZ_ + gz];
            if (t < 0 || std::memcmp(&tiles_[static_cast<size_t>(t)].y, &yK, sizeof yK) != 0) return false;
        }
    // R's corners, in order around it, in window coordinates; all strictly
    // between the near and far planes.
    const double rx[4] = {edgesX_[x0], edgesX_[x1 + 1], edgesX_[x1 + 1], edgesX_[x0]};
    const double rz[4] = {edgesZ_[z0], edgesZ_[z0], edgesZ_[z1 + 1], edgesZ_[z1 + 1]};
    double rw[4][2];
    for (int c = 0; c < 4; ++c) {
        double cc[4];
        ClipOf(rx[c], yK, rz[c], cc);
        const double tol = 1e-5 * (std::fabs(cc[2]) + std::fabs(cc[3]));
        if (!(cc[3] > 0 && cc[2] + cc[3] > tol && cc[3] - cc[2] > tol)) return false;
        WindowOf(cc, rw[c][0], rw[c][1]);
    }
    double area = 0;
    for (int c = 0; c < 4; ++c) {
        const int d = (c + 1) % 4;
        area += rw[c][0] * rw[d][1] - rw[d][0] * rw[c][1];
    }
    if (area == 0) return false;
    const double sign = area > 0 ? 1 : -1;
    for (int c = 0; c < 4; ++c) {
        const int d = (c + 1) % 4;
        const double dx = rw[d][0] - rw[c][0], dy = rw[d][1] - rw[c][1];
        const double len = std::sqrt(dx * dx + dy * dy);
        for (int v = 0; v < 3; ++v) {
            const double cross = dx * (win[v][1] - rw[c][1]) - dy * (win[v][0] - rw[c][0]);
            if (!(sign * cross >= 1.0 * len)) return false;
        }
    }
    return true;
}

// ---- Held-back state --------------------------------------------------------

bool BatchingGl::StateDiffers() const {
    for (int i = 0; i < kCaps; ++i)
        if (want_.cap[i] != kUnknown && want_.cap[i] != have_.cap[i]) return true;
    if (want_.texture != kUnknown && want_.texture != have_.texture) return true;
    if (want_.pointSize >= 0 && want_.pointSize != have_.pointSize) return true;
    if (want_.blend[0] != 0 && (want_.blend[0] != have_.blend[0] || want_.blend[1] != have_.blend[1]))
        return true;
    return false;
}

// The state asked for becomes that of the records from here on.
void BatchingGl::ApplyState() {
    for (int i = 0; i < kCaps; ++i)
        if (want_.cap[i] != kUnknown) have_.cap[i] = want_.cap[i];
    if (want_.texture != kUnknown) have_.texture = want_.texture;
    if (want_.pointSize >= 0) have_.pointSize = want_.pointSize;
    if (want_.blend[0] != 0) {
        have_.blend[0] = want_.blend[0];
        have_.blend[1] = want_.blend[1];
    }
    dirty_ = false;
}

// Sends to the driver what of `s` it does not have.
void BatchingGl::Send(const State& s) {
    for (int i = 0; i < kCaps; ++i) {
        if (s.cap[i] == kUnknown || s.cap[i] == gl_.cap[i]) continue;
        if (s.cap[i]) glEnable(kCapEnums[i]); else glDisable(kCapEnums[i]);
        gl_.cap[i] = s.cap[i];
    }
    if (s.texture != kUnknown && s.texture != gl_.texture) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture));
        gl_.texture = s.texture;
    }
    if (s.pointSize >= 0 && s.pointSize != gl_.pointSize) {
        glPointSize(s.pointSize);
        gl_.pointSize = s.pointSize;
    }
    if (s.blend[0] != 0 && (s.blend[0] != gl_.blend[0] || s.blend[1] != gl_.blend[1])) {
        glBlendFunc(s.blend[0], s.blend[1]);
        gl_.blend[0] = s.blend[0];
        gl_.blend[1] = s.blend[1];
    }
}

void BatchingGl::Sync() {
    EndWindow();
    if (dirty_) ApplyState();
    Send(have_);
}

void BatchingGl::Enable(Cap cap) {
    const int i = CapIndex(cap);
    if (i < 0) {
        Sync();
        glEnable(static_cast<GLenum>(cap));
        return;
    }
    want_.cap[i] = 1;
    dirty_ = dirty_ || have_.cap[i] != 1;
}

void BatchingGl::Disable(Cap cap) {
    const int i = CapIndex(cap);
    if (i < 0) {
        Sync();
        glDisable(static_cast<GLenum>(cap));
        return;
    }
    want_.cap[i] = 0;
    dirty_ = dirty_ || have_.cap[i] != 0;
}

void BatchingGl::BindTexture(uint32_t name) {
    want_.texture = name;
    dirty_ = dirty_ || have_.texture != static_cast<int64_t>(name);
}

void BatchingGl::PointSize(float size) {
    if (!(size >= 0)) {  // not a size the driver takes: let it report the error
        Sync();
        glPointSize(size);
        want_.pointSize = have_.pointSize = gl_.pointSize = -1;
        return;
    }
    want_.pointSize = size;
    dirty_ = dirty_ || have_.pointSize != size;
}

void BatchingGl::BlendFunc(uint32_t src, uint32_t dst) {
    // Held back like the caps when both are factors that every version of
    // the driver takes on either side; anything else goes at once, so that
    // the driver reports what it refuses.
    const auto factor = [](uint32_t f) {
        return f == GL_ZERO || f == GL_ONE || f == GL_SRC_ALPHA || f == GL_ONE_MINUS_SRC_ALPHA ||
               f == GL_DST_ALPHA || f == GL_ONE_MINUS_DST_ALPHA;
    };
    if (!factor(src) || !factor(dst)) {
        Sync();
        glBlendFunc(src, dst);
        want_.blend[0] = want_.blend[1] = have_.blend[0] = have_.blend[1] = 0;
        gl_.blend[0] = gl_.blend[1] = 0;
        return;
    }
    want_.blend[0] = src;
    want_.blend[1] = dst;
    dirty_ = dirty_ || have_.blend[0] != src || have_.blend[1] != dst;
}

// ---- Calls sent at once, after what is held ----------------------------------

void BatchingGl::TexEnvMode(uint32_t mode) {
    Sync();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
    texEnvMode_ = mode == GL_DECAL || mode == GL_MODULATE || mode == GL_REPLACE || mode == GL_BLEND ||
                          mode == GL_ADD
                      ? static_cast<int32_t>(mode)
                      : 0;
}
void BatchingGl::Fogi(uint32_t pname, int32_t value) {
    Sync();
    glFogi(pname, value);
}
void BatchingGl::Fogf(uint32_t pname, float value) {
    Sync();
    glFogf(pname, value);
}
void BatchingGl::Fogfv(uint32_t pname, const float* values) {
    Sync();
    glFogfv(pname, values);
}
void BatchingGl::Hint(uint32_t target, uint32_t mode) {
    Sync();
    glHint(target, mode);
}
void BatchingGl::ClearColor(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void BatchingGl::Clear(uint32_t mask) {
    Sync();
    glClear(mask);
}
uint32_t BatchingGl::GenTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}
void BatchingGl::TexParameteri(uint32_t pname, int32_t value) {
    Sync();
    glTexParameteri(GL_TEXTURE_2D, pname, value);
}
void BatchingGl::TexImage2D(int32_t n, const uint8_t* rgba) {
    Sync();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, n, n, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void BatchingGl::MatrixChanged() { clipValid_ = false; }

void BatchingGl::MatrixMode(ts::MatrixMode mode) {
    Sync();
    glMatrixMode(static_cast<GLenum>(mode));
}
void BatchingGl::LoadIdentity() {
    Sync();
    glLoadIdentity();
    MatrixChanged();
}
void BatchingGl::PushMatrix() {
    Sync();
    glPushMatrix();
}
void BatchingGl::PopMatrix() {
    Sync();
    glPopMatrix();
    MatrixChanged();
}
void BatchingGl::Rotatef(float angle, float x, float y, float z) {
    Sync();
    glRotatef(angle, x, y, z);
    MatrixChanged();
}
void BatchingGl::Frustum(double left, double right, double bottom, double top, double zNear,
                         double zFar) {
    Sync();
    glFrustum(left, right, bottom, top, zNear, zFar);
    MatrixChanged();
}
void BatchingGl::Viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    Sync();
    glViewport(x, y, width, height);
    MatrixChanged();
}

void BatchingGl::Flush() {
    if (inBlock_) End();  // a block left open is ended first
    Sync();
    if (arraysOn_) {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_COLOR_ARRAY);
        arraysOn_ = false;
    }
    // The arrays leave the current attributes undefined: set them to what
    // immediate mode would have left.
    glNormal3f(normal_[0], normal_[1], normal_[2]);
    glTexCoord2f(texCoord_[0], texCoord_[1]);
    glColor3f(colour_[0], colour_[1], colour_[2]);
    ForgetState();
}

}  // namespace ts
