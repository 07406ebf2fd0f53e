// The view-volume test and the clip classes.
//
// The view volume. A quad or triangle whose corners all lie outside one plane
// of the view volume cannot produce a fragment and is left out, with a small
// margin, so that rounding never drops a primitive that touches the view.
// Points and lines are always sent: a wide point outside the volume may still
// cover pixels. That is GL's own clipping; it holds on every driver, for
// plain fragments (ContextFacts::plainFragments): with a depth offset on,
// llvmpipe left depths of a triangle wholly beyond a plane (found by the seam
// fuzz), so the sink leaves nothing out there.
//
#include "render/gl/clip_classes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts::batching {

namespace {

// Relative margin of the view-volume test: far above float rounding, far
// below anything that covers a pixel.
constexpr float kClipMargin = 1e-4f;

// Margin of FirmTriangle's area test, in pixels: a hundred times the
// driver's rounding of a corner.
constexpr double kFirmMargin = 0.5;

// Relative margin of the clip-class test (see ClipClass).
constexpr double kClassMargin = 1e-5;

}  // namespace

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

bool OutsideView(const ViewState& view, const Vertex* v, size_t count) {
    // The primitive is out when all corners lie beyond the same one of the
    // six planes; a last group of fewer than four repeats its last corner.
    unsigned outside = 0x3F;
    for (size_t k = 0; k < count && outside != 0; k += 4) {
        const size_t last = count - 1;
        outside &= OutsideBits4(view.clip, v[k].p, v[std::min(k + 1, last)].p, v[std::min(k + 2, last)].p,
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
// then cannot move the pixels of the rest. Which way a call takes also
// depends on vertices that its index range holds and no primitive of it uses
// (the module may fetch the whole range): a quad's corner used only by its
// other triangle is kept out of an inside call's range
// (BatchingGl::QuadCornerUnused).
//   kClassInside: every corner inside all six planes -w <= x, y, z <= w,
//     as the driver tests them (x + w < 0 and x > w are outside);
//   kClassOutside: some corner outside one of them.
namespace {

int8_t ClipClass(const Corner* corners, const uint8_t* local, size_t count) {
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
int8_t CornerClass(const ViewState& view, const Vertex& vk, double clip[4]) {
    const float* m = view.clip;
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
            if (!view.clipExact || !window_geometry::ExactSum(terms, 8)) return kClassUnsure;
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
// nearly edge-on may be drawn by one and not the other. That holds for plain
// fragments alone (facts.plainFragments): the clipping path applies a depth
// offset itself, per clipped triangle, and draws unfilled polygons as its
// own lines and points, so there the two paths' depths and pixels differ.
bool FirmTriangle(const ViewState& view, const Corner* corners, const uint8_t* local) {
    double wx[3], wy[3];
    for (int k = 0; k < 3; ++k) {
        const double* c = corners[local[k]].clip;
        if (!(c[3] > 0)) return false;
        const window_geometry::Point p = view.WindowOf(c);
        wx[k] = p.x;
        wy[k] = p.y;
    }
    const double ex = wx[1] - wx[0], ey = wy[1] - wy[0];
    const double fx = wx[2] - wx[0], fy = wy[2] - wy[0];
    const double det = ex * fy - ey * fx;
    const double perimeter = std::fabs(ex) + std::fabs(ey) + std::fabs(fx) + std::fabs(fy) +
                             std::fabs(wx[2] - wx[1]) + std::fabs(wy[2] - wy[1]);
    return std::fabs(det) > kFirmMargin * perimeter + kFirmMargin;
}

}  // namespace

Corner CornerOf(const ViewState& view, const Vertex& v) {
    Corner c;
    c.cls = CornerClass(view, v, c.clip);
    return c;
}

// The shortcuts that put a primitive into any call rest on facts of the
// driver: a firm triangle on llvmpipe's snapping of window positions, a
// smoothed point or line on the draw module's smoothing stages. On a driver
// without the draw module no grouping is known to move a pixel, and GL's
// rules promise nothing either way about grouping: there every primitive
// goes into any call.
int8_t PrimitiveClass(const ViewState& view, const ContextFacts& facts, const Corner* corners,
                      const uint8_t* local, size_t count, bool smoothed) {
    if (!facts.drawModule) return kClassAny;
    int8_t cls = ClipClass(corners, local, count);
    if (cls == kClassInside &&
        (count == 3 ? facts.llvmpipe && facts.plainFragments && FirmTriangle(view, corners, local) : smoothed))
        cls = kClassAny;
    return cls;
}

}  // namespace ts::batching
