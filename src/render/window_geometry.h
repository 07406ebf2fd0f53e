#pragma once
// Geometry of primitives in window coordinates (pixels from the viewport's
// corner, y up), as the fast sink's rules need it to prove what a driver
// draws. Standard library only.

#include <cstddef>

namespace ts::window_geometry {

struct Point {
    double x, y;
};

// The way a window polygon faces: +1 counter-clockwise (window y grows
// upwards), -1 clockwise, 0 when moving its corners by up to `margin` pixels
// each could turn it the other way or flatten it. Both rules that depend on
// face culling decide facing by this test, as the driver does: by the sign of
// the window area.
int Facing(const Point* corners, size_t n, double margin);

// Whether a polygon of that facing is drawn: face culling off, or the facing
// that culling keeps (`keptFacing`, +1 or -1; 0 when culling keeps neither).
inline bool Drawn(bool culling, int facing, int keptFacing) {
    return facing != 0 && (!culling || facing == keptFacing);
}

}  // namespace ts::window_geometry
