#pragma once
// The export's plan: what the raster written for a field holds, decided
// without touching a raster.

#include <cstdint>
#include <string>

#include "persist/fieldtool/import_plan.h"

namespace ts::fieldtool {

// A 16-bit export spreads the field's heights over the whole 0..65535 range:
// step = (h - lowest) x 65535 / range, rounded; back, h = lowest + step x
// range / 65535 rounded gives h again for every range up to 65535.
struct SixteenBitScale {
    int32_t lowest = 0;
    int64_t range = 0;  // highest - lowest, tenths
    uint16_t Step(int32_t h) const;
    double TenthsPerStep() const;
};
// Throws FileError naming `out` when the range exceeds 65535 tenths.
SixteenBitScale SixteenBitScaleFor(int32_t lowest, int32_t highest, const std::string& out);

// The export's horizontal scale: 10 m per cell, and a height of one tenth is
// one metre, so other tools see the field in true proportions and an import
// with the default scale gives back every height.
inline constexpr double kExportMetresPerCell = 10.0;

}  // namespace ts::fieldtool
