#pragma once
// Water flow: the cellular step that moves water between the four nodes of a
// cell so that it runs downhill and levels out, and the clearing of all water.

#include <cstdint>

#include "world/world.h"

namespace ts {

inline constexpr WaterReal DryThreshold = 0.1;
inline constexpr WaterReal DrySink = 0.3;

// One flow step on the block of nodes (x, z), (x, z+1), (x+1, z), (x+1, z+1).
// `r` is unused (the renderer passes 1.0). Called by the terrain pass for every
// cell, z outer and x inner, both 1..150.
void RaschetHHidro(World& w, int32_t x, int32_t z, Extended r);

// Depth and level 0 at every node 0..199 x 0..199; nodes beyond keep theirs.
void ClearAllWater(World& w);

}  // namespace ts
