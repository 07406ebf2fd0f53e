#include "persist/fieldtool/export_plan.h"

#include "world/errors.h"

namespace ts::fieldtool {

uint16_t SixteenBitScale::Step(int32_t h) const {
    if (range == 0) return 0;
    const int64_t above = static_cast<int64_t>(h) - lowest;  // 0..range
    return static_cast<uint16_t>((above * 65535 * 2 + range) / (2 * range));
}

double SixteenBitScale::TenthsPerStep() const { return range == 0 ? 1.0 : static_cast<double>(range) / 65535; }

SixteenBitScale SixteenBitScaleFor(int32_t lowest, int32_t highest, const std::string& out) {
    SixteenBitScale s{lowest, static_cast<int64_t>(highest) - lowest};
    if (s.range > 65535)
        throw FileError(out, "cannot hold the heights exactly: they span " + std::to_string(s.range) +
                                 " tenths, more than the 65536 steps of 16 bits; export to GeoTIFF "
                                 "(.tif) instead");
    return s;
}

}  // namespace ts::fieldtool
