/*
 * Projects vertices through a column-major clip matrix and judges the resulting window shapes:
 * which way they face, whether they are convex, what depth plane they span. Project produces the
 * records PlaneOf takes, and its pixel bounds are of the kind Facing and StrictlyConvex take as
 * margin. Doubtful input gets the refusing answer, 0 or false, so a caller can act on any other
 * result. Only UnionFind keeps state, and it needs Reset before Root or Join.
 */
#include "render/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ts::window_geometry {

int Facing(const Point* c, size_t n, double margin) {
    double twiceArea = 0, perimeter = 0;
    for (size_t k = 0; k < n; ++k) {
        const Point& a = c[k];
        const Point& b = c[(k + 1) % n];
        // Shoelace sum. A counter-clockwise square of side 2 gives 8 here and a perimeter of 8:
        // margin 0.25 sets the limit at 5 and the result is 1, margin 0.5 sets it at 9 and the
        // result is 0.
        twiceArea += a.x * b.y - b.x * a.y;
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    // Moving each corner by up to `margin` changes twice the area by at most
    // twice `margin` times the perimeter; the 1 keeps a polygon of a pixel or
    // less out, whatever its shape.
    if (!std::isfinite(twiceArea) || !(std::fabs(twiceArea) > 2 * margin * perimeter + 1)) return 0;
    return twiceArea > 0 ? 1 : -1;
}

int KeptFacing(bool cullBack, bool cullFront, bool frontClockwise) {
    // Window y grows upwards, so counter-clockwise is a positive area.
    const int frontSign = frontClockwise ? -1 : 1;
    if (cullBack && cullFront) return 0;
    if (cullBack) return frontSign;
    if (cullFront) return -frontSign;
    // No culling also gives 0, so Drawn must be told separately that culling is off, or it would
    // reject both facings.
    return 0;
}

double TriangleArea(Point a, Point b, Point c) {
    return 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

bool ExactSum(const double* terms, int n) {
    double total = 0;
    for (int i = 0; i < n; ++i) total += std::fabs(terms[i]);
    if (!std::isfinite(total)) return false;
    if (total == 0) return true;
    int e = 0;
    std::frexp(total, &e);  // total < 2^e
    // The largest unit that still keeps the total below 2^24 units. For terms 3 and 2 the total is
    // 5, e is 3 and the unit 2^-21; a further term of 2^-22 would fail.
    const double unit = std::ldexp(1.0, e - 24);
    for (int i = 0; i < n; ++i)
        if (std::fmod(terms[i], unit) != 0) return false;
    return true;
}

void ClipOf(const float m[16], double x, double y, double z, double out[4]) {
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

Point WindowOf(const double clip[4], int width, int height) {
    return {(clip[0] / clip[3] + 1) * 0.5 * width, (clip[1] / clip[3] + 1) * 0.5 * height};
}

bool SolveEye(const float m[16], Eye& eye) {
    // column-major: element (row r, column c) at m[4c + r].
    // z_clip = a w_clip + b for every point: the depth structure of a
    // perspective projection after any affine model-view.
    int k = 0;
    // Divide by the largest w coefficient for the steadiest ratio. If even that is 0, w is the
    // same for every point and there is no eye to find.
    for (int j = 1; j < 3; ++j)
        if (std::fabs(m[4 * j + 3]) > std::fabs(m[4 * k + 3])) k = j;
    if (m[4 * k + 3] == 0) return false;
    const double a = static_cast<double>(m[4 * k + 2]) / m[4 * k + 3];
    for (int j = 0; j < 3; ++j) {
        // Each column must show the same z to w ratio; the relative tolerance absorbs the rounding
        // of float matrix entries.
        const double rest = m[4 * j + 2] - a * m[4 * j + 3];
        if (std::fabs(rest) > 1e-6 * (std::fabs(m[4 * j + 2]) + std::fabs(a * m[4 * j + 3]))) return false;
    }
    eye.b = m[14] - a * m[15];
    if (!(std::fabs(eye.b) > 0) || !std::isfinite(eye.b)) return false;
    // The eye: clip x, y and w all zero.
    const double r0[4] = {m[0], m[4], m[8], m[12]}, r1[4] = {m[1], m[5], m[9], m[13]},
                 r3[4] = {m[3], m[7], m[11], m[15]};
    const auto det3 = [](double a0, double a1, double a2, double b0, double b1, double b2, double c0,
                         double c1, double c2) {
        return a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
    };
    const double det = det3(r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], r3[0], r3[1], r3[2]);
    if (!(std::fabs(det) > 1e-12)) return false;
    // Cramer's rule: each coordinate replaces its own column with the negated translation column.
    eye.y = det3(r0[0], -r0[3], r0[2], r1[0], -r1[3], r1[2], r3[0], -r3[3], r3[2]) / det;
    eye.x = det3(-r0[3], r0[1], r0[2], -r1[3], r1[1], r1[2], -r3[3], r3[1], r3[2]) / det;
    eye.z = det3(r0[0], r0[1], -r0[3], r1[0], r1[1], -r1[3], r3[0], r3[1], -r3[3]) / det;
    return std::isfinite(eye.x + eye.y + eye.z);
}

Projected Project(const float m[16], int width, int height, const float p[3]) {
    const double halfW = 0.5 * width, halfH = 0.5 * height;
    double c[4], e[4];
    for (int r = 0; r < 4; ++r) {
        const double t0 = static_cast<double>(m[r]) * p[0], t1 = static_cast<double>(m[4 + r]) * p[1];
        const double t2 = static_cast<double>(m[8 + r]) * p[2], t3 = m[12 + r];
        c[r] = t0 + t1 + t2 + t3;
        e[r] = kTransformError * (std::fabs(t0) + std::fabs(t1) + std::fabs(t2) + std::fabs(t3));
    }
    Projected w;
    w.w = c[3];
    w.inside = true;
    // Needs the sum of both errors to stay below w, so a point too near a plane to be sure counts
    // as outside.
    for (int r = 0; r < 3; ++r) w.inside = w.inside && std::fabs(c[r]) + e[r] + e[3] < c[3];
    // When w may not be positive the division means nothing: NaN positions and infinite bounds
    // make later comparisons fail.
    if (!(c[3] > e[3]) || !std::isfinite(c[0] + c[1] + c[2] + c[3])) {
        w.x = w.y = w.z = std::nan("");
        w.exy = w.ez = HUGE_VAL;
        w.inside = false;
        return w;
    }
    const double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
    // The smallest w the driver may hold, positive after the test above; dividing by it keeps the
    // bounds on the large side.
    const double wLow = c[3] - e[3];
    w.x = (nx + 1) * halfW;
    w.y = (ny + 1) * halfH;
    w.z = (nz + 1) * 0.5;
    w.exy = std::max((e[0] + std::fabs(nx) * e[3]) / wLow * halfW, (e[1] + std::fabs(ny) * e[3]) / wLow * halfH) +
            kSnap;
    w.ez = (e[2] + std::fabs(nz) * e[3]) / wLow * 0.5 + kPlaneError;
    return w;
}

bool PlaneOf(const Projected* const v[3], CoverBuffer::Plane& p, double& zMin) {
    const double ex = v[1]->x - v[0]->x, ey = v[1]->y - v[0]->y, ez = v[1]->z - v[0]->z;
    const double fx = v[2]->x - v[0]->x, fy = v[2]->y - v[0]->y, fz = v[2]->z - v[0]->z;
    const double det = ex * fy - ey * fx;
    // The negated test also turns away NaN, which Project gives for a vertex not surely in front
    // of the eye.
    if (!(std::fabs(det) > 0)) return false;
    p.a = (ez * fy - fz * ey) / det;
    p.b = (ex * fz - fx * ez) / det;
    p.c = v[0]->z - p.a * v[0]->x - p.b * v[0]->y;
    p.zMax = std::max({v[0]->z, v[1]->z, v[2]->z});
    zMin = std::min({v[0]->z, v[1]->z, v[2]->z});
    return std::isfinite(p.a + p.b + p.c);
}

bool StrictlyConvex(const Point* outline, size_t n, int facing, double margin) {
    for (size_t k = 0; k < n; ++k) {
        const Point& a = outline[k];
        const Point& b = outline[(k + 1) % n];
        const Point& c = outline[(k + 2) % n];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // A square of side 10 has a cross product of 100 at each corner against a limit of 20 for
        // margin 0.5. A facing of 0 fails at the first corner.
        if (!(facing * cross > 2 * margin * (std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y))))
            return false;
    }
    return true;
}

void UnionFind::Reset(size_t n) {
    parent_.resize(n);
    std::iota(parent_.begin(), parent_.end(), 0u);
}

// Lookups also write: each step points an entry at its grandparent, which shortens later walks. k
// must be below the size given to Reset.
uint32_t UnionFind::Root(uint32_t k) {
    while (parent_[k] != k) k = parent_[k] = parent_[parent_[k]];
    return k;
}

void UnionFind::Join(uint32_t a, uint32_t b) {
    a = Root(a);
    b = Root(b);
    // Hanging the larger root under the smaller keeps the smallest member as the name: after
    // Join(5, 2) and Join(2, 1), Root(5) is 1.
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
}

}  // namespace ts::window_geometry
