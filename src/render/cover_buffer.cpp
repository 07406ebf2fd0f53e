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

}  // namespace

void CoverBuffer::Reset(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    tx_ = width_ / kTile;
    ty_ = height_ / kTile;
    all_ = false;
    sealed_ = false;
    z_.assign(static_cast<size_t>(tx_) * static_cast<size_t>(ty_), kInf);
    blocked_.assign(z_.size(), 0);
    stamp_.assign(z_.size(), 0);
    inside_.assign(z_.size(), 0);
    clusterZ_.assign(z_.size(), 0);
    touched_.clear();
    touched_.reserve(z_.size());
    cluster_ = 0;
}

void CoverBuffer::BeginCluster() {
    ++cluster_;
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
    double lo[2], hi[2];
    Edge edges[16];
    if (!EdgesOf(outline, n, edges, lo, hi)) return;
    double planeSpread[16];
    for (int k = 0; k < nPlanes; ++k) planeSpread[k] = (std::fabs(planes[k].a) + std::fabs(planes[k].b)) * kHalfSpan;

    // Row by row, the tiles where a condition holds for every edge, each
    // condition being a x e.x + (the rest) >= 0 at a point of the tile: a
    // range of tiles per edge, met together.
    struct Range {
        double lo, hi;
        // Keeps the tiles whose point at x = kTile tx + off satisfies
        // a x + k >= 0; inv = 1 / (kTile a).
        void Meet(double a, double inv, double off, double k) {
            if (a > 0) {
                lo = std::max(lo, std::ceil(-k * inv - off / kTile));
            } else if (a < 0) {
                hi = std::min(hi, std::floor(-k * inv - off / kTile));
            } else if (k < 0) {
                hi = -1;
            }
        }
    };
    constexpr double kLow = 0.5, kHigh = kTile - 0.5, kMid = kTile / 2.0;
    // Per edge: 1 / (kTile a), and the touch test's tolerance, widened by far
    // more than the rounding in Meet so that no tile it may touch is missed.
    // An edge within 1e-9 of horizontal is taken as horizontal, its x term
    // (at most |a| times the window's width) moved into the tolerances, so
    // that 1 / (kTile a) stays finite.
    double slope[16], inverse[16], touchSlack[16], inSlack[16];
    for (int i = 0; i < n; ++i) {
        const Edge& e = edges[i];
        const bool flat = std::fabs(e.a) <= 1e-9 * std::fabs(e.b);
        slope[i] = flat ? 0 : e.a;
        inverse[i] = flat ? 0 : 1 / (kTile * e.a);
        const double xTerm = flat ? std::fabs(e.a) * (width_ + kTile) : 0;
        touchSlack[i] = margin * e.len + xTerm +
                        1e-9 * (std::fabs(e.a) * width_ + std::fabs(e.b) * height_ + std::fabs(e.c));
        inSlack[i] = margin * e.len + xTerm;
    }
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
            const Edge& e = edges[i];
            const double a = slope[i], inv = inverse[i];
            touch.Meet(a, inv, a > 0 ? kHigh : kLow, e.b * (e.b > 0 ? yc1 : yc0) + e.c + touchSlack[i]);
            const double worst = e.b * (e.b > 0 ? yc0 : yc1) + e.c - inSlack[i];
            whole.Meet(a, inv, a > 0 ? kLow : kHigh, worst);
            if ((shared >> i & 1u) == 0) in.Meet(a, inv, a > 0 ? kLow : kHigh, worst);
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
            if (!(in.lo <= x && x <= in.hi)) inside_[t] &= 2;
            if ((inside_[t] & 1) == 0) continue;
            if ((inside_[t] & 2) == 0) {
                if (whole.lo <= x && x <= whole.hi) {
                    inside_[t] |= 2;
                } else if (HoldsAPoint(edges, n, margin, tx * kTile + kMid, yc)) {
                    inside_[t] |= 2;
                }
            }
            const double xc = tx * kTile + kMid;
            double zMax = -kInf;
            for (int k = 0; k < nPlanes; ++k) {
                const Plane& p = planes[k];
                zMax = std::max(zMax, std::min(p.a * xc + p.b * yc + p.c + planeSpread[k], p.zMax));
            }
            clusterZ_[t] = std::max(clusterZ_[t], zMax + zErr);
        }
    }
}

void CoverBuffer::EndCluster() {
    for (uint32_t t : touched_)
        if (inside_[t] == 3 && clusterZ_[t] < z_[t]) z_[t] = clusterZ_[t];
    touched_.clear();
}

void CoverBuffer::Seal() {
    for (size_t i = 0; i < z_.size(); ++i)
        if (blocked_[i] != 0) z_[i] = kInf;
    bx_ = (tx_ + kBlock - 1) / kBlock;
    by_ = (ty_ + kBlock - 1) / kBlock;
    blockMax_.assign(static_cast<size_t>(bx_) * static_cast<size_t>(by_), -kInf);
    for (int y = 0; y < ty_; ++y)
        for (int x = 0; x < tx_; ++x) {
            double& m = blockMax_[static_cast<size_t>(y / kBlock) * static_cast<size_t>(bx_) + static_cast<size_t>(x / kBlock)];
            m = std::max(m, z_[static_cast<size_t>(y) * static_cast<size_t>(tx_) + static_cast<size_t>(x)]);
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
                              double margin, double zErr) {
    if (n < 3 || n > 16 || nPlanes < 1 || all_) return;
    double lo[2], hi[2];
    Edge edges[16];
    if (!EdgesOf(outline, n, edges, lo, hi)) return;

    // Tile rows whose pixel centres may lie inside.
    const int y0 = std::max(0, static_cast<int>(std::floor((lo[1] - 0.5) / kTile)));
    const int y1 = std::min(ty_ - 1, static_cast<int>(std::floor((hi[1] - 0.5) / kTile)));
    for (int ty = y0; ty <= y1; ++ty) {
        const double yc0 = ty * kTile + 0.5, yc1 = yc0 + kTile - 1;
        // The tiles of the row whose four outer pixel centres (and so all of
        // them) lie `margin` inside every edge.
        double xLo = 0, xHi = tx_ - 1;
        bool empty = false;
        for (int i = 0; i < n && !empty; ++i) {
            const Edge& e = edges[i];
            const double rest = margin * e.len - e.c - e.b * (e.b > 0 ? yc0 : yc1);
            if (e.a > 0) {
                xLo = std::max(xLo, std::ceil((rest / e.a - 0.5) / kTile));
            } else if (e.a < 0) {
                xHi = std::min(xHi, std::floor((rest / e.a - (kTile - 0.5)) / kTile));
            } else if (rest > 0) {
                empty = true;
            }
        }
        if (empty || !(xLo <= xHi)) continue;
        const int a = static_cast<int>(xLo), b = static_cast<int>(xHi);
        const double yc = ty * kTile + kTile / 2.0;
        double* row = &z_[static_cast<size_t>(ty) * static_cast<size_t>(tx_)];
        for (int tx = a; tx <= b; ++tx) {
            const double xc = tx * kTile + kTile / 2.0;
            double zMax = -kInf;
            for (int k = 0; k < nPlanes; ++k) {
                const Plane& p = planes[k];
                const double atCentre = p.a * xc + p.b * yc + p.c;
                const double top = atCentre + (std::fabs(p.a) + std::fabs(p.b)) * kHalfSpan;
                zMax = std::max(zMax, std::min(top, p.zMax));
            }
            zMax += zErr;
            if (zMax < row[tx]) row[tx] = zMax;
        }
    }
}

bool CoverBuffer::Hidden(const Point t[3], double margin, double zLower) const {
    if (all_ || !sealed_ || !std::isfinite(zLower)) return false;
    const double area = (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[2].x - t[0].x) * (t[1].y - t[0].y);
    if (!std::isfinite(area) || area == 0) return false;
    double lo[2] = {kInf, kInf}, hi[2] = {-kInf, -kInf};
    for (int i = 0; i < 3; ++i) {
        lo[0] = std::min(lo[0], t[i].x);
        lo[1] = std::min(lo[1], t[i].y);
        hi[0] = std::max(hi[0], t[i].x);
        hi[1] = std::max(hi[1], t[i].y);
    }
    // Only whole tiles are known: everything the triangle may touch lies in
    // them (and so in the viewport).
    if (!(lo[0] - margin >= 0 && lo[1] - margin >= 0 && hi[0] + margin <= tx_ * kTile &&
          hi[1] + margin <= ty_ * kTile))
        return false;
    const double sign = area > 0 ? 1 : -1;
    Edge edges[3] = {EdgeOf(t[0], t[1], sign), EdgeOf(t[1], t[2], sign), EdgeOf(t[2], t[0], sign)};
    double spread[3];
    for (int k = 0; k < 3; ++k) {
        spread[k] = (std::fabs(edges[k].a) + std::fabs(edges[k].b)) * kHalfSpan + margin * edges[k].len;
    }
    const double need = zLower - kDepthStep;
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
                    if (z_[rowAt + static_cast<size_t>(tx)] < need) continue;
                    // Not covered: it must lie apart, all of its pixel
                    // centres more than `margin` outside one edge.
                    const double xc = tx * kTile + kTile / 2.0;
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

}  // namespace ts
