// Occluded triangles: the rule of BatchingGl that leaves out triangles hidden
// behind nearer opaque polygons of the same window of draw calls.
//
// Why the picture stays the same. Within the window every triangle is drawn
// with the depth test on (GL_LESS, depth writes, no alpha or stencil test, no
// shader program) and every triangle fragment is opaque and written as it is
// (TrianglesOpaque, BlendKeepsOpaque). Take a pixel where no point or line of
// the window may show (their fragments may be translucent: CoverBuffer::Block)
// and its fragments in draw order. A fragment passes exactly when it is nearer
// than the depth stored and everything before it; so at the end of the window
// the pixel holds the colour and depth of the first of its nearest fragments
// (or, where none is nearer than what the window started with, what it
// started with). A fragment with a strictly nearer fragment at its pixel is
// never that one, and leaving it out changes neither the pixel nor what any
// later fragment sees.
//
// The nearer fragment is an occluder's: a quad, polygon or triangle of the
// input whose triangles are all in one driver draw call, all firmly facing
// one way (and drawn, not culled), with a strictly convex window outline,
// every corner between the near and far planes and every corner of a shared
// edge inside the view volume. Its triangles then share their edges' corners
// bit for bit within the draw call (the driver computes a vertex once per
// call, and clipping at the sides keeps the corners inside), so the driver's
// rasterisation gives every pixel centre inside the outline to exactly one of
// them. Occluders of one draw call that share an edge (the same two corner
// positions, bit for bit, in opposite order) form a cluster, which covers
// along that edge with no gap for the same reason (ShareEdges). CoverBuffer
// keeps, per tile of 8 x 8 pixels, the lowest bound of depth of an occluder
// or cluster that covers the whole tile, and a triangle is left out when at
// every tile it may touch that bound lies below its own lowest depth. The
// occluders achieving a tile's bound are never left out themselves (their
// depth there is not below their own bound), so each left-out fragment keeps
// a strictly nearer fragment that is drawn.
//
// Every bound is widened by the driver's rounding, estimated generously:
// single-precision vertex transformation (2^-19 of the sum of the terms'
// magnitudes), snapping of window positions to 1/256 of a pixel, and the
// evaluation of a depth plane in single precision over the window.

#include <GL/gl.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "render/gl/batching_gl.h"
#include "render/window_geometry.h"

namespace ts {

namespace {

constexpr double kTransformError = 1.0 / (1 << 19);  // of a clip coordinate's terms' magnitudes
constexpr double kSnap = 1.0 / 64;                   // window positions, pixels: far above 1/256
constexpr double kPlaneError = 1.0 / (1 << 20);       // of a depth plane's terms over the window
constexpr double kBaseMargin = 0.125;                 // pixels, beyond the estimated rounding
constexpr double kMinOccluderArea = CoverBuffer::kTile * CoverBuffer::kTile;  // square pixels

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

// The triangle's depth plane over the window, with the largest and smallest
// depth of its corners; false for a triangle of no area.
bool BatchingGl::PlaneOf(const Window* const v[3], CoverBuffer::Plane& p, double& zMin) {
    const double ex = v[1]->x - v[0]->x, ey = v[1]->y - v[0]->y, ez = v[1]->z - v[0]->z;
    const double fx = v[2]->x - v[0]->x, fy = v[2]->y - v[0]->y, fz = v[2]->z - v[0]->z;
    const double det = ex * fy - ey * fx;
    if (!(std::fabs(det) > 0)) return false;
    p.a = (ez * fy - fz * ey) / det;
    p.b = (ex * fz - fx * ez) / det;
    p.c = v[0]->z - p.a * v[0]->x - p.b * v[0]->y;
    p.zMax = std::max({v[0]->z, v[1]->z, v[2]->z});
    zMin = std::min({v[0]->z, v[1]->z, v[2]->z});
    return std::isfinite(p.a + p.b + p.c);
}

// Whether the rule's conditions hold for the held window of records.
bool BatchingGl::OccludedApplies() {
    if (!clipValid_) UpdateClipMatrix();
    // A window too large for the cover buffer's few bytes per tile to stay
    // small (beyond 8192 x 8192 pixels) is drawn without the rule.
    if (viewport_[2] <= 0 || viewport_[3] <= 0 || viewport_[2] > 8192 || viewport_[3] > 8192) return false;
    // Points and lines are kept apart by BlockShowThrough.
    return OpaqueOverDepth(true);
}

// Window coordinates of the held vertices from `from` to `to`, with bounds of
// the driver's rounding of them.
void BatchingGl::ProjectVertices(size_t from, size_t to) {
    const float* m = clip_;
    const double halfW = 0.5 * viewport_[2], halfH = 0.5 * viewport_[3];
    for (size_t i = from; i < to; ++i) {
        const float* p = verts_[i].p;
        double c[4], e[4];
        for (int r = 0; r < 4; ++r) {
            const double t0 = static_cast<double>(m[r]) * p[0], t1 = static_cast<double>(m[4 + r]) * p[1];
            const double t2 = static_cast<double>(m[8 + r]) * p[2], t3 = m[12 + r];
            c[r] = t0 + t1 + t2 + t3;
            e[r] = kTransformError * (std::fabs(t0) + std::fabs(t1) + std::fabs(t2) + std::fabs(t3));
        }
        Window& w = window_[i];
        w.w = c[3];
        w.inside = true;
        for (int r = 0; r < 3; ++r) w.inside = w.inside && std::fabs(c[r]) + e[r] + e[3] < c[3];
        if (!(c[3] > e[3]) || !std::isfinite(c[0] + c[1] + c[2] + c[3])) {
            w.x = w.y = w.z = std::nan("");
            w.exy = w.ez = HUGE_VAL;
            w.inside = false;
            continue;
        }
        const double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
        const double wLow = c[3] - e[3];
        w.x = (nx + 1) * halfW;
        w.y = (ny + 1) * halfH;
        w.z = (nz + 1) * 0.5;
        w.exy = std::max((e[0] + std::fabs(nx) * e[3]) / wLow * halfW, (e[1] + std::fabs(ny) * e[3]) / wLow * halfH) +
                kSnap;
        w.ez = (e[2] + std::fabs(nz) * e[3]) / wLow * 0.5 + kPlaneError;
    }
}

// Marks where the record's points or lines may show. A point or line whose
// every vertex lies beyond the near plane, or every vertex beyond the far
// plane, is clipped away; one that reaches behind the eye may show anywhere.
void BatchingGl::BlockShowThrough(const Record& r, float lineWidth) {
    const size_t per = r.mode == GL_LINES ? 2 : 1;
    double reach = 0;
    if (r.mode == GL_POINTS) {
        if (!(r.state.pointSize >= 0)) {
            cover_.BlockAll();
            return;
        }
        reach = 0.5 * r.state.pointSize + 2;
    } else {
        reach = 0.5 * lineWidth + 3;
    }
    const float* m = clip_;
    for (size_t i = r.first; i + per <= r.first + r.count; i += per) {
        unsigned nearOut = 1, farOut = 1;
        bool valid = true;
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (size_t k = 0; k < per; ++k) {
            const Vertex& v = verts_[index_[i + k]];
            const Window& w = window_[index_[i + k]];
            const double z = m[2] * static_cast<double>(v.p[0]) + m[6] * static_cast<double>(v.p[1]) +
                             m[10] * static_cast<double>(v.p[2]) + m[14];
            const double margin = 1e-4 * (std::fabs(z) + std::fabs(w.w)) + 1e-6;
            nearOut &= z + w.w < -margin ? 1u : 0u;
            farOut &= z - w.w > margin ? 1u : 0u;
            valid = valid && std::isfinite(w.x);
            if (!valid) continue;
            lo[0] = std::min(lo[0], w.x - w.exy);
            lo[1] = std::min(lo[1], w.y - w.exy);
            hi[0] = std::max(hi[0], w.x + w.exy);
            hi[1] = std::max(hi[1], w.y + w.exy);
        }
        if (nearOut != 0 || farOut != 0) continue;
        if (!valid) {
            cover_.BlockAll();
            return;
        }
        cover_.Block(lo[0] - reach, lo[1] - reach, hi[0] + reach, hi[1] + reach);
    }
}

// Adds the record's occluders (see the top of this file) to the cover buffer.
// cullFront: the sign of the window area of the triangles that face culling
// keeps (0: it keeps none).
void BatchingGl::AddOccluders(const Record& r, const int cullFront, OccluderWork& work) const {
    const int8_t cull = r.state.cap[CapIndex(Cap::CullFace)];
    if (cull == kUnknown || (cull == 1 && cullFront == 0)) return;
    const double span = viewport_[2] + viewport_[3];
    const size_t end = r.first + r.count;
    work.occluders.clear();
    size_t i = r.first;
    while (i + 3 <= end) {
        const uint32_t g = groupOf_[i];
        size_t run = 0;
        while (i + 3 * (run + 1) <= end && groupOf_[i + 3 * run] == g) ++run;
        const size_t first = i;
        i += 3 * run;
        if (g == kNoGroup || run != groups_[g].triangles || run > kMaxOccluderTriangles) continue;
        const uint32_t* ix = &index_[first];
        Occluder o;
        // The outline in order, and the corners that lie on shared edges.
        uint32_t shared[2 * kMaxOccluderTriangles];
        int nShared = 0;
        switch (groups_[g].kind) {
            case kTriangleGroup:
                o.outline[0] = ix[0], o.outline[1] = ix[1], o.outline[2] = ix[2];
                o.n = 3;
                break;
            case kQuadGroup:  // (a, b, d), (b, c, d)
                o.outline[0] = ix[0], o.outline[1] = ix[1], o.outline[2] = ix[4], o.outline[3] = ix[5];
                o.n = 4;
                shared[0] = ix[1], shared[1] = ix[2];
                nShared = 2;
                break;
            default:  // (v[k+1], v[k+2], v[0]) for k = 0, 1, ...
                o.outline[0] = ix[2], o.outline[1] = ix[0], o.outline[2] = ix[1];
                o.n = 3;
                for (size_t k = 1; k < run; ++k) o.outline[o.n++] = ix[3 * k + 1];
                for (size_t k = 0; k + 1 < run; ++k) {
                    shared[nShared++] = ix[3 * k + 1];
                    shared[nShared++] = ix[3 * k + 2];
                }
                break;
        }
        double exy = 0, ez = 0, area = 0;
        bool ok = true;
        for (int k = 0; k < o.n && ok; ++k) {
            const Window& w = window_[o.outline[k]];
            const Window& next = window_[o.outline[(k + 1) % o.n]];
            // Between the near and far planes: no part of it is clipped away
            // in depth.
            ok = std::isfinite(w.x) && w.z - w.ez > 0 && w.z + w.ez < 1;
            exy = std::max(exy, w.exy);
            ez = std::max(ez, w.ez);
            area += w.x * next.y - next.x * w.y;
        }
        // Polygons smaller than a tile cover little and cost a tile or more
        // each; they take no part (and their neighbours' edges with them
        // count as outer edges).
        ok = ok && std::fabs(area) >= 2 * kMinOccluderArea;
        for (int k = 0; k < nShared && ok; ++k) ok = window_[shared[k]].inside;
        o.margin = kBaseMargin + exy;
        if (!ok || o.margin > 1) continue;
        // Every triangle firmly of one facing, and drawn.
        int sign = 0;
        for (size_t k = 0; k < run && ok; ++k) {
            const Window* v[3] = {&window_[ix[3 * k]], &window_[ix[3 * k + 1]], &window_[ix[3 * k + 2]]};
            const window_geometry::Point corners[3] = {{v[0]->x, v[0]->y}, {v[1]->x, v[1]->y}, {v[2]->x, v[2]->y}};
            const int s = window_geometry::Facing(corners, 3, o.margin);
            double zMin = 0;
            ok = (sign == 0 || s == sign) && window_geometry::Drawn(cull == 1, s, cullFront) &&
                 PlaneOf(v, o.planes[k], zMin);
            sign = s;
        }
        if (!ok) continue;
        // A strictly convex outline, turning the way its triangles face.
        for (int k = 0; k < o.n && ok; ++k) {
            const Window& a = window_[o.outline[k]];
            const Window& b = window_[o.outline[(k + 1) % o.n]];
            const Window& c = window_[o.outline[(k + 2) % o.n]];
            const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
            ok = sign * cross > 2 * o.margin * (Length(b.x - a.x, b.y - a.y) + Length(c.x - b.x, c.y - b.y));
        }
        if (!ok) continue;
        o.nPlanes = static_cast<int>(run);
        double slope = 0;
        for (int k = 0; k < o.nPlanes; ++k) slope = std::max(slope, std::fabs(o.planes[k].a) + std::fabs(o.planes[k].b));
        o.zErr = ez + slope * exy + kPlaneError * (1 + slope * span);
        o.sign = static_cast<int8_t>(sign);
        o.shared = 0;
        o.cluster = static_cast<uint32_t>(work.occluders.size());
        o.drawnAt = static_cast<uint32_t>(first);
        work.occluders.push_back(o);
    }
    if (work.occluders.empty()) return;
    ShareEdges(work);

    // Each cluster of occluders joined by shared edges, in turn; a polygon
    // sharing no edge on its own, where it can cover a whole tile.
    const auto root = [&work](uint32_t k) {
        while (work.occluders[k].cluster != k) k = work.occluders[k].cluster = work.occluders[work.occluders[k].cluster].cluster;
        return k;
    };
    work.clusterNext.assign(work.occluders.size(), kNoGroup);
    work.clusterHead.assign(work.occluders.size(), kNoGroup);
    for (uint32_t k = static_cast<uint32_t>(work.occluders.size()); k-- > 0;) {
        const uint32_t c = root(k);
        work.clusterNext[k] = work.clusterHead[c];
        work.clusterHead[c] = k;
    }
    CoverBuffer::Point pts[kMaxOccluderTriangles + 2];
    for (uint32_t c = 0; c < work.occluders.size(); ++c) {
        const uint32_t head = work.clusterHead[c];
        if (head == kNoGroup) continue;
        const bool alone = work.clusterNext[head] == kNoGroup;
        if (!alone) {
            uint32_t last = 0;
            for (uint32_t k = head; k != kNoGroup; k = work.clusterNext[k]) last = std::max(last, work.occluders[k].drawnAt);
            work.cover->BeginCluster(last);
        }
        for (uint32_t k = head; k != kNoGroup; k = work.clusterNext[k]) {
            const Occluder& o = work.occluders[k];
            for (int j = 0; j < o.n; ++j) pts[j] = {window_[o.outline[j]].x, window_[o.outline[j]].y};
            if (alone) {
                work.cover->AddOccluder(pts, o.n, o.planes, o.nPlanes, o.margin, o.zErr, o.drawnAt);
            } else {
                work.cover->AddToCluster(pts, o.n, o.shared, o.planes, o.nPlanes, o.margin, o.zErr);
            }
        }
        if (!alone) work.cover->EndCluster();
    }
}

void BatchingGl::AddOccluderRange(size_t from, size_t to, int cullFront, OccluderWork& work) const {
    for (size_t k = from; k < to; ++k) {
        const Record& r = records_[k];
        if (r.count > 0 && r.mode == GL_TRIANGLES) AddOccluders(r, cullFront, work);
    }
}

// The record where the frame's triangles are cut in two halves, one for the
// painting thread and one for its helper.
size_t BatchingGl::MiddleRecord() const {
    size_t total = 0, sum = 0, half = 0;
    for (const Record& r : records_) total += r.mode == GL_TRIANGLES ? r.count : 0;
    for (; half < records_.size() && 2 * sum < total; ++half)
        sum += records_[half].mode == GL_TRIANGLES ? records_[half].count : 0;
    return half;
}

// part(0, 0, split) on the painting thread while part(1, split, end) runs on
// the helper thread; part(0, 0, end) alone on one core or when split is end.
// Whether the helper took part. The rasteriser's threads have nothing to
// draw while the painting thread works on the frame's rule, so a second core
// would otherwise idle.
template <class Part>
bool BatchingGl::InHalves(size_t split, size_t end, Part&& part) {
    if (split >= end || CoresToRunOn() < 2) {
        part(0, size_t{0}, end);
        return false;
    }
    if (!helper_) helper_ = std::make_unique<HelperThread>();
    helper_->RunBeside([&] { part(0, size_t{0}, split); }, [&] { part(1, split, end); });
    return true;
}

// Every record's occluders into cover_: the helper's half goes into a buffer
// of its own, taken in afterwards. A tile's bound is the lowest of its
// occluders' in whatever order they come, so the buffer ends as if one
// thread had added them all.
void BatchingGl::AddAllOccluders(int cullFront) {
    const bool shared = InHalves(MiddleRecord(), records_.size(), [this, cullFront](int thread, size_t from, size_t to) {
        if (thread == 1) helperCover_.Reset(viewport_[2], viewport_[3]);
        work_[thread].cover = thread == 0 ? &cover_ : &helperCover_;
        AddOccluderRange(from, to, cullFront, work_[thread]);
    });
    if (shared) cover_.TakeNearer(helperCover_);
}

// Marks the edges that two occluders of the record share: the same two corner
// positions, bit for bit, in opposite order (so that, both facing one way,
// they lie on either side of it), both corners inside the view volume (so
// that clipping cuts neither), and joins their clusters.
void BatchingGl::ShareEdges(OccluderWork& work) const {
    size_t edges = 0;
    for (const Occluder& o : work.occluders) edges += static_cast<size_t>(o.n);
    size_t size = 16;
    while (size < 2 * edges) size *= 2;
    work.edgeTable.assign(size, kNoGroup);
    const auto hashOf = [this](uint32_t a, uint32_t b) {
        uint32_t bits[6];
        std::memcpy(bits, verts_[a].p, sizeof(float) * 3);
        std::memcpy(bits + 3, verts_[b].p, sizeof(float) * 3);
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t v : bits) h = (h ^ v) * 0x100000001B3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    };
    const auto samePlace = [this](uint32_t a, uint32_t b) {
        return std::memcmp(verts_[a].p, verts_[b].p, sizeof verts_[a].p) == 0;
    };
    const size_t mask = size - 1;
    // The table holds occluder k's edge j as k * 16 + j.
    for (uint32_t k = 0; k < work.occluders.size(); ++k) {
        const Occluder& o = work.occluders[k];
        for (int j = 0; j < o.n; ++j) {
            const uint32_t a = o.outline[j], b = o.outline[(j + 1) % o.n];
            if (!window_[a].inside || !window_[b].inside) continue;
            size_t h = hashOf(a, b) & mask;
            while (work.edgeTable[h] != kNoGroup) h = (h + 1) & mask;
            work.edgeTable[h] = k * 16 + static_cast<uint32_t>(j);
        }
    }
    for (uint32_t k = 0; k < work.occluders.size(); ++k) {
        Occluder& o = work.occluders[k];
        for (int j = 0; j < o.n; ++j) {
            const uint32_t a = o.outline[j], b = o.outline[(j + 1) % o.n];
            if (!window_[a].inside || !window_[b].inside) continue;
            // Its reverse, b to a.
            for (size_t h = hashOf(b, a) & mask; work.edgeTable[h] != kNoGroup; h = (h + 1) & mask) {
                const uint32_t other = work.edgeTable[h] / 16, e = work.edgeTable[h] % 16;
                if (other == k) continue;
                Occluder& p = work.occluders[other];
                const uint32_t pa = p.outline[e], pb = p.outline[(e + 1) % p.n];
                if (p.sign != o.sign || !samePlace(pa, b) || !samePlace(pb, a)) continue;
                o.shared |= 1u << j;
                uint32_t x = k, y = other;
                while (work.occluders[x].cluster != x) x = work.occluders[x].cluster;
                while (work.occluders[y].cluster != y) y = work.occluders[y].cluster;
                if (x != y) work.occluders[std::max(x, y)].cluster = std::min(x, y);
                break;
            }
        }
    }
}

// kWhereItPays. The rule costs the painting thread its time before anything
// is drawn; what it saves is the rasteriser's time for the fragments left
// out, shared among the rasteriser's threads. With many threads, or little
// hidden, it can cost more than it saves. After two windows in a row where
// it did, it is tried only every 16th window (a third of a second at 50
// paints a second), until a try pays again.
// The saving is estimated at 5 ns of one core per pixel left out: on
// llvmpipe here a lit, fogged, textured full-window layer (1920 x 1080) costs
// about 20 ms of CPU when shaded and 3 ms when the depth test rejects it, and
// a hidden triangle may be drawn before or after what hides it.
constexpr double kSavedPerPixel = 5e-9;  // seconds of one core

bool BatchingGl::OccludedPays() {
    if ((rules_ & kWhereItPays) == 0) return true;
    if (occludedRest_ > 0) {
        --occludedRest_;
        return false;
    }
    return true;
}

unsigned BatchingGl::CoresToRunOn() {
    if (cores_ == 0) {
        unsigned n = std::thread::hardware_concurrency();
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) n = static_cast<unsigned>(CPU_COUNT(&set));
        cores_ = std::max(1u, n);
    }
    return cores_;
}

double BatchingGl::RasterThreads() {
    if (rasterThreads_ == 0) {
        // llvmpipe's threads: LP_NUM_THREADS, else one per core it may run on.
        unsigned n = CoresToRunOn();
        if (const char* lp = std::getenv("LP_NUM_THREADS"); lp != nullptr && std::atoi(lp) > 0)
            n = std::min(n, static_cast<unsigned>(std::atoi(lp)));
        rasterThreads_ = std::max(1u, n);
    }
    return rasterThreads_;
}

void BatchingGl::JudgeOccluded(double area, double seconds) {
    if ((rules_ & kWhereItPays) == 0) return;
    const bool poor = area * kSavedPerPixel / RasterThreads() < seconds;
    occludedPoor_ = poor ? occludedPoor_ + 1 : 0;
    if (occludedPoor_ >= 2) occludedRest_ = 15;
}

// Boxed triangles. A triangle that is not hidden at every tile it may touch
// is still hidden at some: there each pixel shows a strictly nearer fragment
// of the window that is drawn (its occluder's depth there is not below the
// tile's bound, so that occluder is never boxed out of the tile), and the
// triangle's fragments there change nothing. Drawn with the scissor test on,
// in a box that holds every tile where it is not hidden, it loses only such
// fragments: the scissor test discards fragments after the driver has
// rasterised the triangle as it would have, and a draw call that holds part
// of a record's triangles rasterises them as the record's call would (see
// "Clip classes" in batching_gl.cpp).
//
// A draw call of its own costs the painting thread several microseconds,
// which the rasteriser's threads win back only where the box leaves out
// enough shading: a few tiles per rasteriser thread where the triangle is
// hidden by something drawn after it (before it, the depth test rejects its
// fragments cheaply). That is kWhereItPays; without it every box that leaves
// out a tile is drawn, as the tests want.
int BatchingGl::MinTilesBoxedOut() {
    if ((rules_ & kWhereItPays) == 0) return 1;
    return static_cast<int>(kTilesBoxedOutPerThread * RasterThreads());
}

bool BatchingGl::BoxWorthTrying(const Window* const v[3], int minOut) {
    const double w = std::max({v[0]->x, v[1]->x, v[2]->x}) - std::min({v[0]->x, v[1]->x, v[2]->x});
    const double h = std::max({v[0]->y, v[1]->y, v[2]->y}) - std::min({v[0]->y, v[1]->y, v[2]->y});
    constexpr double kTilePixels = CoverBuffer::kTile * CoverBuffer::kTile;
    return w * h >= 2 * minOut * kTilePixels;
}

BatchingGl::Box BatchingGl::Around(const Box& a, const Box& b) {
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

int64_t BatchingGl::AreaOf(const Box& b) { return static_cast<int64_t>(b.width) * b.height; }

BatchingGl::Box BatchingGl::BoxOf(const CoverBuffer::TileBox& t) const {
    constexpr int32_t k = CoverBuffer::kTile;
    const int32_t x0 = t.x0 * k, y0 = t.y0 * k;
    const int32_t x1 = std::min((t.x1 + 1) * k, viewport_[2]), y1 = std::min((t.y1 + 1) * k, viewport_[3]);
    return {viewport_[0] + x0, viewport_[1] + y0, x1 - x0, y1 - y0};
}

// Whether each triangle of records from..to is hidden, boxed or kept, into
// verdicts_. The painting thread and its helper judge a half each at the
// same time: both only read the sealed cover buffer and the window
// positions, and each writes only its own records' verdicts.
void BatchingGl::JudgeTriangles(size_t from, size_t to, bool boxes, int minOut, bool pays) {
    const double span = viewport_[2] + viewport_[3];
    for (size_t k = from; k < to; ++k) {
        const Record& rec = records_[k];
        if (rec.mode != GL_TRIANGLES) continue;
        Verdict* verdict = &verdicts_[firstVerdict_[k]];
        for (size_t i = rec.first; i + 3 <= rec.first + rec.count; i += 3, ++verdict) {
            verdict->kind = Verdict::kKept;
            const Window* v[3] = {&window_[index_[i]], &window_[index_[i + 1]], &window_[index_[i + 2]]};
            CoverBuffer::Plane plane;
            double zMin = 0;
            if (!std::isfinite(v[0]->x + v[1]->x + v[2]->x) || !PlaneOf(v, plane, zMin)) continue;
            const double exy = std::max({v[0]->exy, v[1]->exy, v[2]->exy});
            const double ez = std::max({v[0]->ez, v[1]->ez, v[2]->ez});
            const double slope = std::fabs(plane.a) + std::fabs(plane.b);
            // Where the driver rasterises a pixel centre, it lies inside the
            // driver's triangle, whose depth there differs from this plane by
            // at most the corners' error in z plus the slope times their
            // error in x and y.
            const double err = ez + slope * exy + kPlaneError * (1 + slope * span);
            const CoverBuffer::DepthBelow z{plane.a, plane.b, plane.c, err, zMin - err};
            const CoverBuffer::Point t[3] = {{v[0]->x, v[0]->y}, {v[1]->x, v[1]->y}, {v[2]->x, v[2]->y}};
            if (cover_.Hidden(t, kBaseMargin + exy, z)) {
                verdict->kind = Verdict::kHidden;
            } else if (boxes && BoxWorthTrying(v, minOut) &&
                       cover_.ShownTiles(t, kBaseMargin + exy, z, static_cast<uint32_t>(i), verdict->box) &&
                       (pays ? verdict->box.saved : verdict->box.outside) >= minOut) {
                verdict->kind = Verdict::kBoxed;
            }
        }
    }
}

double BatchingGl::LeaveOutOccluded() {
    window_.resize(verts_.size());
    InHalves(verts_.size() / 2, verts_.size(), [this](int, size_t from, size_t to) { ProjectVertices(from, to); });
    cover_.Reset(viewport_[2], viewport_[3]);
    const int cullIndex = CapIndex(Cap::CullFace);
    bool points = false, culled = false;
    for (const Record& r : records_) {
        points = points || (r.count > 0 && r.mode != GL_TRIANGLES);
        culled = culled || r.state.cap[cullIndex] == 1;
    }
    if (points) {
        float lineWidth = 1;
        glGetFloatv(GL_LINE_WIDTH, &lineWidth);
        for (const Record& r : records_)
            if (r.count > 0 && r.mode != GL_TRIANGLES) BlockShowThrough(r, lineWidth);
    }
    int cullFront = 0;
    if (culled) {
        GLint mode = 0, front = 0;
        glGetIntegerv(GL_CULL_FACE_MODE, &mode);
        glGetIntegerv(GL_FRONT_FACE, &front);
        // Window y grows upwards, so counter-clockwise is a positive area.
        const int frontSign = front == GL_CW ? -1 : 1;
        cullFront = mode == GL_BACK ? frontSign : mode == GL_FRONT ? -frontSign : 0;
    }
    AddAllOccluders(cullFront);
    cover_.Seal();

    // The scissor test is the sink's to use only where nothing else has
    // switched it on.
    const bool boxes = !glIsEnabled(GL_SCISSOR_TEST);
    const int minOut = MinTilesBoxedOut();
    const bool pays = (rules_ & kWhereItPays) != 0;  // count only the tiles where the box saves shading
    firstVerdict_.resize(records_.size());
    size_t triangles = 0;
    for (size_t k = 0; k < records_.size(); ++k) {
        firstVerdict_[k] = triangles;
        if (records_[k].mode == GL_TRIANGLES) triangles += records_[k].count / 3;
    }
    verdicts_.resize(triangles);
    InHalves(MiddleRecord(), records_.size(), [this, boxes, minOut, pays](int, size_t from, size_t to) {
        JudgeTriangles(from, to, boxes, minOut, pays);
    });

    split_.clear();
    boxes_.clear();
    uint64_t left = 0;
    double area = 0;
    const Verdict* verdict = verdicts_.data();
    for (Record& rec : records_) {
        if (rec.mode != GL_TRIANGLES) {
            split_.push_back(rec);
            continue;
        }
        size_t out = rec.first;
        size_t run = rec.first;  // the kept triangles since the last boxed ones
        uint32_t boxedGroup = kNoGroup;
        const size_t ownFrom = split_.size();  // the split records of this record
        for (size_t i = rec.first; i + 3 <= rec.first + rec.count; i += 3, ++verdict) {
            if (verdict->kind == Verdict::kHidden) {
                const Window* v[3] = {&window_[index_[i]], &window_[index_[i + 1]], &window_[index_[i + 2]]};
                ++left;
                area += TriangleArea(v[0]->x, v[0]->y, v[1]->x, v[1]->y, v[2]->x, v[2]->y);
                continue;
            }
            if (verdict->kind == Verdict::kBoxed) {
                // Drawn in a call of its own inside the box. Boxed triangles
                // that follow each other share a call, in a box around both,
                // when they belong to one group or their boxes overlap
                // enough that the shared box is no larger than the two.
                const CoverBuffer::TileBox& box = verdict->box;
                ++stats_.trianglesBoxed;
                stats_.tilesBoxedOut += static_cast<uint64_t>(box.outside);
                area += static_cast<double>(box.outside) * CoverBuffer::kTile * CoverBuffer::kTile;
                const Box b = BoxOf(box);
                Box* last = run == out && split_.size() > ownFrom && split_.back().box >= 0
                                ? &boxes_[static_cast<size_t>(split_.back().box)]
                                : nullptr;
                const Box both = last != nullptr ? Around(*last, b) : b;
                if (last != nullptr && (boxedGroup == groupOf_[i] || AreaOf(both) <= AreaOf(*last) + AreaOf(b))) {
                    *last = both;
                    split_.back().count += 3;
                } else {
                    if (out > run) split_.push_back({rec.mode, run, out - run, rec.state});
                    boxes_.push_back(b);
                    split_.push_back({rec.mode, out, 3, rec.state, static_cast<int32_t>(boxes_.size() - 1)});
                }
                boxedGroup = groupOf_[i];
                out = KeepTriangle(i, out);
                run = out;
                continue;
            }
            out = KeepTriangle(i, out);
        }
        if (out > run) split_.push_back({rec.mode, run, out - run, rec.state});
    }
    records_.swap(split_);
    stats_.trianglesOccluded += left;
    return area;
}

}  // namespace ts
