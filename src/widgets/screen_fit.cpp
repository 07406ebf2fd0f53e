#include "widgets/screen_fit.h"

#include <algorithm>

namespace ts {

namespace {

// One axis: the start of a span of `length` wanted at `wanted`, within the
// span of `room` from `from`.
int FitSpan(int wanted, int length, int from, int room) {
    if (length >= room) return from;
    return std::clamp(wanted, from, from + room - length);
}

}  // namespace

ScreenPoint FitInside(ScreenPoint wanted, int width, int height, const ScreenRect& area) {
    return {FitSpan(wanted.x, width, area.x, area.width),
            FitSpan(wanted.y, height, area.y, area.height)};
}

}  // namespace ts
