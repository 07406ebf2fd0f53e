#pragma once
// The flame: a fixed surface of revolution built once at start-up and drawn on
// every cell of kind 5.

#include <cstdint>

#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

// Fills FlameRadius and FlameGrid.
void raschetanimaciiplameni(World& w);

// Draws the 81 + 1 flame polygons at cell (x, z) with the bound texture.
void DrawFlame(World& w, GlSink& gl, int32_t x, int32_t z);

}  // namespace ts
