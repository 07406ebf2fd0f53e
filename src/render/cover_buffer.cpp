#include "render/cover_buffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ts {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kHalfSpan = (CoverBuffer::kTile - 1) / 2.0;  // tile centre to its outer pixel centres

// Two depths further apart than this are stored as different values of a
// 24-bit depth buffer, rounded or truncated.
constexpr double kDepthStep = 4.0 / 16777216.0;

// An edge as f(x, y) = a x + b y + c, positive inside.
struct Edge {
    double a, b, c, len;
};

Edge EdgeOf(const CoverBuffer::Point& p, const CoverBuffer::Point& q, double sign) {
    Edge e;
    e.a = -sign * (q.y - p.y);
    e.b = sign * (q.x - p.x);
    e.c = -e.a * p.x - e.b * p.y;
    e.len = std::sqrt(e.a * e.a + e.b * e.b);
    return e;
}

// A polygon's edges, positive inside whichever way round it goes, and its
// bounding box; false for one of no area.
bool EdgesOf(const CoverBuffer::Point* outline, int n, Edge* edges, double lo[2], double hi[2]) {
    double area = 0;
    lo[0] = lo[1] = kInf;
    hi[0] = hi[1] = -kInf;
    for (int i = 0; i < n; ++i) {
        const CoverBuffer::Point& p = outline[i];
        const CoverBuffer::Point& q = outline[(i + 1) % n];
        area += p.x * q.y - q.x * p.y;
        lo[0] = std::min(lo[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], p.y);
    }
    if (!std::isfinite(area) || area == 0) return false;
    const double sign = area > 0 ? 1 : -1;
    for (int i = 0; i < n; ++i) edges[i] = EdgeOf(outline[i], outline[(i + 1) % n], sign);
    return true;
}

// The tile column's pixel centres, from a tile's left edge: the first, the
// last, and the tile's centre.
constexpr double kLow = 0.5, kHigh = CoverBuffer::kTile - 0.5, kMid = CoverBuffer::kTile / 2.0;

// A range of tiles in a row, narrowed condition by condition.
struct Range {
    double lo, hi;
    // Keeps the tiles whose point at x = kTile tx + off satisfies a x + k >= 0;
    // inv = 1 / (kTile a).
    void Meet(double a, double inv, double off, double k) {
        if (a > 0) {
            lo = std::max(lo, std::ceil(-k * inv - off / CoverBuffer::kTile));
        } else if (a < 0) {
            hi = std::min(hi, std::floor(-k * inv - off / CoverBuffer::kTile));
        } else if (k < 0) {
            hi = -1;
        }
    }
    bool Holds(double x) const { return lo <= x && x <= hi; }
};

// A polygon's edges as the row ranges use them: a, 1 / (kTile a), and the
// tolerances of "may touch" (widened by far more than the rounding in Meet,
// so that no tile it may touch is missed) and of "inside". An edge within
// 1e-9 of horizontal is taken as horizontal, its x term (at most |a| times
// the viewport's width) moved into the tolerances, so that 1 / (kTile a) stays
// finite.
struct RowEdges {
    double slope[16], inverse[16], touchSlack[16], inSlack[16];
    void Init(const Edge* edges, int n, double margin, int width, int height) {
        for (int i = 0; i < n; ++i) {
            const Edge& e = edges[i];
            const bool flat = std::fabs(e.a) <= 1e-9 * std::fabs(e.b);
            slope[i] = flat ? 0 : e.a;
            inverse[i] = flat ? 0 : 1 / (CoverBuffer::kTile * e.a);
            const double xTerm = flat ? std::fabs(e.a) * (width + CoverBuffer::kTile) : 0;
            touchSlack[i] = margin * e.len + xTerm +
                            1e-9 * (std::fabs(e.a) * width + std::fabs(e.b) * height + std::fabs(e.c));
            inSlack[i] = margin * e.len + xTerm;
        }
    }
    // Narrows `in` to the tiles of the row (outer pixel centres at yc0 and
    // yc1) whose pixel centres all lie `margin` inside edge i.
    void Inside(const Edge& e, int i, double yc0, double yc1, Range& in) const {
        const double a = slope[i];
        in.Meet(a, inverse[i], a > 0 ? kLow : kHigh, e.b * (e.b > 0 ? yc0 : yc1) + e.c - inSlack[i]);
    }
    // Narrows `touch` to the tiles not wholly `margin` outside edge i.
    void Touch(const Edge& e, int i, double yc0, double yc1, Range& touch) const {
        const double a = slope[i];
        touch.Meet(a, inverse[i], a > 0 ? kHigh : kLow, e.b * (e.b > 0 ? yc1 : yc0) + e.c + touchSlack[i]);
    }
};

// How far each plane rises from a tile's centre to its outer pixel centres.
void PlaneSpreads(const CoverBuffer::Plane* planes, int n, double* spread) {
    for (int k = 0; k < n; ++k) spread[k] = (std::fabs(planes[k].a) + std::fabs(planes[k].b)) * kHalfSpan;
}

// The largest depth of the planes' triangles over the tile centred at
// (xc, yc): each plane's highest point there, or its corners' largest depth.
double TileBound(const CoverBuffer::Plane* planes, const double* spread, int n, double xc, double yc) {
    double zMax = -kInf;
    for (int k = 0; k < n; ++k) {
        const CoverBuffer::Plane& p = planes[k];
        zMax = std::max(zMax, std::min(p.a * xc + p.b * yc + p.c + spread[k], p.zMax));
    }
    return zMax;
}

// An occluder's outline and planes, made ready for the row ranges; ok is
// false for one of no area.
struct Shape {
    Edge edges[16];
    double lo[2], hi[2];
    double planeSpread[16];
    RowEdges rows;
    bool ok;
    Shape(const CoverBuffer::Point* outline, int n, const CoverBuffer::Plane* planes, int nPlanes,
          double margin, int width, int height) {
        ok = EdgesOf(outline, n, edges, lo, hi);
        if (!ok) return;
        PlaneSpreads(planes, nPlanes, planeSpread);
        rows.Init(edges, n, margin, width, height);
    }
};

}  // namespace

void CoverBuffer::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    tx_ = width_ / kTile;
    ty_ = height_ / kTile;
    all_ = false;
    sealed_ = false;
    z_.assign(static_cast<size_t>(tx_) * static_cast<size_t>(ty_), kInf);
    drawnAt_.assign(z_.size(), 0);
    blocked_.assign(z_.size(), 0);
    stamp_.assign(z_.size(), 0);
    inside_.assign(z_.size(), 0);
    clusterZ_.assign(z_.size(), 0);
    touched_.clear();
    touched_.reserve(z_.size());
    cluster_ = 0;
}

void CoverBuffer::BeginCluster(uint32_t drawnAt) {
    ++cluster_;
    clusterAt_ = drawnAt;
    touched_.clear();
}

// Whether the polygon of these edges holds, `margin` inside, the tile's
// centre (xc, yc) or one of its outer pixel centres.
static bool HoldsAPoint(const Edge* edges, int n, double margin, double xc, double yc) {
    unsigned holds = 0x1F;
    for (int i = 0; i < n && holds != 0; ++i) {
        const Edge& e = edges[i];
        const double f = e.a * xc + e.b * yc + e.c;
        const double need = margin * e.len, ax = e.a * kHalfSpan, by = e.b * kHalfSpan;
        const double at[5] = {f, f - ax - by, f + ax - by, f - ax + by, f + ax + by};
        for (int k = 0; k < 5; ++k)
            if (at[k] < need) holds &= ~(1u << k);
    }
    return holds != 0;
}

void CoverBuffer::AddToCluster(const Point* outline, int n, uint32_t shared, const Plane* planes,
                               int nPlanes, double margin, double zErr) {
    if (n < 3 || n > 16 || nPlanes < 1 || all_) return;
    // Row by row, the tiles where a condition holds for every edge: a range
    // of tiles per edge, met together.
    const Shape shape(outline, n, planes, nPlanes, margin, width_, height_);
    if (!shape.ok) return;
    const Edge* edges = shape.edges;
    const double *lo = shape.lo, *hi = shape.hi, *planeSpread = shape.planeSpread;
    const RowEdges& rows = shape.rows;
    const int y0 = std::max(0, static_cast<int>(std::floor((lo[1] - margin) / kTile)));
    const int y1 = std::min(ty_ - 1, static_cast<int>(std::floor((hi[1] + margin) / kTile)));
    for (int ty = y0; ty <= y1; ++ty) {
        const double yc0 = ty * kTile + kLow, yc1 = ty * kTile + kHigh, yc = ty * kTile + kMid;
        const Range all{0, static_cast<double>(tx_ - 1)};
        // touch: not all pixel centres `margin` outside one edge; in: all
        // `margin` inside every outer edge; whole: all `margin` inside every
        // edge.
        Range touch = all, in = all, whole = all;
        for (int i = 0; i < n; ++i) {
            rows.Touch(edges[i], i, yc0, yc1, touch);
            rows.Inside(edges[i], i, yc0, yc1, whole);
            if ((shared >> i & 1u) == 0) rows.Inside(edges[i], i, yc0, yc1, in);
        }
        if (!(touch.lo <= touch.hi)) continue;
        const int a = static_cast<int>(touch.lo), b = static_cast<int>(touch.hi);
        const size_t rowAt = static_cast<size_t>(ty) * static_cast<size_t>(tx_);
        for (int tx = a; tx <= b; ++tx) {
            const size_t t = rowAt + static_cast<size_t>(tx);
            if (stamp_[t] != cluster_) {
                stamp_[t] = cluster_;
                inside_[t] = 1;
                clusterZ_[t] = -kInf;
                touched_.push_back(static_cast<uint32_t>(t));
            }
            const double x = tx;
            if (!in.Holds(x)) inside_[t] &= 2;
            if ((inside_[t] & 1) == 0) continue;
            const double xc = tx * kTile + kMid;
            if ((inside_[t] & 2) == 0 && (whole.Holds(x) || HoldsAPoint(edges, n, margin, xc, yc))) inside_[t] |= 2;
            clusterZ_[t] = std::max(clusterZ_[t], TileBound(planes, planeSpread, nPlanes, xc, yc) + zErr);
        }
    }
}

void CoverBuffer::EndCluster() {
    for (uint32_t t : touched_)
        if (inside_[t] == 3 && clusterZ_[t] < z_[t]) {
            z_[t] = clusterZ_[t];
            drawnAt_[t] = clusterAt_;
        }
    touched_.clear();
}

void CoverBuffer::TakeNearer(const CoverBuffer& other) {
    if (other.z_.size() != z_.size()) return;
    for (size_t i = 0; i < z_.size(); ++i) {
        if (other.z_[i] < z_[i]) {
            z_[i] = other.z_[i];
            drawnAt_[i] = other.drawnAt_[i];
        }
    }
}

void CoverBuffer::Seal() {
    for (size_t i = 0; i < z_.size(); ++i)
        if (blocked_[i] != 0) z_[i] = kInf;
    bx_ = (tx_ + kBlock - 1) / kBlock;
    by_ = (ty_ + kBlock - 1) / kBlock;
    blockMax_.assign(static_cast<size_t>(bx_) * static_cast<size_t>(by_), -kInf);
    blockMin_.assign(blockMax_.size(), kInf);
    for (int y = 0; y < ty_; ++y)
        for (int x = 0; x < tx_; ++x) {
            const size_t b = static_cast<size_t>(y / kBlock) * static_cast<size_t>(bx_) + static_cast<size_t>(x / kBlock);
            const double z = z_[static_cast<size_t>(y) * static_cast<size_t>(tx_) + static_cast<size_t>(x)];
            blockMax_[b] = std::max(blockMax_[b], z);
            blockMin_[b] = std::min(blockMin_[b], z);
        }
    sealed_ = true;
}

void CoverBuffer::Block(double x0, double y0, double x1, double y1) {
    if (!(x0 <= x1 && y0 <= y1)) {  // NaN or an empty box: assume the worst
        all_ = true;
        return;
    }
    const double lx = std::floor(x0 / kTile), hx = std::floor(x1 / kTile);
    const double ly = std::floor(y0 / kTile), hy = std::floor(y1 / kTile);
    if (hx < 0 || hy < 0 || lx >= tx_ || ly >= ty_) return;
    const int ax = static_cast<int>(std::max(lx, 0.0)), bx = static_cast<int>(std::min<double>(hx, tx_ - 1));
    const int ay = static_cast<int>(std::max(ly, 0.0)), by = static_cast<int>(std::min<double>(hy, ty_ - 1));
    for (int y = ay; y <= by; ++y)
        for (int x = ax; x <= bx; ++x) blocked_[static_cast<size_t>(y) * static_cast<size_t>(tx_) + static_cast<size_t>(x)] = 1;
}

void CoverBuffer::AddOccluder(const Point* outline, int n, const Plane* planes, int nPlanes,
                              double margin, double zErr, uint32_t drawnAt) {
    if (n < 3 || n > 16 || nPlanes < 1 || all_) return;
    const Shape shape(outline, n, planes, nPlanes, margin, width_, height_);
    if (!shape.ok) return;
    // Tile rows whose pixel centres may lie inside; in each, the tiles whose
    // pixel centres all lie `margin` inside every edge.
    const int y0 = std::max(0, static_cast<int>(std::floor((shape.lo[1] - kLow) / kTile)));
    const int y1 = std::min(ty_ - 1, static_cast<int>(std::floor((shape.hi[1] - kLow) / kTile)));
    for (int ty = y0; ty <= y1; ++ty) {
        const double yc0 = ty * kTile + kLow, yc1 = ty * kTile + kHigh, yc = ty * kTile + kMid;
        Range in{0, static_cast<double>(tx_ - 1)};
        for (int i = 0; i < n; ++i) shape.rows.Inside(shape.edges[i], i, yc0, yc1, in);
        if (!(in.lo <= in.hi)) continue;
        double* row = &z_[static_cast<size_t>(ty) * static_cast<size_t>(tx_)];
        for (int tx = static_cast<int>(in.lo); tx <= static_cast<int>(in.hi); ++tx) {
            const double zMax = TileBound(planes, shape.planeSpread, nPlanes, tx * kTile + kMid, yc) + zErr;
            if (zMax < row[tx]) {
                row[tx] = zMax;
                drawnAt_[static_cast<size_t>(ty) * static_cast<size_t>(tx_) + static_cast<size_t>(tx)] = drawnAt;
            }
        }
    }
}

// The depth that a tile's bound must lie below for the triangle's fragments
// there to have a strictly nearer one: the triangle's lowest depth at the
// tile's pixel centres, less what the depth buffer rounds away.
static double TileNeed(const CoverBuffer::DepthBelow& z, double spread, double xc, double yc) {
    return std::max(z.lower, z.a * xc + z.b * yc + z.c - spread) - kDepthStep;
}

// TileNeed's spread: how far the triangle's depth may fall from a tile's
// centre to its outer pixel centres, with its error.
static double DepthSpread(const CoverBuffer::DepthBelow& z) {
    return (std::fabs(z.a) + std::fabs(z.b)) * kHalfSpan + z.err;
}

bool CoverBuffer::Hidden(const Point t[3], double margin, const DepthBelow& z) const {
    const double zLower = z.lower;
    if (all_ || !sealed_ || !std::isfinite(zLower)) return false;
    double lo[2], hi[2];
    Edge edges[3];
    if (!EdgesOf(t, 3, edges, lo, hi)) return false;
    // Only whole tiles are known: everything the triangle may touch lies in
    // them (and so in the viewport).
    if (!(lo[0] - margin >= 0 && lo[1] - margin >= 0 && hi[0] + margin <= tx_ * kTile &&
          hi[1] + margin <= ty_ * kTile))
        return false;
    double spread[3];
    for (int k = 0; k < 3; ++k) {
        spread[k] = (std::fabs(edges[k].a) + std::fabs(edges[k].b)) * kHalfSpan + margin * edges[k].len;
    }
    const double need = zLower - kDepthStep;
    const double zSpread = DepthSpread(z);
    const int x0 = static_cast<int>(std::floor((lo[0] - margin) / kTile));
    const int x1 = std::min(tx_ - 1, static_cast<int>(std::floor((hi[0] + margin) / kTile)));
    const int y0 = static_cast<int>(std::floor((lo[1] - margin) / kTile));
    const int y1 = std::min(ty_ - 1, static_cast<int>(std::floor((hi[1] + margin) / kTile)));
    // Blocks of tiles all nearer than needed pass at once.
    for (int by = y0 / kBlock; by <= y1 / kBlock; ++by) {
        for (int bx = x0 / kBlock; bx <= x1 / kBlock; ++bx) {
            if (blockMax_[static_cast<size_t>(by) * static_cast<size_t>(bx_) + static_cast<size_t>(bx)] < need)
                continue;
            const int ya = std::max(y0, by * kBlock), yb = std::min(y1, by * kBlock + kBlock - 1);
            const int xa = std::max(x0, bx * kBlock), xb = std::min(x1, bx * kBlock + kBlock - 1);
            for (int ty = ya; ty <= yb; ++ty) {
                const double yc = ty * kTile + kTile / 2.0;
                const size_t rowAt = static_cast<size_t>(ty) * static_cast<size_t>(tx_);
                for (int tx = xa; tx <= xb; ++tx) {
                    const double bound = z_[rowAt + static_cast<size_t>(tx)];
                    if (bound < need) continue;
                    const double xc = tx * kTile + kTile / 2.0;
                    if (bound < TileNeed(z, zSpread, xc, yc)) continue;
                    // Not covered: it must lie apart, all of its pixel
                    // centres more than `margin` outside one edge.
                    bool apart = false;
                    for (int k = 0; k < 3 && !apart; ++k)
                        apart = edges[k].a * xc + edges[k].b * yc + edges[k].c + spread[k] < 0;
                    if (!apart) return false;
                }
            }
        }
    }
    return true;
}

bool CoverBuffer::ShownTiles(const Point t[3], double margin, const DepthBelow& z, uint32_t drawnAt,
                             TileBox& box) const {
    if (all_ || !sealed_ || !std::isfinite(z.lower)) return false;
    Edge edges[3];
    double lo[2], hi[2];
    if (!EdgesOf(t, 3, edges, lo, hi)) return false;
    const int y0 = std::max(0, static_cast<int>(std::floor((lo[1] - margin) / kTile)));
    const int y1 = std::min(ty_ - 1, static_cast<int>(std::floor((hi[1] + margin) / kTile)));
    const int x0 = std::max(0, static_cast<int>(std::floor((lo[0] - margin) / kTile)));
    const int x1 = std::min(tx_ - 1, static_cast<int>(std::floor((hi[0] + margin) / kTile)));
    if (y0 > y1 || x0 > x1) return false;
    // Nothing to find where no tile it may touch is covered.
    bool some = false;
    for (int by = y0 / kBlock; by <= y1 / kBlock && !some; ++by)
        for (int bx = x0 / kBlock; bx <= x1 / kBlock && !some; ++bx)
            some = blockMin_[static_cast<size_t>(by) * static_cast<size_t>(bx_) + static_cast<size_t>(bx)] < kInf;
    if (!some) return false;
    RowEdges rows;
    rows.Init(edges, 3, margin, width_, height_);
    const double zSpread = DepthSpread(z);
    // Row by row, the tiles it may touch (a range, as the triangle is
    // convex), and the box of those where it is not hidden.
    constexpr int kMaxRows = 8192 / kTile;
    int reach[2 * kMaxRows];  // per row: the range it may touch
    const bool kept = y1 - y0 < kMaxRows;
    TileBox b{tx_, ty_, -1, -1, 0, 0};
    int touched = 0, later = 0;
    for (int ty = y0; ty <= y1; ++ty) {
        const double yc0 = ty * kTile + kLow, yc1 = ty * kTile + kHigh, yc = ty * kTile + kMid;
        Range touch{static_cast<double>(x0), static_cast<double>(x1)};
        for (int i = 0; i < 3; ++i) rows.Touch(edges[i], i, yc0, yc1, touch);
        int a = 0, c = -1;
        if (touch.lo <= touch.hi) {
            a = static_cast<int>(touch.lo);
            c = static_cast<int>(touch.hi);
        }
        if (kept) {
            reach[2 * (ty - y0)] = a;
            reach[2 * (ty - y0) + 1] = c;
        }
        touched += c - a + 1;
        const double* row = &z_[static_cast<size_t>(ty) * static_cast<size_t>(tx_)];
        const uint32_t* at = &drawnAt_[static_cast<size_t>(ty) * static_cast<size_t>(tx_)];
        for (int tx = a; tx <= c; ++tx) {
            if (row[tx] < TileNeed(z, zSpread, tx * kTile + kMid, yc)) {
                later += at[tx] > drawnAt ? 1 : 0;
                continue;
            }
            b.x0 = std::min(b.x0, tx);
            b.x1 = std::max(b.x1, tx);
            b.y0 = std::min(b.y0, ty);
            b.y1 = std::max(b.y1, ty);
        }
    }
    // The pixels past the last whole tile (where the viewport's width or
    // height is not a multiple of the tile) are not known: where the
    // triangle may reach them, the box takes them in, over the triangle's
    // whole span along that side.
    const int x1All = std::min(tx_, static_cast<int>(std::floor((hi[0] + margin) / kTile)));
    const int y1All = std::min(ty_, static_cast<int>(std::floor((hi[1] + margin) / kTile)));
    if (x1All == tx_ && width_ > tx_ * kTile) {
        b.x1 = tx_;
        b.x0 = std::min(b.x0, tx_);
        b.y0 = std::min(b.y0, y0);
        b.y1 = std::max(b.y1, y1All);
    }
    if (y1All == ty_ && height_ > ty_ * kTile) {
        b.y1 = ty_;
        b.y0 = std::min(b.y0, ty_);
        b.x0 = std::min(b.x0, x0);
        b.x1 = std::max(b.x1, x1All);
    }
    if (b.x1 < 0 || !kept) return false;
    int inside = 0, laterInside = 0;
    for (int ty = b.y0; ty <= std::min(b.y1, y1); ++ty) {
        const int a = std::max(b.x0, reach[2 * (ty - y0)]), c = std::min(b.x1, reach[2 * (ty - y0) + 1]);
        inside += std::max(0, c - a + 1);
        const size_t rowAt = static_cast<size_t>(ty) * static_cast<size_t>(tx_);
        const double yc = ty * kTile + kMid;
        for (int tx = a; tx <= c; ++tx) {
            laterInside += drawnAt_[rowAt + static_cast<size_t>(tx)] > drawnAt &&
                                   z_[rowAt + static_cast<size_t>(tx)] < TileNeed(z, zSpread, tx * kTile + kMid, yc)
                               ? 1
                               : 0;
        }
    }
    b.outside = touched - inside;
    b.saved = later - laterInside;
    if (b.outside == 0) return false;
    box = b;
    return true;
}

}  // namespace ts
