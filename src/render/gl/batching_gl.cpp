#include "render/gl/batching_gl.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts {

namespace {

int CapIndex(Cap cap) {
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
    index_.reserve(1u << 17);
    scratch_.reserve(64);
    ForgetState();
}

void BatchingGl::ForgetState() {
    std::fill(std::begin(wantCap_), std::end(wantCap_), kUnknown);
    std::fill(std::begin(haveCap_), std::end(haveCap_), kUnknown);
    wantTexture_ = haveTexture_ = kUnknown;
    wantPointSize_ = havePointSize_ = -1;
    dirty_ = false;
    clipValid_ = false;
    depthFixedOk_ = kUnknown;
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
    size_t first = start;
    if (start > 0 && (newState || drawMode != batchMode_ || !mergeable)) {
        // Draw the batch as it stands, then start the next one with this block.
        batchEnd_ = start;
        DrawBatch();  // moves the block to the front
        first = 0;
    }
    if (newState || dirty_) ApplyState();
    batchMode_ = drawMode;
    if (!mergeable) {
        for (size_t i = 0; i < verts_.size(); ++i) index_.push_back(static_cast<uint32_t>(i));
        batchEnd_ = verts_.size();
        DrawBatch();
        return;
    }
    AddGroups(first, mode);
}

// Adds the groups from `start` on, of a block of `mode`, to the batch as
// primitives the driver draws one by one (a quad as its two triangles), so
// that every driver draw call holds primitives of one clip class only (see
// ClipClass), and a primitive whose class is not certain, or every primitive
// with kOnePerDraw, in a draw call of its own.
void BatchingGl::AddGroups(size_t start, uint32_t mode) {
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
                          wantCap_[CapIndex(perPrim == 1 ? Cap::PointSmooth : Cap::LineSmooth)] == 1;
    size_t g = start;
    while (g < verts_.size()) {
        for (size_t p = 0; p < prims; ++p) {
            const uint8_t* l = local + p * perPrim;
            int8_t cls = alone ? kClassUnsure : ClipClass(&verts_[g], l, perPrim);
            if (cls == kClassInside && (perPrim == 3 ? FirmTriangle(&verts_[g], l) : smoothed))
                cls = kClassAny;
            const bool fits = cls == kClassAny || batchClass_ == kClassAny || cls == batchClass_;
            if (!index_.empty() && (!fits || cls == kClassUnsure)) {
                batchEnd_ = g;
                DrawBatch();  // keeps this group, now at the front
                g = 0;
            }
            for (size_t k = 0; k < perPrim; ++k) index_.push_back(static_cast<uint32_t>(g + l[k]));
            if (cls != kClassAny) batchClass_ = cls;
            if (cls == kClassUnsure) {
                batchEnd_ = g;
                DrawBatch();
                g = 0;
            }
        }
        g += group;
    }
    batchEnd_ = verts_.size();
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
// Left out of the rules, as no proof of the same picture holds for them:
// - A near-water quad on a terrain quad drawn earlier with the same corners:
//   it is drawn with another texture bound, and OpenGL's invariance rules
//   promise equal fragment depths for equal vertices only across changes of
//   current values, not of texture state.
// - Water below the terrain (corners under, not on it): different vertices
//   give depths with no exact order at a pixel, and from an eye under the
//   ground the terrain is culled while the water above the eye is not.
// - Terrain under the selection frame: the frame lies 0.1 above it, so the
//   two project differently (at silhouettes, cliffs and through the gap at the
//   frame's rim the terrain shows), and near the far plane the depth buffer
//   cannot tell the two apart. A proof has to bound both on the CPU for each
//   cell: it needs the whole frame's geometry before the terrain is drawn.
// - Object, flame and mesh polygons behind geometry drawn before them: a
//   proof needs the driver's rasterisation and depth precision on the CPU,
//   and the driver's early depth test already rejects such fragments for
//   little.
size_t BatchingGl::CullGroups(size_t start, size_t group) {
    const bool copies = (rules_ & kHiddenCopies) != 0 && DepthRejectsEqual();
    const bool view = (rules_ & kViewVolume) != 0;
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
        out += group;
    }
    verts_.resize(out);
    return out - start;
}

// Whether a fragment whose depth equals the stored depth fails the depth test
// and nothing but the depth test decides what reaches the depth buffer. The
// depth test's enable goes through the seam; the rest cannot be changed
// through it and is read from the context once per frame.
bool BatchingGl::DepthRejectsEqual() {
    const int i = CapIndex(Cap::DepthTest);
    if (wantCap_[i] == 0) return false;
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
    if (!depthFixedOk_) return false;
    if (wantCap_[i] == kUnknown) {
        // Not set through the seam this frame: as the context has it.
        haveCap_[i] = wantCap_[i] = glIsEnabled(GL_DEPTH_TEST) ? 1 : 0;
    }
    return wantCap_[i] == 1;
}

bool BatchingGl::OutsideView(const Vertex* v, size_t count) const {
    // Clip coordinates of every corner; the primitive is out when all corners
    // lie beyond the same one of the six planes -w <= x, y, z <= w.
    unsigned outside = 0x3F;
    for (size_t k = 0; k < count && outside != 0; ++k) {
        const float* m = clip_;
        const float x = v[k].p[0], y = v[k].p[1], z = v[k].p[2];
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cz = m[2] * x + m[6] * y + m[10] * z + m[14];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        const float aw = std::fabs(cw);
        unsigned bits = 0;
        if (cx + cw < -kClipMargin * (std::fabs(cx) + aw)) bits |= 1;
        if (cw - cx < -kClipMargin * (std::fabs(cx) + aw)) bits |= 2;
        if (cy + cw < -kClipMargin * (std::fabs(cy) + aw)) bits |= 4;
        if (cw - cy < -kClipMargin * (std::fabs(cy) + aw)) bits |= 8;
        if (cz + cw < -kClipMargin * (std::fabs(cz) + aw)) bits |= 16;
        if (cw - cz < -kClipMargin * (std::fabs(cz) + aw)) bits |= 32;
        outside &= bits;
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
int8_t BatchingGl::ClipClass(const Vertex* base, const uint8_t* local, size_t count) {
    if (!clipValid_) UpdateClipMatrix();
    bool outside = false;
    for (size_t k = 0; k < count; ++k) {
        const float* m = clip_;
        const Vertex& vk = base[local[k]];
        const double p[4] = {vk.p[0], vk.p[1], vk.p[2], 1.0};
        double w[4];
        for (int j = 0; j < 4; ++j) w[j] = static_cast<double>(m[4 * j + 3]) * p[j];
        const double cw = w[0] + w[1] + w[2] + w[3];
        const double scale = std::fabs(w[0]) + std::fabs(w[1]) + std::fabs(w[2]) + std::fabs(w[3]);
        for (int i = 0; i < 3; ++i) {
            double terms[8];
            for (int j = 0; j < 4; ++j) {
                terms[j] = static_cast<double>(m[4 * j + i]) * p[j];
                terms[4 + j] = w[j];
            }
            const double c = terms[0] + terms[1] + terms[2] + terms[3];
            const double row = std::fabs(terms[0]) + std::fabs(terms[1]) + std::fabs(terms[2]) +
                               std::fabs(terms[3]);
            if (!std::isfinite(c + cw + row + scale)) return kClassUnsure;
            const double low = c + cw, high = cw - c;
            if (clipExact_ && ExactSum(terms, 8)) {
                // Every sum the driver forms here is exact, whatever its
                // order: its test (x + w < 0, x > w) decides as this one.
                if (low < 0 || high < 0) outside = true;
                continue;
            }
            // Rounding of either sum, here and in the driver, is far below this.
            const double margin = kClassMargin * (row + scale);
            if (std::fabs(low) <= margin || std::fabs(high) <= margin) return kClassUnsure;
            if (low < 0 || high < 0) outside = true;
        }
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
bool BatchingGl::FirmTriangle(const Vertex* base, const uint8_t* local) {
    double wx[3], wy[3];
    for (int k = 0; k < 3; ++k) {
        const float* m = clip_;
        const Vertex& vk = base[local[k]];
        const double x = vk.p[0], y = vk.p[1], z = vk.p[2];
        const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        if (!(cw > 0)) return false;
        wx[k] = (cx / cw + 1) * 0.5 * viewport_[2];
        wy[k] = (cy / cw + 1) * 0.5 * viewport_[3];
    }
    const double ex = wx[1] - wx[0], ey = wy[1] - wy[0];
    const double fx = wx[2] - wx[0], fy = wy[2] - wy[0];
    const double det = ex * fy - ey * fx;
    const double perimeter = std::fabs(ex) + std::fabs(ey) + std::fabs(fx) + std::fabs(fy) +
                             std::fabs(wx[2] - wx[1]) + std::fabs(wy[2] - wy[1]);
    return std::fabs(det) > kFirmMargin * perimeter + kFirmMargin;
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

void BatchingGl::DrawBatch() {
    if (!index_.empty()) {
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
        glDrawElements(batchMode_, static_cast<GLsizei>(index_.size()), GL_UNSIGNED_INT, index_.data());
        ++stats_.drawCalls;
        stats_.verticesDrawn += index_.size();
        index_.clear();
    }
    batchClass_ = kClassAny;
    // What follows the batch (a group still being added, an open block)
    // moves to the front.
    const size_t rest = verts_.size() - batchEnd_;
    if (batchEnd_ > 0 && rest > 0)
        std::memmove(verts_.data(), verts_.data() + batchEnd_, rest * sizeof(Vertex));
    verts_.resize(rest);
    if (inBlock_) blockStart_ -= std::min(blockStart_, batchEnd_);
    batchEnd_ = 0;
}

// ---- Held-back state --------------------------------------------------------

bool BatchingGl::StateDiffers() const {
    for (int i = 0; i < kCaps; ++i)
        if (wantCap_[i] != kUnknown && wantCap_[i] != haveCap_[i]) return true;
    if (wantTexture_ != kUnknown && wantTexture_ != haveTexture_) return true;
    if (wantPointSize_ >= 0 && wantPointSize_ != havePointSize_) return true;
    return false;
}

void BatchingGl::ApplyState() {
    for (int i = 0; i < kCaps; ++i) {
        if (wantCap_[i] == kUnknown || wantCap_[i] == haveCap_[i]) continue;
        if (wantCap_[i]) glEnable(kCapEnums[i]); else glDisable(kCapEnums[i]);
        haveCap_[i] = wantCap_[i];
    }
    if (wantTexture_ != kUnknown && wantTexture_ != haveTexture_) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(wantTexture_));
        haveTexture_ = wantTexture_;
    }
    if (wantPointSize_ >= 0 && wantPointSize_ != havePointSize_) {
        glPointSize(wantPointSize_);
        havePointSize_ = wantPointSize_;
    }
    dirty_ = false;
}

void BatchingGl::Sync() {
    DrawBatch();
    if (dirty_) ApplyState();
}

void BatchingGl::Enable(Cap cap) {
    const int i = CapIndex(cap);
    if (i < 0) {
        Sync();
        glEnable(static_cast<GLenum>(cap));
        return;
    }
    wantCap_[i] = 1;
    dirty_ = dirty_ || haveCap_[i] != 1;
}

void BatchingGl::Disable(Cap cap) {
    const int i = CapIndex(cap);
    if (i < 0) {
        Sync();
        glDisable(static_cast<GLenum>(cap));
        return;
    }
    wantCap_[i] = 0;
    dirty_ = dirty_ || haveCap_[i] != 0;
}

void BatchingGl::BindTexture(uint32_t name) {
    wantTexture_ = name;
    dirty_ = dirty_ || haveTexture_ != static_cast<int64_t>(name);
}

void BatchingGl::PointSize(float size) {
    if (!(size >= 0)) {  // not a size the driver takes: let it report the error
        Sync();
        glPointSize(size);
        havePointSize_ = -1;
        return;
    }
    wantPointSize_ = size;
    dirty_ = dirty_ || havePointSize_ != size;
}

// ---- Calls sent at once, after what is held ----------------------------------

void BatchingGl::BlendFunc(uint32_t src, uint32_t dst) {
    Sync();
    glBlendFunc(src, dst);
}
void BatchingGl::TexEnvMode(uint32_t mode) {
    Sync();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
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
