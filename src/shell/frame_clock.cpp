#include "shell/frame_clock.h"

#include "world/bounds.h"
#include "world/rounding.h"

namespace ts {

void Timer1GroundFollow(World& w) {
    if (w.OrbitMode != 1) return;
    const int32_t a = RoundHalfEven(w.CamX / 10);
    const int32_t b = RoundHalfEven(w.CamZ / 10);
    // The height is taken at the freshly rounded node, the water at the camera
    // cell of the last paint; off the grid the eye keeps its height.
    if (!InGrid(a, b) || !InGrid(w.CamCellX, w.CamCellZ)) return;
    const auto x = static_cast<size_t>(a), z = static_cast<size_t>(b);
    const auto cx = static_cast<size_t>(w.CamCellX), cz = static_cast<size_t>(w.CamCellZ);
    // In extended arithmetic throughout, so that no height negates out of range.
    w.CamY = (-static_cast<Extended>(w.HeightMap[x][z]) - 10) -
             static_cast<Extended>(w.WaterLevel[cx][cz]);
}

void Timer1AnimationStep(World& w) {
    w.AnimAngle = w.AnimAngle + 1;
    if (w.AnimAngle > 360) w.AnimAngle = 0;
}

std::string Timer2Caption(World& w) {
    std::string caption = "реал. FPS=" + std::to_string(w.FrameCount);
    w.FrameCount = 0;
    return caption;
}

namespace {
// CamStep has no bounds; it wraps like the 32-bit integer it is.
int32_t WrapAdd(int32_t v, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}
}  // namespace

std::string Label1Click(World& w) {
    w.CamStep = WrapAdd(w.CamStep, -1);
    return std::to_string(w.CamStep);
}

std::string Label2Click(World& w) {
    w.CamStep = WrapAdd(w.CamStep, 1);
    return std::to_string(w.CamStep);
}

uint32_t Label5Interval(uint32_t interval) { return interval + 10u; }

uint32_t Label6Interval(uint32_t interval) { return interval - 10u; }

}  // namespace ts
