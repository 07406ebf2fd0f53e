#pragma once
// Object polygons: the polygons of an ObjectTable entry drawn at a cell.

#include <cstdint>

#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

// Draws entry `index` at cell (cellX, cellZ); h1..h4 are the heights in tenths
// given to vertices 1..4. The last polygon of an object is not drawn.
// An index outside 0..1000 draws nothing.
void DrawObject(World& w, GlSink& gl, int32_t cellX, int32_t cellZ, int32_t index, Extended nx,
                Extended ny, Extended nz, Extended h1, Extended h2, Extended h3, Extended h4);

// Draws the polygon at the entry's Cursor and moves the Cursor on.
void DrawPolygon(World& w, GlSink& gl, int32_t cellX, int32_t cellZ, int32_t index, Extended nx,
                 Extended ny, Extended nz, Extended h1, Extended h2, Extended h3, Extended h4);

}  // namespace ts
