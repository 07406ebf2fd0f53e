#pragma once
// The scene pass of one paint: terrain with the water flow step per cell, far
// water, flames, objects, meshes, near water and the selection frame. The
// platform's paint bracket and the buffer swap are the window's; everything in
// between goes through the GlSink.

#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

// Frame steps from setting the texture environment to counting the frame.
void PaintScene(World& w, GlSink& gl);

}  // namespace ts
