#include "render/window_geometry.h"

#include <cmath>

namespace ts::window_geometry {

int Facing(const Point* c, size_t n, double margin) {
    double twiceArea = 0, perimeter = 0;
    for (size_t k = 0; k < n; ++k) {
        const Point& a = c[k];
        const Point& b = c[(k + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
        perimeter += std::hypot(b.x - a.x, b.y - a.y);
    }
    // Moving each corner by up to `margin` changes twice the area by at most
    // twice `margin` times the perimeter; the 1 keeps a polygon of a pixel or
    // less out, whatever its shape.
    if (!std::isfinite(twiceArea) || !(std::fabs(twiceArea) > 2 * margin * perimeter + 1)) return 0;
    return twiceArea > 0 ? 1 : -1;
}

}  // namespace ts::window_geometry
