#pragma once
// The one bounds test of the system. Indices derived from the camera, the
// selection frame or a key are not bounded by the user interface; every module
// asks here before it reads or writes a grid, and skips what falls outside.

#include <cstdint>

#include "world/world.h"

namespace ts {

constexpr bool InGrid(int64_t x, int64_t z) {
    return x >= 0 && x < kGridSize && z >= 0 && z < kGridSize;
}

}  // namespace ts
