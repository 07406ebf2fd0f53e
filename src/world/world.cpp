#include "world/world.h"

#include <cfenv>
#include <limits>

#include "world/errors.h"
#include "world/names.h"
#include "world/rounding.h"

namespace ts {

void ApplyCreateStartValues(World& w) {
    ApplyCameraStartValues(w);
    ApplySceneStartValues(w);
}

void ApplyCameraStartValues(World& w) {
    w.CamX = 300;
    w.CamY = -10;
    w.CamZ = 300;
}

void ApplySceneStartValues(World& w) {
    w.NormalX = -1;
    w.NormalY = 0;
    w.NormalZ = 0;
    w.HeightMap[10][10] = 4;
    for (int x = 1; x <= 199; ++x)
        for (int z = 1; z <= 199; ++z) w.CellObject[x][z] = 0;
    w.CellObject[15][15] = 3;
    w.CamStep = 2;
}

void ApplyOneTimeStartValues(World& w) {
    w.Yaw = 0;
    w.FrameX = 20;
    w.FrameSize = 3;
}

int32_t RoundHalfEven(Extended v) {
    if (!(v == v)) return std::numeric_limits<int32_t>::min();  // NaN: outside every grid
    constexpr Extended lo = std::numeric_limits<int32_t>::min();
    constexpr Extended hi = std::numeric_limits<int32_t>::max();
    if (v <= lo) return std::numeric_limits<int32_t>::min();
    if (v >= hi) return std::numeric_limits<int32_t>::max();
    // nearbyintl follows the current rounding mode, which is round-to-nearest-even
    // unless someone changed it; say so explicitly for this one call.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const Extended r = std::nearbyint(v);
    std::fesetround(saved);
    return static_cast<int32_t>(r);
}

// The message shows the name (and any bytes of the file that the reason quotes)
// as text by the names rule; file() and reason() keep the bytes.
FileError::FileError(const std::string& file, const std::string& reason)
    : std::runtime_error("\"" + ShownName(file) + "\": " + ShownMessage(reason)),
      file_(file),
      reason_(reason) {}

}  // namespace ts
