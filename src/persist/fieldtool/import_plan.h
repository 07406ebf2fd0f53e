#pragma once
// The import's plan: how the part of a raster that is taken maps onto the
// field's nodes, how its heights become tenths, and where the field lies.
// Decided from the facts the gdal/ side reads, without touching a raster.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/field_place.h"
#include "persist/fieldtool/command_line.h"

namespace ts::fieldtool {

inline constexpr int kNodes = kFieldCells + 1;  // nodes per side a field file holds

// What an import needs to know of a raster, read by the gdal/ side.
struct RasterFacts {
    std::string path;
    int width = 0, height = 0, bands = 0;
    bool hasGeoTransform = false;
    std::array<double, 6> geoTransform{0, 1, 0, 0, 0, 1};
    enum class Units { None, Linear, Degrees } units = Units::None;
    double linearMetres = 1;  // metres per unit of a projected system
    double semiMajor = 6378137.0, inverseFlattening = 298.257223563;  // of a geographic one
    // The band that is read.
    double scale = 1, offset = 0;
    std::string unitType;
    std::optional<double> nodata;
    std::string crsWkt;  // empty: no coordinate system
    // The scale a field's export names in its metadata (kFieldScaleItems).
    struct FieldScale {
        double metresPerCell = 1, exaggeration = 1, zeroMetres = 0;
    };
    std::optional<FieldScale> fieldScale;
};

// The metadata items of an export that carry the field's scale.
inline constexpr const char* kMetresPerCellItem = "TERRAIN_SANDBOX_METRES_PER_CELL";
inline constexpr const char* kExaggerationItem = "TERRAIN_SANDBOX_EXAGGERATION";
inline constexpr const char* kZeroMetresItem = "TERRAIN_SANDBOX_ZERO_METRES";

// Metres per unit of a height unit's name (m, ft, US survey foot, cm, mm, km
// in their usual spellings); none for a name it does not know.
std::optional<double> HeightUnitMetres(const std::string& unit);

// A window of the raster under 2 x 2 pixels has, like a raster of one row or
// column, no slope to resample between: throws UsageError naming `option`.
// `of` names the raster when the size in pixels depends on it.
void RefuseThinWindow(const std::string& option, double width, double height, const std::string& of);

// The options for a raster that is a field's export, taken whole at its own
// scale: one pixel per node, with the export's exaggeration and zero unless
// given. Other rasters, and any window or --cell-size, keep the options.
ImportOptions WithFieldScale(const RasterFacts& facts, ImportOptions options);

// How an import maps the raster onto the field.
struct ImportPlan {
    PixelWindow window;   // the pixels the covered nodes sample
    int nodesX = kNodes;  // nodes 0..nodesX-1 along x take raster values
    int nodesZ = kNodes;
    double pixelMetresX = 1, pixelMetresY = 1;  // at the window's centre
    double metresPerCell = 1;
    double heightMetres = 1;  // metres per raster unit after scale and offset
    bool heightUnitAssumed = false;  // the band names no unit: metres taken
    double tenthsPerMetre = 10;
    // The raster's columns run east to west (negative pixel width), its rows
    // south to north (positive pixel height): the samples are turned round.
    bool mirrorX = false, mirrorZ = false;
    double pixelsPerCellX = 1, pixelsPerCellZ = 1;
    std::vector<std::string> notes;
};

// Throws FileError naming the raster when the options do not fit it.
ImportPlan PlanImport(const RasterFacts& facts, const ImportOptions& options);

// Node values as resampled from the raster: raw band values, row-major
// [z][x] over nodesZ x nodesX, with a validity flag each.
struct NodeSamples {
    int nodesX = 0, nodesZ = 0;
    std::vector<double> values;
    std::vector<uint8_t> valid;
};

struct ImportedHeights {
    std::array<std::array<int32_t, kNodes>, kNodes> Heights{};  // [x][z], tenths
    int32_t lowest = 0, highest = 0;
    double zeroMetres = 0;    // the height that became 0
    double nodataMetres = 0;  // the height no-data nodes were given
    int nodataNodes = 0;      // nodes without a valid raster value, uncovered ones included
    double lowestMetres = 0, highestMetres = 0;  // of the valid samples, before the zero
};

// Converts the samples to tenths: (metres - zero) x tenthsPerMetre, rounded
// to the nearest, halves to even. A height beyond the 32-bit range, or a
// window without a valid value, throws FileError naming the raster.
ImportedHeights ConvertHeights(const NodeSamples& samples, const RasterFacts& facts,
                               const ImportPlan& plan, const ImportOptions& options);

// Where the imported field lies: none for a raster without a geotransform.
std::optional<FieldPlace> PlaceOf(const RasterFacts& facts, const ImportOptions& options,
                                  const ImportPlan& plan, const ImportedHeights& heights);

}  // namespace ts::fieldtool
