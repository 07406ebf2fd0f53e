#pragma once
// Where a window goes on a screen: the arithmetic of bringing a window's frame
// into the screen's available area (its work area, without the desktop's
// panels), in whole logical pixels. Standard library only, so that it is
// tested without a display; the windows (window_frame.h) apply it.

namespace ts {

struct ScreenPoint {
    int x = 0;
    int y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The top-left corner for a frame of `width` × `height` wanted at `wanted`,
// moved as little as needed to lie wholly inside `area`: unchanged where it
// already does. Along an axis where the frame is larger than the area, its
// leading edge goes to the area's, so that its top-left (the title bar and the
// window's first controls) stays on the screen and as much of it shows as can.
ScreenPoint FitInside(ScreenPoint wanted, int width, int height, const ScreenRect& area);

}  // namespace ts
