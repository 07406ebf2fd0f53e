#pragma once
// Drawing of the selection frame (mode 1 of the frame's editing routine).

#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

// Binds FrameTexture and draws one polygon per frame cell, 0.1 above the
// terrain. Polygons that would reach a node outside the grid are left out.
void DrawSelectionFrame(World& w, GlSink& gl);

}  // namespace ts
