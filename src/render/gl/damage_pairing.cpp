// What changed between two frames for the damage rule (damage_rule.cpp holds
// the rule and its proof): the primitives of this frame and the last one
// paired in order, equal bit for bit and drawn in equal state, and the
// window box of every primitive left unpaired, widened by the bound of the
// driver's arithmetic.
//
// Reads: the two frames as recorded, the window size.

#include "render/gl/damage_rule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts {

using damage::Context;
using damage::Frame;
using damage::Op;
using damage::Piece;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

}  // namespace

// ---- What changed ---------------------------------------------------------------

bool DamageGl::SamePiece(const Frame& a, const Piece& pa, const Frame& b, const Piece& pb) const {
    return pa.key == pb.key && pa.count == pb.count && pa.kind == pb.kind &&
           damage::SameContext(a.contexts[pa.context], b.contexts[pb.context]) &&
           std::memcmp(&a.verts[pa.first], &b.verts[pb.first], sizeof(batching::Vertex) * pa.count) == 0;
}

// A table of the frame's pieces by key; each chain in the pieces' order.
void DamageGl::BuildTable(const Frame& f, std::vector<uint32_t>& head, std::vector<uint32_t>& next) {
    size_t size = 1024;
    while (size < 2 * f.pieces.size()) size *= 2;
    head.assign(size, kNone);
    next.resize(f.pieces.size());
    for (size_t i = f.pieces.size(); i-- > 0;) {
        const size_t slot = f.pieces[i].key & (size - 1);
        next[i] = head[slot];
        head[slot] = static_cast<uint32_t>(i);
    }
}

// The first piece of `in`, at `from` or later, equal to `piece` of `of`.
uint32_t DamageGl::Find(const Frame& in, const std::vector<uint32_t>& head, const std::vector<uint32_t>& next,
                        uint32_t from, const Frame& of, const Piece& piece) const {
    int steps = 0;
    for (uint32_t i = head[piece.key & (head.size() - 1)]; i != kNone && steps < 64; i = next[i], ++steps) {
        if (i < from) continue;
        if (SamePiece(in, in.pieces[i], of, piece)) return i;
    }
    return kNone;
}

DamageGl::Box DamageGl::BoxOf(const Frame& f, const Piece& p) const {
    const Box whole{0, 0, width_, height_};
    const Context& c = f.contexts[p.context];
    if (!c.matrixKnown) return whole;
    float size = 0;
    std::memcpy(&size, &c.pointSizeBits, 4);
    if (!(size >= 0 && size < 1e4f)) size = 1e4f;
    const double widen = 1 + std::max<double>(size, lineWidth_) / 2 + 1;
    const double* m = c.clip;
    // Every entry of the driver's matrix within 1e-5 of the largest one.
    double scale = 0;
    for (int k = 0; k < 16; ++k) scale = std::max(scale, std::abs(m[k]));
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    int behind = 0;
    for (uint32_t i = p.first; i < p.first + p.count; ++i) {
        const float* v = f.verts[i].p;
        double clip[4], bound[4];
        const double size3 = 1 + std::abs(double{v[0]}) + std::abs(double{v[1]}) + std::abs(double{v[2]});
        for (int r = 0; r < 4; ++r) {
            clip[r] = m[12 + r] + m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
            bound[r] = std::abs(m[12 + r]) + std::abs(m[r] * v[0]) + std::abs(m[4 + r] * v[1]) +
                       std::abs(m[8 + r] * v[2]) + scale * size3;
        }
        const double err = 1e-5;
        const double w = clip[3], ew = err * bound[3];
        if (w < -ew) {
            ++behind;
            continue;
        }
        if (!(w > ew)) return whole;  // at the eye's plane, or not a number
        // The window position and its error: the relative error of each
        // term and of w carried through the division.
        const double hw = c.viewport[2] / 2.0, hh = c.viewport[3] / 2.0;
        const double nx = clip[0] / w, ny = clip[1] / w;
        const double ex = (err * bound[0] + std::abs(nx) * ew) / (w - ew) * hw;
        const double ey = (err * bound[1] + std::abs(ny) * ew) / (w - ew) * hh;
        const double wx = c.viewport[0] + (nx + 1) * hw, wy = c.viewport[1] + (ny + 1) * hh;
        if (!std::isfinite(wx + wy + ex + ey)) return whole;
        x0 = std::min(x0, wx - ex), x1 = std::max(x1, wx + ex);
        y0 = std::min(y0, wy - ey), y1 = std::max(y1, wy + ey);
    }
    // Wholly behind the eye: clipped away (with depth clamping the draw
    // module's clipping differs; then the whole window).
    if (behind == static_cast<int>(p.count)) return depthClampOn_ ? whole : Box{0, 0, 0, 0};
    if (behind > 0) return whole;  // crosses the eye's plane
    Box b;
    b.x0 = static_cast<int>(std::max<double>(0, std::floor(std::max(-1e9, x0 - widen))));
    b.y0 = static_cast<int>(std::max<double>(0, std::floor(std::max(-1e9, y0 - widen))));
    b.x1 = static_cast<int>(std::min<double>(width_, std::ceil(std::min(1e9, x1 + widen))));
    b.y1 = static_cast<int>(std::min<double>(height_, std::ceil(std::min(1e9, y1 + widen))));
    return b;
}

// Whether this frame's calls are the last frame's, bit for bit (a still
// picture).
bool DamageGl::SameCalls() const {
    const Frame& a = frames_[1 - now_];
    const Frame& b = frames_[now_];
    static_assert(sizeof(Op) == 28 && sizeof(batching::Vertex) == 44, "compared as bytes");
    // The vertices were compared as they came (sameVertices_).
    return sameVertices_ && a.ops.size() == b.ops.size() && a.verts.size() == b.verts.size() &&
           a.doubles == b.doubles && std::memcmp(a.ops.data(), b.ops.data(), a.ops.size() * sizeof(Op)) == 0;
}

// The box of every piece left unpaired in the last frame and in this one.
DamageGl::Box DamageGl::Damage() {
    MakePieces(frames_[1 - now_]);
    MakePieces(frames_[now_]);
    const Frame& a = frames_[1 - now_];
    const Frame& b = frames_[now_];
    Box box{0, 0, 0, 0};
    const Box whole{0, 0, width_, height_};
    // Over half the window is drawn whole: no need to look further.
    const auto full = [&] {
        return !box.Empty() && 2 * static_cast<int64_t>(box.x1 - box.x0) * (box.y1 - box.y0) >
                                   static_cast<int64_t>(width_) * height_;
    };
    bool tables = false;
    const uint32_t na = static_cast<uint32_t>(a.pieces.size()), nb = static_cast<uint32_t>(b.pieces.size());
    uint32_t i = 0, j = 0;
    while (i < na && j < nb) {
        if (SamePiece(a, a.pieces[i], b, b.pieces[j])) {
            ++i, ++j;
            continue;
        }
        if (!tables) {
            BuildTable(a, headOld_, nextOld_);
            BuildTable(b, headNew_, nextNew_);
            tables = true;
        }
        const uint32_t p = Find(a, headOld_, nextOld_, i, b, b.pieces[j]);  // b[j] again in a, later
        const uint32_t q = Find(b, headNew_, nextNew_, j, a, a.pieces[i]);  // a[i] again in b, later
        if (p != kNone && (q == kNone || p - i <= q - j)) {
            for (; i < p; ++i) box.Add(BoxOf(a, a.pieces[i]));  // gone from this frame
        } else if (q != kNone) {
            for (; j < q; ++j) box.Add(BoxOf(b, b.pieces[j]));  // new in this frame
        } else {
            box.Add(BoxOf(a, a.pieces[i++]));
            box.Add(BoxOf(b, b.pieces[j++]));
        }
        if (full()) return whole;
    }
    for (; i < na && !full(); ++i) box.Add(BoxOf(a, a.pieces[i]));
    for (; j < nb && !full(); ++j) box.Add(BoxOf(b, b.pieces[j]));
    return box;
}


}  // namespace ts
