#pragma once
// The export's plan: what the raster written for a field holds, decided
// without touching a raster.

#include <array>
#include <cstdint>
#include <string>

#include "persist/field_file.h"
#include "persist/field_place.h"

#include "persist/fieldtool/import_plan.h"

namespace ts::fieldtool {

// A 16-bit export stores whole tenths above the field's lowest height: step
// = h - lowest, and the band's scale and offset read each step as the metres
// of its tenth exactly, so the export keeps a height to half a tenth of the
// source's metres as a 32-bit GeoTIFF does. That holds for every range up to
// 65535 tenths; a wider field is refused (16 bits would need steps of more
// than one tenth, and the export would no longer give back the field).
struct SixteenBitScale {
    int32_t lowest = 0;
    int64_t range = 0;  // highest - lowest, tenths
    uint16_t Step(int32_t h) const;
    double TenthsPerStep() const;
};
// Throws FileError naming `out` when the range exceeds 65535 tenths.
SixteenBitScale SixteenBitScaleFor(int32_t lowest, int32_t highest, const std::string& out);

// What an export must read back as, through GDAL, for any format: the
// field's 201 x 201 nodes, one pixel each, placed by the geotransform, each
// pixel's value x scale + offset the metres of its node's tenths, and (for a
// placed field) its coordinate system and the field's scale in the metadata.
struct ExportTarget {
    std::array<double, 6> geoTransform{};
    std::string crsWkt;          // empty: none asked for
    double metresPerTenth = 1;   // metres of node h: h x metresPerTenth + zeroMetres
    double zeroMetres = 0;
    bool placed = false;         // the field's scale is named in the metadata
    RasterFacts::FieldScale scale;
};
ExportTarget ExportTargetFor(const FieldPlace* place);

// The raster an export wrote, as GDAL reads it back: its facts and every
// pixel (nearest, one per node, raw values), and whether its coordinate
// system is the target's (GDAL compares them).
struct ReadBack {
    RasterFacts facts;
    NodeSamples pixels;
    bool sameCrs = false;
};

// Empty when `back` is the field; else why the format cannot hold it, as a
// message after "cannot be written: " that names the format and what it
// lacks, and the formats that hold it.
std::string WhyNotTheField(const std::string& format, const ExportTarget& target,
                           const FieldContents& field, const ReadBack& back);

// The formats that hold every field, named in a refusal.
inline constexpr const char* kFormatsThatHold =
    "export GeoTIFF (.tif), 16-bit PNG (.png) or an ESRI ASCII grid (.asc) instead";

// A format refused before anything is written: MEM keeps its raster in
// memory, a VRT only points to another raster (here one in memory). Empty
// when `format` may be tried.
std::string RefusedBeforeWriting(const std::string& format);

// The export's horizontal scale: 10 m per cell, and a height of one tenth is
// one metre, so other tools see the field in true proportions and an import
// with the default scale gives back every height.
inline constexpr double kExportMetresPerCell = 10.0;

}  // namespace ts::fieldtool
