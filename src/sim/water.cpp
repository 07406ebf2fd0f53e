#include "sim/water.h"

namespace ts {

void RaschetHHidro(World& w, int32_t x, int32_t z, Extended /*r*/) {
    // The block spans x..x+1 and z..z+1; the terrain pass keeps both in 1..150.
    if (static_cast<uint32_t>(x) >= kGridSize - 1 || static_cast<uint32_t>(z) >= kGridSize - 1) return;
    FlowBlock(w.HeightMap, w.WaterDepth, w.WaterLevel, x, z);
}

void FlowSweep(World& w) {
    for (int32_t z = 1; z <= kFlowCells; ++z)
        for (int32_t x = 1; x <= kFlowCells; ++x) RaschetHHidro(w, x, z, 1.0L);
}

void ClearAllWater(World& w) {
    for (int x = 0; x < 200; ++x) {
        for (int z = 0; z < 200; ++z) {
            w.WaterDepth[x][z] = 0;
            w.WaterLevel[x][z] = 0;
        }
    }
}

}  // namespace ts
