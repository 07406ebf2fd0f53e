#pragma once
// The start-up sequence of the main window as far as it touches the world and
// OpenGL: start values, the fixed textures, the one-time scene creation (fog,
// smoothing, blending, the object library, the end of the splash window), the
// mesh and the flame; and the projection set on every resize.

#include <cstdint>

#include "render/bitmap.h"
#include "render/gl_sink.h"
#include "world/world.h"

namespace ts {

class StartupHost {
public:
    virtual ~StartupHost() = default;
    // Destroys the splash window; the main window takes over as the
    // application's main window.
    virtual void DestroySplash() = 0;
};

// The creation steps from enabling the depth test to addcreat, in their order.
// Must run with the main window's GL context (or a sink standing in for it).
// Throws FileError at the first file that cannot be read; the steps after it
// are not run.
void FormCreateScene(World& w, GlSink& gl, BitmapLoader& bitmaps, StartupHost& host);

// One-time scene creation (guarded by InitMarker), then the mesh, the flame
// grid and OrbitMode := 0.
void addcreat(World& w, GlSink& gl, BitmapLoader& bitmaps, StartupHost& host);

// Exponential fog in the clear colour.
void vkltuman(GlSink& gl);

// Viewport, fixed frustum, cleared colour buffer, identity model-view, state
// enables. Discards the roll and pitch the keys had multiplied onto the view.
void FormResizeScene(GlSink& gl, int32_t clientWidth, int32_t clientHeight);

}  // namespace ts
