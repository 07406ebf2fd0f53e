#pragma once
// The water flow step written out literally, as the flow rule reads: 16 ordered
// pairs of the block's nodes (P outer, Q inner), each reading and writing the
// grids in place and writing both levels. The tests hold the program's step to
// the same bits; the benchmarks use it as the straight-line reference.

#include <cstdint>

#include "sim/water.h"
#include "world/world.h"

namespace ts::test {

template <class Real>
inline void LiteralPair(const Grid<int32_t>& height, Grid<Real>& depth, Grid<Real>& level,
                        int32_t px, int32_t pz, int32_t qx, int32_t qz) {
    Real& wp = depth[px][pz];
    Real& wq = depth[qx][qz];
    const int32_t hp = height[px][pz], hq = height[qx][qz];
    const Real s = wq + wp;
    if (hp < hq) {
        const auto d = static_cast<Real>(hq - hp);
        if (s - d > 0) {
            wq = (s - d) / 2;
            wp = (s - d) / 2 + d;
        } else {
            wp = s;
            wq = 0;
        }
    } else if (hq < hp) {
        const auto d = static_cast<Real>(hp - hq);
        if (s - d > 0) {
            wp = (s - d) / 2;
            wq = (s - d) / 2 + d;
        } else {
            wq = s;
            wp = 0;
        }
    } else {
        wp = s / 2;
        wq = s / 2;
    }
    constexpr Real dry = DryThresholdOf<Real>, sink = DrySinkOf<Real>;
    level[px][pz] = wp > dry ? static_cast<Real>(hp) + wp : static_cast<Real>(hq) + wp - sink;
    level[qx][qz] = wq > dry ? static_cast<Real>(hq) + wq : static_cast<Real>(hp) + wq - sink;
}

// One block: nothing when its four depths are all dry, else the 16 pairs.
template <class Real>
inline void LiteralStep(const Grid<int32_t>& height, Grid<Real>& depth, Grid<Real>& level,
                        int32_t x, int32_t z) {
    constexpr Real dry = DryThresholdOf<Real>;
    const int32_t nx[4] = {x, x, x + 1, x + 1};
    const int32_t nz[4] = {z, z + 1, z, z + 1};
    if (depth[x][z] <= dry && depth[x][z + 1] <= dry && depth[x + 1][z] <= dry &&
        depth[x + 1][z + 1] <= dry)
        return;
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) LiteralPair(height, depth, level, nx[p], nz[p], nx[q], nz[q]);
}

// The 150 x 150 blocks of a frame, z outer and x inner.
template <class Real>
inline void LiteralSweep(const Grid<int32_t>& height, Grid<Real>& depth, Grid<Real>& level) {
    for (int32_t z = 1; z <= kFlowCells; ++z)
        for (int32_t x = 1; x <= kFlowCells; ++x) LiteralStep(height, depth, level, x, z);
}

}  // namespace ts::test
