// The covered rule: triangles under the selection frame's tiles.
//
// A triangle of the held batch changes no pixel when, at every pixel it covers,
// another fragment of the batch lies strictly nearer, and every fragment of
// the batch is opaque:
// - OpaqueOverDepth(false) holds for the whole batch: every fragment has alpha 1
//   (TrianglesOpaque), blending is off or (source alpha, one minus source
//   alpha) with the equation GL_FUNC_ADD on colour and alpha (read from the
//   context, ContextFacts::blendAdds), which then writes the source as it
//   is; the depth test is on for
//   every draw, with GL_LESS, depth writes and no alpha or stencil test or
//   shader program; and nothing but triangles is drawn (smoothed points and
//   lines have fragments with alpha below 1).
// - Then each pixel ends with the colour and depth of its nearest fragment
//   (the first of equally near ones), in whatever order the batch is drawn:
//   a fragment passes exactly when it is nearer than all before it, and then
//   replaces the colour. A fragment with a strictly nearer one at its pixel
//   is never that one, so leaving it out changes nothing.
//
// The nearer fragment is that of a tile: a horizontal axis-aligned rectangle
// drawn as a polygon, as the selection frame draws its cells, with a gap to
// the next tile nowhere: tiles that share edges share their corners bit for
// bit, and the driver gives equal corner positions equal window positions,
// so the tiles' edges meet without gaps: its rasterisation rule gives each
// pixel centre on a shared edge to exactly one of the two.
// That step holds across draw calls only by a fact of llvmpipe, not of GL
// (whose invariance rules speak of one primitive under changed state, not
// of two primitives in different calls): a vertex's window position is a
// function of its position, the matrices and the viewport alone, computed
// by the same code in every draw call, whatever the state, and on both of
// the draw module's paths. The clip classes (clip_classes.cpp) and repeated
// quads (repeated_quads.cpp) rest on the same fact; the scene draws the
// frame's tiles among the terrain's cells, so tiles of one rectangle often
// reach the driver in different calls. The same-picture tests hold llvmpipe
// to it: their reference draws every primitive in a call of its own, so a
// gap between two tiles would show the ground there in the reference and
// not where the rule left it out (tests/render/qt/call_streams_test.cpp puts
// every tile in a call of its own too). The rule runs on llvmpipe only. The triangle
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
//   far planes, drawn in one record, none culled away: a culled tile's
//   window facing (window_geometry::Facing, the occluded rule's test too) is
//   the one face culling keeps;
// - T's window triangle lies inside R's window quad (convex, R being in front
//   of the eye) with a margin of a pixel, far more than the driver's rounding
//   of corners (1/256 of a pixel), so every pixel of T is a pixel of a tile;
// - the depths differ by far more than the depth buffer's precision: with
//   z_window = a + b / w (b from the projection; w, the clip w, is linear and
//   zero at E, so w(Q) = s w(P)), z(P) - z(Q) = |b| (1 / s - 1) / w(P), at
//   least |b| (1 / s_max - 1) / max w over T's corners.

// Notes the polygon of the open block, from `start`, if it is a tile.
//
// Reads: the held batch's records and tiles, the view (clip matrix,
// viewport, face culling, the eye), and the facts that make the batch's
// fragments opaque over the depth test (the caller checks them). Rests on
// llvmpipe's snapping of window positions (runs only there).

#include "render/gl/covered_rule.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts::batching {


void CoveredRule::NoteTile(HeldBatch& batch, size_t start, int8_t cull) {
    const Vertex* v = &batch.verts[start];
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
    t.cull = cull != 0;
    batch.tiles.push_back(t);
}


// Whether every pixel of triangle p shows a tile strictly nearer (see
// the top of this file), with the tiles' grid built; if so, adds its
// window area to `area`.
bool CoveredRule::Covered(const HeldBatch& b, const ViewState& view, const Vertex* const p[3], double& area) {
    const window_geometry::Eye& eye = view.eye;
    const float yT = std::max({p[0]->p[1], p[1]->p[1], p[2]->p[1]});  // its highest
    if (!(eye.y > yT)) return false;
    // The tile over the triangle's centre gives the height of the cover.
    const double cx = (static_cast<double>(p[0]->p[0]) + p[1]->p[0] + p[2]->p[0]) / 3;
    const double cz = (static_cast<double>(p[0]->p[2]) + p[1]->p[2] + p[2]->p[2]) / 3;
    const size_t ix = grid_.CellX(cx), iz = grid_.CellZ(cz);
    if (ix == TileGrid::kOutside || iz == TileGrid::kOutside) return false;
    const int32_t above = grid_.At(ix, iz);
    if (above < 0) return false;
    const float yK = b.tiles[static_cast<size_t>(above)].y;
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
        view.ClipOf(p[c]->p[0], p[c]->p[1], p[c]->p[2], cc);
        if (!(cc[3] > 0)) return false;
        wMax = std::max(wMax, cc[3]);
        const window_geometry::Point w = view.WindowOf(cc);
        win[c][0] = w.x;
        win[c][1] = w.y;
    }
    const double sRay = (eye.y - yK) / (eye.y - yT);  // the largest of them
    // The depth margin: 2^-14 of the depth range, far above the depth
    // buffer's 24 bits and the driver's interpolation.
    if (!(std::fabs(eye.b) * 0.5 * (1 / sRay - 1) / wMax > 1.0 / 16384)) return false;
    const size_t x0 = grid_.CellX(lo[0]), x1 = grid_.CellX(hi[0]);
    const size_t z0 = grid_.CellZ(lo[1]), z1 = grid_.CellZ(hi[1]);
    if (x0 == TileGrid::kOutside || x1 == TileGrid::kOutside || z0 == TileGrid::kOutside || z1 == TileGrid::kOutside)
        return false;
    // R: the cells that hold the triangle where the rays meet yK, with a
    // ring of cells around them, which keeps the triangle a pixel inside
    // nearly always; where that fails (the ring outside the frame, or behind
    // the near plane), without the ring.
    const bool ring = x0 > 0 && z0 > 0 && x1 + 1 < grid_.cellsX() && z1 + 1 < grid_.cellsZ();
    if (!(ring && CoveredBy(b, view, x0 - 1, x1 + 1, z0 - 1, z1 + 1, yK, win)) &&
        !CoveredBy(b, view, x0, x1, z0, z1, yK, win))
        return false;
    area += window_geometry::TriangleArea({win[0][0], win[0][1]}, {win[1][0], win[1][1]}, {win[2][0], win[2][1]});
    return true;
}

// Whether the cells x0..x1, z0..z1 of the tiles' grid are all tiles at yK,
// with the corners of that rectangle R strictly between the near and far
// planes, and the window triangle `win` at least a pixel inside R's window
// quad.
bool CoveredRule::CoveredBy(const HeldBatch& b, const ViewState& view, size_t x0, size_t x1, size_t z0, size_t z1,
                            float yK, const double win[3][2]) {
    for (size_t gx = x0; gx <= x1; ++gx)
        for (size_t gz = z0; gz <= z1; ++gz) {
            const int32_t t = grid_.At(gx, gz);
            if (t < 0 || std::memcmp(&b.tiles[static_cast<size_t>(t)].y, &yK, sizeof yK) != 0) return false;
        }
    // R's corners, in order around it, in window coordinates; all strictly
    // between the near and far planes.
    const double rx[4] = {grid_.edgeX(x0), grid_.edgeX(x1 + 1), grid_.edgeX(x1 + 1), grid_.edgeX(x0)};
    const double rz[4] = {grid_.edgeZ(z0), grid_.edgeZ(z0), grid_.edgeZ(z1 + 1), grid_.edgeZ(z1 + 1)};
    double rw[4][2];
    for (int c = 0; c < 4; ++c) {
        double cc[4];
        view.ClipOf(rx[c], yK, rz[c], cc);
        const double tol = 1e-5 * (std::fabs(cc[2]) + std::fabs(cc[3]));
        if (!(cc[3] > 0 && cc[2] + cc[3] > tol && cc[3] - cc[2] > tol)) return false;
        const window_geometry::Point w = view.WindowOf(cc);
        rw[c][0] = w.x;
        rw[c][1] = w.y;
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


void CoveredRule::LeaveOut(HeldBatch& b, const ViewState& view, Stats& stats) {
    if (!view.haveEye) return;
    const bool grid = grid_.Build(b.tiles, [&](size_t i) {
        const Tile& t = b.tiles[i];
        if (!t.cull) return true;
        // Culled or not as the driver decides: by its window area's sign.
        const double cx[4] = {t.x0, t.x0, t.x1, t.x1}, cz[4] = {t.z0, t.z1, t.z1, t.z0};
        window_geometry::Point corners[4];
        for (int c = 0; c < 4; ++c) {
            double cc[4];
            view.ClipOf(cx[c], t.y, cz[c], cc);
            if (!(cc[3] > 0)) return false;
            corners[c] = view.WindowOf(cc);
        }
        int facing = window_geometry::Facing(corners, 4, window_geometry::kSnap);
        if (!t.up) facing = -facing;  // drawn clockwise seen from above
        return window_geometry::Drawn(true, facing, view.keptFacing);
    });
    if (!grid) return;

    uint64_t left = 0;
    double area = 0;
    for (Record& rec : b.records) {
        size_t out = rec.first;
        for (size_t i = rec.first; i + 3 <= rec.first + rec.count; i += 3) {
            const Vertex* p[3] = {&b.verts[b.index[i]], &b.verts[b.index[i + 1]], &b.verts[b.index[i + 2]]};
            if (Covered(b, view, p, area)) {
                ++left;
                continue;
            }
            out = b.KeepTriangle(i, out);
        }
        rec.count = out - rec.first;
    }
    stats.trianglesCovered += left;
    stats.areaCovered += static_cast<uint64_t>(area);
}

}  // namespace ts::batching
