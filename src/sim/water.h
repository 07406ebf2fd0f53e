#pragma once
// Water flow: the cellular step that moves water between the four nodes of a
// cell so that it runs downhill and levels out, and the clearing of all water.
//
// The step is written once as a template over the real type of the water
// grids, so that the benchmarks can run it in both candidate types; the program
// itself uses it through RaschetHHidro with WaterReal.

#include <cstdint>

#include "world/world.h"

namespace ts {

// The flow constants in a given real type. They are taken from the extended
// literals, so that an extended build holds the extended values of 0.1 and 0.3.
template <class Real>
inline constexpr Real DryThresholdOf = static_cast<Real>(0.1L);
template <class Real>
inline constexpr Real DrySinkOf = static_cast<Real>(0.3L);

// A node whose depth is at most DryThreshold counts as dry; a dry node's water
// surface lies DrySink below a reference terrain height.
inline constexpr WaterReal DryThreshold = DryThresholdOf<WaterReal>;
inline constexpr WaterReal DrySink = DrySinkOf<WaterReal>;

// Cells the terrain pass runs the step for, on both axes: 1..kFlowCells.
inline constexpr int32_t kFlowCells = 150;

namespace water_detail {

// The pair rule on depths held in locals. `lo` is the node whose terrain is not
// higher, `d` the height difference (0 for a level pair). Water above the level
// of the higher node is split in halves; if there is none, all of it goes to the
// lower node. With d = 0 this is the plain halving of a level pair, bit for bit
// (S/2 + 0 is S/2, and S = 0 splits into 0 and 0).
template <class Real>
inline void Pair(Real& lo, Real& hi, Real d) {
    const Real s = hi + lo;
    const Real t = s - d;
    const Real half = t / 2;
    const bool over = t > 0;
    lo = over ? half + d : s;
    hi = over ? half : Real(0);
}

// Level of a node from its final depth: its own height plus its depth when it
// is wet; otherwise the reference height `ref` plus its depth less DrySink.
template <class Real>
inline Real Level(int32_t own, int32_t ref, Real depth) {
    return depth > DryThresholdOf<Real> ? static_cast<Real>(own) + depth
                                        : static_cast<Real>(ref) + depth - DrySinkOf<Real>;
}

// |a - b| of two grid heights as a real, without overflowing 32 bits.
template <class Real>
inline Real HeightGap(int32_t a, int32_t b) {
    const int64_t g = static_cast<int64_t>(a) - static_cast<int64_t>(b);
    return static_cast<Real>(g < 0 ? -g : g);
}

}  // namespace water_detail

// The work of one step on a block that is not dry: nodes a = (x, z),
// b = (x, z+1), c = (x+1, z), e = (x+1, z+1). The 16 ordered pairs run with P
// over a, b, c, e (outer) and Q likewise (inner). A pair with P = Q keeps its
// depth and is left out; the rule gives the same result for (P, Q) and (Q, P) on
// the same depths, so each ordered pair applies it with its lower node first.
// Only the last level written to a node within the call survives, and nothing
// in the call reads a level, so each node's level is written once at the end,
// from the same operands as the last of its pairs (those with P = e).
template <class Real>
inline void FlowBlockWet(const Grid<int32_t>& height, Grid<Real>& depth, Grid<Real>& level,
                         int32_t x, int32_t z) {
    using water_detail::HeightGap;
    using water_detail::Level;
    const int32_t ha = height[x][z], hb = height[x][z + 1];
    const int32_t hc = height[x + 1][z], he = height[x + 1][z + 1];
    Real a = depth[x][z], b = depth[x][z + 1];
    Real c = depth[x + 1][z], e = depth[x + 1][z + 1];

    // The lower node of each pair and the gap, fixed by the heights for the call.
    const Real dab = HeightGap<Real>(ha, hb), dac = HeightGap<Real>(ha, hc);
    const Real dae = HeightGap<Real>(ha, he), dbc = HeightGap<Real>(hb, hc);
    const Real dbe = HeightGap<Real>(hb, he), dce = HeightGap<Real>(hc, he);
    auto pair = [](Real& p, int32_t hp, Real& q, int32_t hq, Real d) {
        if (hp == hq) {  // a level pair: the short way to the same halves
            p = q = (q + p) / 2;
        } else if (hq < hp) {
            water_detail::Pair(q, p, d);
        } else {
            water_detail::Pair(p, q, d);
        }
    };
    // P = a
    pair(a, ha, b, hb, dab);
    pair(a, ha, c, hc, dac);
    pair(a, ha, e, he, dae);
    // P = b
    pair(b, hb, a, ha, dab);
    pair(b, hb, c, hc, dbc);
    pair(b, hb, e, he, dbe);
    // P = c
    pair(c, hc, a, ha, dac);
    pair(c, hc, b, hb, dbc);
    pair(c, hc, e, he, dce);
    // P = e
    pair(e, he, a, ha, dae);
    pair(e, he, b, hb, dbe);
    pair(e, he, c, hc, dce);

    depth[x][z] = a;
    depth[x][z + 1] = b;
    depth[x + 1][z] = c;
    depth[x + 1][z + 1] = e;
    level[x][z] = Level(ha, he, a);
    level[x][z + 1] = Level(hb, he, b);
    level[x + 1][z] = Level(hc, he, c);
    level[x + 1][z + 1] = Level(he, he, e);
}

// One flow step on the block of nodes (x, z), (x, z+1), (x+1, z), (x+1, z+1):
// nothing at all when the four depths are at most the dry threshold. The caller
// keeps x and z in 0..510.
template <class Real>
inline void FlowBlock(const Grid<int32_t>& height, Grid<Real>& depth, Grid<Real>& level,
                      int32_t x, int32_t z) {
    constexpr Real t = DryThresholdOf<Real>;
    // All four compared, without a branch between them.
    const int wet = int{depth[x][z] > t} | int{depth[x][z + 1] > t} | int{depth[x + 1][z] > t} |
                    int{depth[x + 1][z + 1] > t};
    if (wet != 0) FlowBlockWet(height, depth, level, x, z);
}

// One sweep as the terrain pass runs it: z = 1..150 outer, x = 1..150 inner.
template <class Real>
inline void FlowSweepOf(const Grid<int32_t>& height, Grid<Real>& depth, Grid<Real>& level) {
    for (int32_t z = 1; z <= kFlowCells; ++z)
        for (int32_t x = 1; x <= kFlowCells; ++x) FlowBlock(height, depth, level, x, z);
}

// One flow step on the block of nodes (x, z), (x, z+1), (x+1, z), (x+1, z+1).
// `r` is unused (the renderer passes 1.0). Called by the terrain pass for every
// cell, z outer and x inner, both 1..150. A block that would reach outside the
// grids (x or z outside 0..510) is left alone.
void RaschetHHidro(World& w, int32_t x, int32_t z, Extended r);

// The 150 x 150 calls of RaschetHHidro of one frame, in the terrain pass's order.
void FlowSweep(World& w);

// Depth and level 0 at every node 0..199 x 0..199; nodes beyond keep theirs.
void ClearAllWater(World& w);

}  // namespace ts
