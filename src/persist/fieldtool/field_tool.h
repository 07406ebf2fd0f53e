#pragma once
// terrain-sandbox-field: elevation rasters in and out of the field file.
// This header holds what the tool decides without touching a raster: the
// command line, the scale of an import, the height conversion, the 16-bit
// steps of an export and the summaries. The gdal/ folder reads and writes the
// rasters.
//
// Nodes and pixels. A field file holds the node heights [0..200][0..200]
// (201 x 201 nodes, the corners of the 200 x 200 cells) and the cell names
// [0..199][0..199]. An import divides the part of the raster it takes into
// 201 x 201 equal squares, one per node, and gives each node the raster's
// value at its square's centre as the chosen resampling computes it; a cell
// is therefore one square's width, the distance between two node centres.
// The field's x runs west to east and its z north to south, whichever way the
// raster's rows and columns run: the signs of its geotransform say which row
// is north and which column west. An export writes one pixel per node,
// north-up, so a raster of 201 x 201 pixels comes back node for node.
//
// Place. An import of a raster with a geotransform records beside the field
// (FieldPlace, persist/field_place.h) where its nodes lie and how its heights
// were scaled; an export of such a field puts the raster back there, its
// heights readable as metres through the band's scale and offset, and names
// the field's scale in its metadata so that importing it again gives the
// same field.

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/field_place.h"

namespace ts::fieldtool {

inline constexpr int kNodes = kFieldCells + 1;  // nodes per side a field file holds

// A command line the tool cannot follow: exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Resampling { Nearest, Bilinear, Cubic, CubicSpline, Lanczos, Average, Mode, Gauss };
const char* ResamplingName(Resampling r);

// A window of the raster in pixels: columns x0..x0+width, rows y0..y0+height
// counted from the top-left corner (fractions allowed).
struct PixelWindow {
    double x0 = 0, y0 = 0, width = 0, height = 0;
};

// A window in the raster's own coordinates.
struct GeoWindow {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
};

struct ImportOptions {
    std::string raster;
    std::string field;                     // empty for `info`
    double exaggeration = 1;               // vertical exaggeration
    std::optional<double> metresPerCell;   // default: the window's longer side over 201 nodes
    bool zeroAtLowest = false;             // the lowest valid height becomes 0
    double zeroMetres = 0;                 // otherwise this height becomes 0
    std::optional<PixelWindow> window;
    std::optional<GeoWindow> geoWindow;
    Resampling resampling = Resampling::Bilinear;
    std::optional<double> nodataMetres;    // default: the lowest valid height
    std::string keepObjects;               // field whose cell names are kept
    int band = 1;
    std::optional<double> heightUnitMetres;  // --height-unit: metres per raster unit
    std::string heightUnitName;              // as given
    bool exaggerationGiven = false, zeroGiven = false;
    // Set for a field's export (WithFieldScale): one pixel per node, at the
    // scale the raster names.
    bool pixelPerNode = false;
};

struct ExportOptions {
    std::string field;
    std::string out;
    std::string format;      // GDAL driver name; empty: from the name's ending
    std::string objectsCsv;  // empty: none
};

struct Command {
    enum class Kind { Help, Import, Export, Info } kind = Kind::Help;
    ImportOptions import;  // import, and info of a raster
    ExportOptions exportTo;
    std::string infoFile;
};

// Parses the arguments after the program's name. Throws UsageError.
Command ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string UsageText();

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

// The place of a field as `info` prints it; the coordinate system's name and
// its unit's come from the gdal/ side (empty when none).
std::string FormatFieldPlaceSummary(const FieldPlace& place, const std::string& crsName,
                                    const std::string& unitName);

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

// Height range and object names of a field.
struct FieldSummary {
    int32_t lowest = 0, highest = 0;
    int lowestX = 0, lowestZ = 0, highestX = 0, highestZ = 0;
    int cellsWithObject = 0;
    std::vector<std::pair<std::string, int>> names;  // most frequent first
};
FieldSummary Summarise(const FieldContents& field);
std::string FormatFieldSummary(const std::string& path, const FieldSummary& summary);

// The import's scale and result as the tool prints them.
std::string FormatImport(const RasterFacts& facts, const ImportOptions& options,
                         const ImportPlan& plan, const ImportedHeights& heights);

// "x,z,name" lines for the cells that hold an object (a name), x outer.
std::string ObjectsCsv(const FieldContents& field);

}  // namespace ts::fieldtool
