#pragma once
// The view a held batch is drawn in, caught from the context once when the
// batch opens: every call that changes it (a matrix call, the viewport)
// draws the held batch first, so it holds for every primitive of the batch.
// Every rule reads the view from here.

#include "render/window_geometry.h"

namespace ts::batching {

struct ViewState {
    float clip[16] = {};      // projection * model-view, column-major, as the driver forms it
    bool clipExact = false;   // every entry of clip an exact sum (see window_geometry::ExactSum)
    int viewport[4] = {};     // x, y, width, height in window pixels
    bool cullBack = true, cullFront = false;  // the cull-face mode
    bool frontClockwise = false;              // the front face
    int keptFacing = 1;       // the window facing that face culling keeps (window_geometry::KeptFacing)
    bool haveEye = false;     // a perspective view whose eye was found
    window_geometry::Eye eye{};

    void ClipOf(double x, double y, double z, double out[4]) const { window_geometry::ClipOf(clip, x, y, z, out); }
    window_geometry::Point WindowOf(const double c[4]) const {
        return window_geometry::WindowOf(c, viewport[2], viewport[3]);
    }
};

// Reads the view from the current context.
ViewState CaptureView();

}  // namespace ts::batching
