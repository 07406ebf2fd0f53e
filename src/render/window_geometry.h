#pragma once
// Geometry of primitives in clip and window coordinates, as the fast sink's
// rules need it to prove what a driver draws: the facing of a window polygon,
// the eye of a perspective view, window positions with bounds of the
// driver's rounding, depth planes, convex outlines. Window coordinates are
// pixels from the viewport's corner, y up; depth 0 near, 1 far. Standard
// library only, so every piece is tested without a display.
//
// Assumptions about the driver, stated once here and used by every rule:
// - it transforms a vertex in single precision, each clip coordinate within
//   2^-19 of the sum of its terms' magnitudes (kTransformError: far above the
//   rounding of four products and three sums in float);
// - it snaps window positions to 1/256 of a pixel (llvmpipe); kSnap allows
//   1/64;
// - it evaluates a triangle's depth plane in single precision, within 2^-20
//   of the plane's terms over the window (kPlaneError).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/cover_buffer.h"

namespace ts::window_geometry {

constexpr double kTransformError = 1.0 / (1 << 19);
constexpr double kSnap = 1.0 / 64;
constexpr double kPlaneError = 1.0 / (1 << 20);

using Point = CoverBuffer::Point;

// The way a window polygon faces: +1 counter-clockwise (window y grows
// upwards), -1 clockwise, 0 when moving its corners by up to `margin` pixels
// each could turn it the other way or flatten it. Both rules that depend on
// face culling decide facing by this test, as the driver does: by the sign of
// the window area.
int Facing(const Point* corners, size_t n, double margin);

// Whether a polygon of that facing is drawn: face culling off, or the facing
// that culling keeps (`keptFacing`, +1 or -1; 0 when culling keeps neither).
inline bool Drawn(bool culling, int facing, int keptFacing) {
    return facing != 0 && (!culling || facing == keptFacing);
}

// The facing that face culling keeps, from GL's cull-face mode and front
// face: +1, -1, or 0 when it keeps neither.
int KeptFacing(bool cullBack, bool cullFront, bool frontClockwise);

// The area of a window triangle, square pixels.
double TriangleArea(Point a, Point b, Point c);

// Whether every way of summing these terms in single precision (in any
// order, fused or not) gives the exact sum: all are multiples of one power
// of two, and the sum of their magnitudes is below 2^24 times it, so that
// every partial sum is a float. Each term is a product of two floats, exact
// in double precision.
bool ExactSum(const double* terms, int n);

// Clip coordinates of a point under a column-major clip matrix
// (projection * model-view), and window coordinates of a point in front of
// the eye (clip w > 0) in a viewport of that width and height.
void ClipOf(const float m[16], double x, double y, double z, double out[4]);
Point WindowOf(const double clip[4], int width, int height);

// The eye of a perspective view in the vertices' coordinates, and b of
// z_window = a + b / w_clip. Found when the clip matrix has the depth
// structure of a perspective projection after an affine model-view
// (z_clip = a w_clip + b everywhere, b not zero).
struct Eye {
    double x, y, z, b;
};
bool SolveEye(const float m[16], Eye& eye);

// A vertex in window coordinates, with bounds of the driver's rounding of
// it (see the assumptions above).
struct Projected {
    double x, y, z, w;  // window x, y (pixels) and depth; clip w
    double exy, ez;     // bounds of the driver's rounding of x, y and of z
    bool inside;        // inside all six planes of the view volume, beyond those bounds
};
Projected Project(const float m[16], int width, int height, const float p[3]);

// The depth plane of a window triangle (CoverBuffer::Plane) with its
// smallest corner depth; false for a triangle of no area.
bool PlaneOf(const Projected* const v[3], CoverBuffer::Plane& p, double& zMin);

// Whether the outline, `n` corners in order, is strictly convex and turns
// the way `facing` says (+1 counter-clockwise), with every corner's turn
// firm against moving the corners by `margin` pixels.
bool StrictlyConvex(const Point* outline, size_t n, int facing, double margin);

// Sets joined by shared members, each named by its smallest member.
class UnionFind {
public:
    void Reset(size_t n);
    uint32_t Root(uint32_t k);
    void Join(uint32_t a, uint32_t b);

private:
    std::vector<uint32_t> parent_;
};

}  // namespace ts::window_geometry
