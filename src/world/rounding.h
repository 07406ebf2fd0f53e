#pragma once
// Rounding of reals to integers: to the nearest, halves to the even neighbour.

#include <cmath>
#include <cstdint>

#include "world/world.h"

namespace ts {

// Rounds to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
// Values outside the 32-bit range saturate, so a far camera still yields an
// index that the bounds test rejects.
int32_t RoundHalfEven(Extended v);

}  // namespace ts
