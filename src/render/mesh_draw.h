#pragma once
// The animated mesh of kind-2 cells: the two-joint arm and the mesh triangles.

#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

// base + radius * cos(phase + angle)
Extended OrbitCoord(Extended base, Extended phase, Extended angle, Extended radius);

// Draws the arm and the mesh around the centre (cx, cy, cz).
void DrawMesh(World& w, GlSink& gl, Extended angle, Extended cx, Extended cy, Extended cz);

}  // namespace ts
