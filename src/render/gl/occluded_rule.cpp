// The occluded rule: triangles hidden behind nearer opaque polygons of the
// same held batch.
//
// Why the picture stays the same. Within the held batch every triangle is drawn
// with the depth test on (GL_LESS, depth writes, no alpha or stencil test, no
// shader program) and every triangle fragment is opaque and written as it is
// (TrianglesOpaque, BlendKeepsOpaque: blending off, or adding with source
// alpha, one minus source alpha). Take a pixel where no point or line of
// the batch may show (their fragments may be translucent: CoverBuffer::Block)
// and its fragments in draw order. A fragment passes exactly when it is nearer
// than the depth stored and everything before it; so at the end of the batch
// the pixel holds the colour and depth of the first of its nearest fragments
// (or, where none is nearer than what the batch started with, what it
// started with). A fragment with a strictly nearer fragment at its pixel is
// never that one, and leaving it out changes neither the pixel nor what any
// later fragment sees.
//
// The nearer fragment is an occluder's: a quad, polygon or triangle of the
// input whose triangles are all in one driver draw call, all firmly facing
// one way (window_geometry::Facing, the covered rule's test too) and drawn, not culled,, with a strictly convex window outline,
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
// Every bound is widened by the driver's rounding, estimated generously
// (window_geometry.h: single-precision vertex transformation, snapping of
// window positions to 1/256 of a pixel, the evaluation of a depth plane in
// single precision over the viewport). The snapping is llvmpipe's: the rule
// runs only there.
//
// Boxed triangles. A triangle that is not hidden at every tile it may touch
// is still hidden at some: there each pixel shows a strictly nearer fragment
// of the batch that is drawn (its occluder's depth there is not below the
// tile's bound, so that occluder is never boxed out of the tile), and the
// triangle's fragments there change nothing. Drawn with the scissor test on,
// in a box that holds every tile where it is not hidden, it loses only such
// fragments: the scissor test discards fragments after the driver has
// rasterised the triangle as it would have, and a draw call that holds part
// of a record's triangles rasterises them as the record's call would (see
// "Clip classes" in clip_classes.cpp). The boxes use the scissor test, so
// they are drawn only while the context has it off (ContextFacts::
// scissorTest, read again after the stream switches a cap the sink does not
// hold back, as it switches the scissor test through the seam): the draw
// loop switches it off after them.
//
// Reads: the held batch (vertices, groups, records), the view (clip matrix,
// viewport, the facing face culling keeps), the facts (opacity over the
// depth test; the line width and the scissor test, outside the seam), and the
// policy (occluded_policy.h), which says how much a box must leave out.

#include "render/gl/occluded_rule.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace ts::batching {

namespace {

using window_geometry::Projected;
constexpr double kBaseMargin = 0.125;  // pixels, beyond the estimated rounding
constexpr double kMinOccluderArea = CoverBuffer::kTile * CoverBuffer::kTile;  // square pixels

}  // namespace

bool OccludedRule::Applies(const HeldBatch& b, const ViewState& view, const ContextFacts& facts) {
    // A viewport too large for the cover buffer's few bytes per tile to stay
    // small (beyond 8192 x 8192 pixels) is drawn without the rule.
    if (view.viewport[2] <= 0 || view.viewport[3] <= 0 || view.viewport[2] > 8192 || view.viewport[3] > 8192)
        return false;
    // Points and lines are kept apart by BlockShowThrough.
    return OpaqueOverDepth(b, facts, true);
}

// Window coordinates of the held vertices from `from` to `to`, with bounds of
// the driver's rounding of them.
void OccludedRule::ProjectVertices(size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        projected_[i] = window_geometry::Project(view_->clip, view_->viewport[2], view_->viewport[3], b_->verts[i].p);
}

// Marks where the record's points or lines may show. A point or line whose
// every vertex lies beyond the near plane, or every vertex beyond the far
// plane, is clipped away; one that reaches behind the eye may show anywhere.
void OccludedRule::BlockShowThrough(const Record& r, float lineWidth) {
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
    const float* m = view_->clip;
    for (size_t i = r.first; i + per <= r.first + r.count; i += per) {
        unsigned nearOut = 1, farOut = 1;
        bool valid = true;
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (size_t k = 0; k < per; ++k) {
            const Vertex& v = b_->verts[b_->index[i + k]];
            const Projected& w = projected_[b_->index[i + k]];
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
void OccludedRule::AddOccluders(const Record& r, const int cullFront, OccluderWork& work) const {
    const int8_t cull = r.state.cap[CapIndex(Cap::CullFace)];
    if (cull == kUnknown || (cull == 1 && cullFront == 0)) return;
    const double span = view_->viewport[2] + view_->viewport[3];
    const size_t end = r.first + r.count;
    work.occluders.clear();
    size_t i = r.first;
    while (i + 3 <= end) {
        const uint32_t g = b_->groupOf[i];
        size_t run = 0;
        while (i + 3 * (run + 1) <= end && b_->groupOf[i + 3 * run] == g) ++run;
        const size_t first = i;
        i += 3 * run;
        if (g == kNoGroup || run != b_->groups[g].triangles || run > kMaxOccluderTriangles) continue;
        const uint32_t* ix = &b_->index[first];
        Occluder o;
        // The outline in order, and the corners that lie on shared edges.
        uint32_t shared[2 * kMaxOccluderTriangles];
        int nShared = 0;
        switch (b_->groups[g].kind) {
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
            const Projected& w = projected_[o.outline[k]];
            const Projected& next = projected_[o.outline[(k + 1) % o.n]];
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
        for (int k = 0; k < nShared && ok; ++k) ok = projected_[shared[k]].inside;
        o.margin = kBaseMargin + exy;
        if (!ok || o.margin > 1) continue;
        // Every triangle firmly of one facing, and drawn.
        int sign = 0;
        for (size_t k = 0; k < run && ok; ++k) {
            const Projected* v[3] = {&projected_[ix[3 * k]], &projected_[ix[3 * k + 1]], &projected_[ix[3 * k + 2]]};
            const window_geometry::Point corners[3] = {{v[0]->x, v[0]->y}, {v[1]->x, v[1]->y}, {v[2]->x, v[2]->y}};
            const int s = window_geometry::Facing(corners, 3, o.margin);
            double zMin = 0;
            ok = (sign == 0 || s == sign) && window_geometry::Drawn(cull == 1, s, cullFront) &&
                 window_geometry::PlaneOf(v, o.planes[k], zMin);
            sign = s;
        }
        if (!ok) continue;
        // A strictly convex outline, turning the way its triangles face.
        window_geometry::Point outline[kMaxOccluderTriangles + 2];
        for (int k = 0; k < o.n; ++k) outline[k] = {projected_[o.outline[k]].x, projected_[o.outline[k]].y};
        if (!window_geometry::StrictlyConvex(outline, static_cast<size_t>(o.n), sign, o.margin)) continue;
        o.nPlanes = static_cast<int>(run);
        double slope = 0;
        for (int k = 0; k < o.nPlanes; ++k) slope = std::max(slope, std::fabs(o.planes[k].a) + std::fabs(o.planes[k].b));
        o.zErr = ez + slope * exy + window_geometry::kPlaneError * (1 + slope * span);
        o.sign = static_cast<int8_t>(sign);
        o.shared = 0;
        o.drawnAt = static_cast<uint32_t>(first);
        work.occluders.push_back(o);
    }
    if (work.occluders.empty()) return;
    ShareEdges(work);

    // Each cluster of occluders joined by shared edges, in turn; a polygon
    // sharing no edge on its own, where it can cover a whole tile.
    work.clusterNext.assign(work.occluders.size(), kNoGroup);
    work.clusterHead.assign(work.occluders.size(), kNoGroup);
    for (uint32_t k = static_cast<uint32_t>(work.occluders.size()); k-- > 0;) {
        const uint32_t c = work.clusters.Root(k);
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
            for (int j = 0; j < o.n; ++j) pts[j] = {projected_[o.outline[j]].x, projected_[o.outline[j]].y};
            if (alone) {
                work.cover->AddOccluder(pts, o.n, o.planes, o.nPlanes, o.margin, o.zErr, o.drawnAt);
            } else {
                work.cover->AddToCluster(pts, o.n, o.shared, o.planes, o.nPlanes, o.margin, o.zErr);
            }
        }
        if (!alone) work.cover->EndCluster();
    }
}

void OccludedRule::AddOccluderRange(size_t from, size_t to, int cullFront, OccluderWork& work) const {
    for (size_t k = from; k < to; ++k) {
        const Record& r = b_->records[k];
        if (r.count > 0 && r.mode == GL_TRIANGLES) AddOccluders(r, cullFront, work);
    }
}

// The record where the batch's triangles are cut in two halves, one for the
// painting thread and one for its helper.
size_t OccludedRule::MiddleRecord() const {
    size_t total = 0, sum = 0, half = 0;
    for (const Record& r : b_->records) total += r.mode == GL_TRIANGLES ? r.count : 0;
    for (; half < b_->records.size() && 2 * sum < total; ++half)
        sum += b_->records[half].mode == GL_TRIANGLES ? b_->records[half].count : 0;
    return half;
}

// part(0, 0, split) on the painting thread while part(1, split, end) runs on
// the helper thread; part(0, 0, end) alone on one core or when split is end.
// Whether the helper took part. The rasteriser's threads have nothing to
// draw while the painting thread works on the rule, so a second core
// would otherwise idle.
template <class Part>
bool OccludedRule::InHalves(size_t split, size_t end, Part&& part) {
    if (split >= end || policy_->Cores() < 2) {
        part(0, size_t{0}, end);
        return false;
    }
    if (!helper_) helper_ = std::make_unique<HelperThread>();
    helper_->RunBeside([&] { part(0, size_t{0}, split); }, [&] { part(1, split, end); });
    ++stats_->helperJobs;
    return true;
}

// Every record's occluders into cover_: the helper's half goes into a buffer
// of its own, taken in afterwards. A tile's bound is the lowest of its
// occluders' in whatever order they come, so the buffer ends as if one
// thread had added them all.
void OccludedRule::AddAllOccluders(int cullFront) {
    const bool shared = InHalves(MiddleRecord(), b_->records.size(), [this, cullFront](int thread, size_t from, size_t to) {
        if (thread == 1) helperCover_.Reset(view_->viewport[2], view_->viewport[3]);
        work_[thread].cover = thread == 0 ? &cover_ : &helperCover_;
        AddOccluderRange(from, to, cullFront, work_[thread]);
    });
    if (shared) cover_.TakeNearer(helperCover_);
}

// Marks the edges that two occluders of the record share: the same two corner
// positions, bit for bit, in opposite order (so that, both facing one way,
// they lie on either side of it), both corners inside the view volume (so
// that clipping cuts neither), and joins their clusters.
void OccludedRule::ShareEdges(OccluderWork& work) const {
    size_t edges = 0;
    for (const Occluder& o : work.occluders) edges += static_cast<size_t>(o.n);
    size_t size = 16;
    while (size < 2 * edges) size *= 2;
    work.edgeTable.assign(size, kNoGroup);
    work.clusters.Reset(work.occluders.size());
    const auto hashOf = [this](uint32_t a, uint32_t b) {
        uint32_t bits[6];
        std::memcpy(bits, b_->verts[a].p, sizeof(float) * 3);
        std::memcpy(bits + 3, b_->verts[b].p, sizeof(float) * 3);
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t v : bits) h = (h ^ v) * 0x100000001B3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    };
    const auto samePlace = [this](uint32_t a, uint32_t b) {
        return std::memcmp(b_->verts[a].p, b_->verts[b].p, sizeof b_->verts[a].p) == 0;
    };
    const size_t mask = size - 1;
    // The table holds occluder k's edge j as k * 16 + j.
    for (uint32_t k = 0; k < work.occluders.size(); ++k) {
        const Occluder& o = work.occluders[k];
        for (int j = 0; j < o.n; ++j) {
            const uint32_t a = o.outline[j], b = o.outline[(j + 1) % o.n];
            if (!projected_[a].inside || !projected_[b].inside) continue;
            size_t h = hashOf(a, b) & mask;
            while (work.edgeTable[h] != kNoGroup) h = (h + 1) & mask;
            work.edgeTable[h] = k * 16 + static_cast<uint32_t>(j);
        }
    }
    for (uint32_t k = 0; k < work.occluders.size(); ++k) {
        Occluder& o = work.occluders[k];
        for (int j = 0; j < o.n; ++j) {
            const uint32_t a = o.outline[j], b = o.outline[(j + 1) % o.n];
            if (!projected_[a].inside || !projected_[b].inside) continue;
            // Its reverse, b to a.
            for (size_t h = hashOf(b, a) & mask; work.edgeTable[h] != kNoGroup; h = (h + 1) & mask) {
                const uint32_t other = work.edgeTable[h] / 16, e = work.edgeTable[h] % 16;
                if (other == k) continue;
                Occluder& p = work.occluders[other];
                const uint32_t pa = p.outline[e], pb = p.outline[(e + 1) % p.n];
                if (p.sign != o.sign || !samePlace(pa, b) || !samePlace(pb, a)) continue;
                o.shared |= 1u << j;
                work.clusters.Join(k, other);
                break;
            }
        }
    }
}

// Whether a triangle is large enough for its box to leave out minOut tiles.
bool OccludedRule::BoxWorthTrying(const Projected* const v[3], int minOut) {
    const double w = std::max({v[0]->x, v[1]->x, v[2]->x}) - std::min({v[0]->x, v[1]->x, v[2]->x});
    const double h = std::max({v[0]->y, v[1]->y, v[2]->y}) - std::min({v[0]->y, v[1]->y, v[2]->y});
    constexpr double kTilePixels = CoverBuffer::kTile * CoverBuffer::kTile;
    return w * h >= 2 * minOut * kTilePixels;
}

Box OccludedRule::Around(const Box& a, const Box& b) {
    const int32_t x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int32_t x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

int64_t OccludedRule::AreaOf(const Box& b) { return static_cast<int64_t>(b.width) * b.height; }

Box OccludedRule::BoxOf(const CoverBuffer::TileBox& t) const {
    constexpr int32_t k = CoverBuffer::kTile;
    const int32_t x0 = t.x0 * k, y0 = t.y0 * k;
    const int32_t x1 = std::min((t.x1 + 1) * k, view_->viewport[2]), y1 = std::min((t.y1 + 1) * k, view_->viewport[3]);
    return {view_->viewport[0] + x0, view_->viewport[1] + y0, x1 - x0, y1 - y0};
}

// Whether each triangle of records from..to is hidden, boxed or kept, into
// verdicts_. The painting thread and its helper judge a half each at the
// same time: both only read the sealed cover buffer and the projected
// positions, and each writes only its own records' verdicts.
void OccludedRule::JudgeTriangles(size_t from, size_t to, bool boxes, int minOut, bool pays) {
    const double span = view_->viewport[2] + view_->viewport[3];
    for (size_t k = from; k < to; ++k) {
        const Record& rec = b_->records[k];
        if (rec.mode != GL_TRIANGLES) continue;
        Verdict* verdict = &verdicts_[firstVerdict_[k]];
        for (size_t i = rec.first; i + 3 <= rec.first + rec.count; i += 3, ++verdict) {
            verdict->kind = Verdict::kKept;
            const Projected* v[3] = {&projected_[b_->index[i]], &projected_[b_->index[i + 1]], &projected_[b_->index[i + 2]]};
            CoverBuffer::Plane plane;
            double zMin = 0;
            if (!std::isfinite(v[0]->x + v[1]->x + v[2]->x) || !window_geometry::PlaneOf(v, plane, zMin)) continue;
            const double exy = std::max({v[0]->exy, v[1]->exy, v[2]->exy});
            const double ez = std::max({v[0]->ez, v[1]->ez, v[2]->ez});
            const double slope = std::fabs(plane.a) + std::fabs(plane.b);
            // Where the driver rasterises a pixel centre, it lies inside the
            // driver's triangle, whose depth there differs from this plane by
            // at most the corners' error in z plus the slope times their
            // error in x and y.
            const double err = ez + slope * exy + window_geometry::kPlaneError * (1 + slope * span);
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

void OccludedRule::Run(HeldBatch& b, const ViewState& view, const ContextFacts& facts, OccludedPolicy& policy,
                       Stats& stats) {
    if (!policy.Pays()) {
        ++stats.occludedSkipped;
        return;
    }
    b_ = &b;
    view_ = &view;
    facts_ = &facts;
    policy_ = &policy;
    stats_ = &stats;
    const auto t0 = std::chrono::steady_clock::now();
    const double area = LeaveOutOccluded();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - t0;
    policy.Judge(area, spent.count());
}

double OccludedRule::LeaveOutOccluded() {
    projected_.resize(b_->verts.size());
    InHalves(b_->verts.size() / 2, b_->verts.size(), [this](int, size_t from, size_t to) { ProjectVertices(from, to); });
    cover_.Reset(view_->viewport[2], view_->viewport[3]);
    bool points = false;
    for (const Record& r : b_->records) points = points || (r.count > 0 && r.mode != GL_TRIANGLES);
    if (points) {
        for (const Record& r : b_->records)
            if (r.count > 0 && r.mode != GL_TRIANGLES) BlockShowThrough(r, facts_->lineWidth);
    }
    const int cullFront = view_->keptFacing;
    AddAllOccluders(cullFront);
    cover_.Seal();

    // The scissor test is the sink's to use only where nothing else has
    // switched it on.
    const bool boxes = !facts_->scissorTest;
    const int minOut = policy_->MinTilesBoxedOut();
    const bool pays = policy_->wherePays();  // count only the tiles where the box saves shading
    firstVerdict_.resize(b_->records.size());
    size_t triangles = 0;
    for (size_t k = 0; k < b_->records.size(); ++k) {
        firstVerdict_[k] = triangles;
        if (b_->records[k].mode == GL_TRIANGLES) triangles += b_->records[k].count / 3;
    }
    verdicts_.resize(triangles);
    InHalves(MiddleRecord(), b_->records.size(), [this, boxes, minOut, pays](int, size_t from, size_t to) {
        JudgeTriangles(from, to, boxes, minOut, pays);
    });

    split_.clear();
    b_->boxes.clear();
    uint64_t left = 0;
    double area = 0;
    const Verdict* verdict = verdicts_.data();
    for (Record& rec : b_->records) {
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
                const Projected* v[3] = {&projected_[b_->index[i]], &projected_[b_->index[i + 1]], &projected_[b_->index[i + 2]]};
                ++left;
                area += window_geometry::TriangleArea({v[0]->x, v[0]->y}, {v[1]->x, v[1]->y}, {v[2]->x, v[2]->y});
                continue;
            }
            if (verdict->kind == Verdict::kBoxed) {
                // Drawn in a call of its own inside the box. Boxed triangles
                // that follow each other share a call, in a box around both,
                // when they belong to one group or their boxes overlap
                // enough that the shared box is no larger than the two.
                const CoverBuffer::TileBox& box = verdict->box;
                ++stats_->trianglesBoxed;
                stats_->tilesBoxedOut += static_cast<uint64_t>(box.outside);
                area += static_cast<double>(box.outside) * CoverBuffer::kTile * CoverBuffer::kTile;
                const Box b = BoxOf(box);
                Box* last = run == out && split_.size() > ownFrom && split_.back().box >= 0
                                ? &b_->boxes[static_cast<size_t>(split_.back().box)]
                                : nullptr;
                const Box both = last != nullptr ? Around(*last, b) : b;
                if (last != nullptr && (boxedGroup == b_->groupOf[i] || AreaOf(both) <= AreaOf(*last) + AreaOf(b))) {
                    *last = both;
                    split_.back().count += 3;
                } else {
                    if (out > run) split_.push_back({rec.mode, run, out - run, rec.state});
                    b_->boxes.push_back(b);
                    split_.push_back({rec.mode, out, 3, rec.state, static_cast<int32_t>(b_->boxes.size() - 1)});
                }
                boxedGroup = b_->groupOf[i];
                out = b_->KeepTriangle(i, out);
                run = out;
                continue;
            }
            out = b_->KeepTriangle(i, out);
        }
        if (out > run) split_.push_back({rec.mode, run, out - run, rec.state});
    }
    b_->records.swap(split_);
    stats_->trianglesOccluded += left;
    return area;
}

}  // namespace ts
