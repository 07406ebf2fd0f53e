/*
 * Decides what the raster of a field has to hold, and judges whether a raster read back still
 * holds it. ExportTargetFor turns an optional place into a target: geotransform, height scale and
 * coordinate system. WhyNotTheField then compares pixels and facts already read with that target
 * and with the field's own heights. All of it works on values in memory and opens no raster. A
 * refusal is either a FileError or a returned message, where an empty string means no objection.
 */
#include "persist/fieldtool/export_plan.h"

#include <cmath>
#include <vector>

#include "persist/fieldtool/number_text.h"
#include "world/errors.h"

namespace ts::fieldtool {

// Expects h within lowest..lowest + 65535, since the cast to 16 bits would wrap a larger
// difference. With lowest -120, a height of 35 is stored as step 155.
uint16_t SixteenBitScale::Step(int32_t h) const { return static_cast<uint16_t>(static_cast<int64_t>(h) - lowest); }

double SixteenBitScale::TenthsPerStep() const { return 1.0; }

SixteenBitScale SixteenBitScaleFor(int32_t lowest, int32_t highest, const std::string& out) {
    // Subtracted in 64 bits because the span of two int32 heights can pass the int32 limit:
    // -2000000000 to 2000000000 spans 4000000000.
    SixteenBitScale s{lowest, static_cast<int64_t>(highest) - lowest};
    if (s.range > 65535)
        throw FileError(out, "cannot hold the heights exactly: they span " + std::to_string(s.range) +
                                 " tenths, more than the 65536 whole tenths of 16 bits; export to GeoTIFF "
                                 "(.tif) instead");
    return s;
}

ExportTarget ExportTargetFor(const FieldPlace* place) {
    ExportTarget t;
    // North-up, x east and z south; without a place, 10 m cells from (0, 2010).
    t.geoTransform = {0, kExportMetresPerCell, 0, kNodes * kExportMetresPerCell, 0, -kExportMetresPerCell};
    // The defaults left in place here (one metre per tenth, zero at 0, no coordinate system, not
    // placed) also switch off the coordinate system and scale checks in WhyNotTheField.
    if (!place) return t;
    t.geoTransform = {place->originX, place->spacingX, 0, place->originY, 0, -place->spacingZ};
    t.crsWkt = place->crsWkt;
    t.metresPerTenth = 1 / place->TenthsPerMetre();
    t.zeroMetres = place->zeroMetres;
    t.placed = true;
    t.scale = {place->metresPerCell, place->exaggeration, place->zeroMetres};
    return t;
}

std::string RefusedBeforeWriting(const std::string& format) {
    if (format == "MEM")
        return "MEM keeps a raster in memory and writes no file; " + std::string(kFormatsThatHold);
    if (format == "VRT")
        return "VRT holds no heights of its own, only a reference to another raster; " +
               std::string(kFormatsThatHold);
    return {};
}

namespace {

// To the last bit: a difference in the last digit is a difference.
std::string Exact(double v) { return Significant(v, 17); }

}  // namespace

std::string WhyNotTheField(const std::string& format, const ExportTarget& t, const FieldContents& field,
                           const ReadBack& back) {
    const RasterFacts& f = back.facts;
    const std::string instead = std::string("; ") + kFormatsThatHold;
    // Must come first and return at once: the loop below indexes the pixels as 201 x 201.
    if (f.width != kNodes || f.height != kNodes || f.bands < 1 || back.pixels.nodesX != kNodes ||
        back.pixels.nodesZ != kNodes)
        return format + " reads back as " + std::to_string(f.width) + " x " + std::to_string(f.height) +
               " pixels, not the field's 201 x 201" + instead;
    // Everything the format lacks, the heights first.
    std::vector<std::string> lacks;
    const bool scaled = t.metresPerTenth != 1 || t.zeroMetres != 0;
    // Stops at the first node that differs, so the heights add one reason at most; the break
    // leaves the row and the lacks.empty() test ends the outer loop.
    for (int z = 0; z < kNodes && lacks.empty(); ++z)
        for (int x = 0; x < kNodes; ++x) {
            // Pixels run row by row (z, then x), while Heights is indexed by x first.
            const size_t i = static_cast<size_t>(z) * kNodes + static_cast<size_t>(x);
            const int32_t h = field.Heights[static_cast<size_t>(x)][static_cast<size_t>(z)];
            // With 2 metres per tenth and zero at 100 m, a node of 35 tenths has to read 170 m.
            const double want = h * t.metresPerTenth + t.zeroMetres;
            const double got = back.pixels.values[i] * f.scale + f.offset;
            const std::string node = "node (" + std::to_string(x) + ", " + std::to_string(z) + ")";
            if (!back.pixels.valid[i]) {
                lacks.push_back("reads " + node + " as no-data");
                break;
            }
            // Within a millionth of a tenth: the arithmetic of scale and offset, nothing more.
            if (std::abs(got - want) <= 1e-6 * t.metresPerTenth) continue;
            if (scaled && f.scale == 1 && f.offset == 0)
                lacks.push_back("holds no scale and offset: its values would read as tenths, not as the "
                                "field's metres");
            else
                lacks.push_back("does not give back the heights: " + node + " of " + std::to_string(h) +
                                " tenths reads as " + Real(got) + " m, not " + Real(want) + " m");
            break;
        }
    if (!f.unitType.empty()) {
        // An empty unit passes; a named one has to be known and equal to one metre.
        const auto unit = HeightUnitMetres(f.unitType);
        if (!unit || *unit != 1) lacks.push_back("gives its heights in \"" + f.unitType + "\", not metres");
    }
    if (!f.hasGeoTransform)
        lacks.push_back("holds no geotransform: the field's place and cell size would be lost");
    else if (f.geoTransform != t.geoTransform)
        lacks.push_back("does not keep where the field lies exactly (it reads back from " +
                        Exact(f.geoTransform[0]) + ", " + Exact(f.geoTransform[3]) + " with pixels of " +
                        Exact(f.geoTransform[1]) + " x " + Exact(f.geoTransform[5]) + ", not " +
                        Exact(t.geoTransform[0]) + ", " + Exact(t.geoTransform[3]) + " with " +
                        Exact(t.geoTransform[1]) + " x " + Exact(t.geoTransform[5]) + ")");
    if (!t.crsWkt.empty() && f.crsWkt.empty()) lacks.push_back("holds no coordinate system");
    else if (!t.crsWkt.empty() && !back.sameCrs) lacks.push_back("does not keep the field's coordinate system");
    if (t.placed) {
        // Compared bit for bit, because WithFieldScale feeds these three numbers into the next
        // import.
        const auto& s = f.fieldScale;
        if (!s || s->metresPerCell != t.scale.metresPerCell || s->exaggeration != t.scale.exaggeration ||
            s->zeroMetres != t.scale.zeroMetres)
            lacks.push_back("does not keep the field's scale in its metadata (an import of it would make "
                            "another field)");
    }
    if (lacks.empty()) return {};
    // The first lack follows the format's name directly, the others are chained with "it also",
    // and the formats that work close the sentence.
    std::string why = format + " " + lacks.front();
    for (size_t i = 1; i < lacks.size(); ++i) why += "; it also " + lacks[i];
    return why + instead;
}

}  // namespace ts::fieldtool
