#include "persist/fieldtool/import_plan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "persist/fieldtool/number_text.h"
#include "world/errors.h"

namespace ts::fieldtool {

// A window of the raster under 2 x 2 pixels has, like a raster of one row or
// column, no slope to resample between: every node would get the same few
// values. `of` names the raster when the size in pixels depends on it.
void RefuseThinWindow(const std::string& option, double width, double height, const std::string& of) {
    constexpr double kSlack = 1e-6;  // a window in coordinates that is 2 pixels wide, give or take rounding
    if (width >= 2 - kSlack && height >= 2 - kSlack) return;
    throw UsageError(option + ": the window is " + Real(width) + " x " + Real(height) + " pixels" + of +
                     "; a field is made from at least 2 x 2");
}

std::optional<double> HeightUnitMetres(const std::string& unit) {
    // Letter case, spaces, "-", "_" and "." make no difference: "US survey
    // foot", "us-ft" and "ftUS" are one unit.
    std::string u;
    for (char c : unit)
        if (c != ' ' && c != '-' && c != '_' && c != '.')
            u += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Unit {
        const char* names[6];
        double metres;
    };
    static const Unit kUnits[] = {
        {{"m", "metre", "metres", "meter", "meters"}, 1.0},
        {{"ft", "foot", "feet", "internationalfoot", "internationalfeet"}, 0.3048},
        {{"usft", "ftus", "footus", "usfoot", "ussurveyfoot", "ussurveyfeet"}, 1200.0 / 3937.0},
        {{"cm", "centimetre", "centimetres", "centimeter", "centimeters"}, 0.01},
        {{"mm", "millimetre", "millimetres", "millimeter", "millimeters"}, 0.001},
        {{"km", "kilometre", "kilometres", "kilometer", "kilometers"}, 1000.0},
    };
    for (const Unit& k : kUnits)
        for (const char* name : k.names)
            if (name && u == name) return k.metres;
    return std::nullopt;
}

ImportOptions WithFieldScale(const RasterFacts& f, ImportOptions o) {
    if (!f.fieldScale || f.width != kNodes || f.height != kNodes || o.window || o.geoWindow ||
        o.metresPerCell)
        return o;
    o.pixelPerNode = true;
    o.metresPerCell = f.fieldScale->metresPerCell;
    if (!o.exaggerationGiven) o.exaggeration = f.fieldScale->exaggeration;
    if (!o.zeroGiven) o.zeroMetres = f.fieldScale->zeroMetres;
    return o;
}

ImportPlan PlanImport(const RasterFacts& f, const ImportOptions& o) {
    ImportPlan p;
    const auto& gt = f.geoTransform;
    if (f.width <= 0 || f.height <= 0) throw FileError(f.path, "is an empty raster (no pixels)");
    // A single row or column has no slope to resample between: every node
    // would get the same few values.
    if (f.width < 2 || f.height < 2)
        throw FileError(f.path, "is " + std::to_string(f.width) + " x " + std::to_string(f.height) +
                                    " pixels; a field is made from at least 2 x 2");
    if (o.band < 1 || o.band > f.bands)
        throw FileError(f.path, "has no band " + std::to_string(o.band) + " (it has " +
                                    std::to_string(f.bands) + ")");
    if (f.hasGeoTransform && (gt[2] != 0 || gt[4] != 0))
        throw FileError(f.path, "is rotated or sheared; warp it north-up first (gdalwarp)");
    if (f.hasGeoTransform && (gt[1] == 0 || gt[5] == 0))
        throw FileError(f.path, "has pixels without a size (geotransform " + Real(gt[1]) + " x " +
                                    Real(gt[5]) + ")");
    // Without a geotransform the first row is taken as the north one.
    p.mirrorX = f.hasGeoTransform && gt[1] < 0;
    p.mirrorZ = f.hasGeoTransform && gt[5] > 0;
    if (p.mirrorX) p.notes.push_back("the raster's columns run east to west: turned round");
    if (p.mirrorZ) p.notes.push_back("the raster's rows run south to north: turned round");

    PixelWindow w{0, 0, static_cast<double>(f.width), static_cast<double>(f.height)};
    if (o.geoWindow) {
        if (!f.hasGeoTransform) throw FileError(f.path, "has no coordinates for --window-geo");
        const double ax = (o.geoWindow->minX - gt[0]) / gt[1], bx = (o.geoWindow->maxX - gt[0]) / gt[1];
        const double ay = (o.geoWindow->minY - gt[3]) / gt[5], by = (o.geoWindow->maxY - gt[3]) / gt[5];
        w = {std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay)};
    } else if (o.window) {
        w = *o.window;
    }
    constexpr double kSlack = 1e-6;
    if (w.x0 < -kSlack || w.y0 < -kSlack || w.x0 + w.width > f.width + kSlack ||
        w.y0 + w.height > f.height + kSlack || !(w.width > 0) || !(w.height > 0))
        throw FileError(f.path, "the window " + Real(w.x0) + " " + Real(w.y0) + " " + Real(w.width) +
                                    " " + Real(w.height) + " (pixels) lies outside the raster's " +
                                    std::to_string(f.width) + " x " + std::to_string(f.height) +
                                    " pixels");
    w.x0 = std::clamp(w.x0, 0.0, double(f.width));
    w.y0 = std::clamp(w.y0, 0.0, double(f.height));
    w.width = std::min(w.width, f.width - w.x0);
    w.height = std::min(w.height, f.height - w.y0);
    if (o.geoWindow || o.window)
        RefuseThinWindow(o.geoWindow ? "--window-geo" : "--window", w.width, w.height,
                         " of \"" + f.path + "\"");

    const double sizeX = f.hasGeoTransform ? std::abs(gt[1]) : 1.0;
    const double sizeY = f.hasGeoTransform ? std::abs(gt[5]) : 1.0;
    switch (f.units) {
        case RasterFacts::Units::None:
            p.notes.push_back("no coordinate system: pixel sizes taken as metres");
            p.pixelMetresX = sizeX;
            p.pixelMetresY = sizeY;
            break;
        case RasterFacts::Units::Linear:
            p.pixelMetresX = sizeX * f.linearMetres;
            p.pixelMetresY = sizeY * f.linearMetres;
            break;
        case RasterFacts::Units::Degrees: {
            // Lengths of a degree on the ellipsoid at the window's middle latitude.
            const double lat = std::clamp(gt[3] + (w.y0 + w.height / 2) * gt[5], -90.0, 90.0) *
                               std::numbers::pi / 180;
            const double flat = f.inverseFlattening > 0 ? 1 / f.inverseFlattening : 0;
            const double e2 = flat * (2 - flat);
            const double s = std::sin(lat);
            const double d = 1 - e2 * s * s;
            const double normal = f.semiMajor / std::sqrt(d);
            const double meridian = f.semiMajor * (1 - e2) / (d * std::sqrt(d));
            p.pixelMetresX = sizeX * std::numbers::pi / 180 * normal * std::cos(lat);
            p.pixelMetresY = sizeY * std::numbers::pi / 180 * meridian;
            p.notes.push_back("geographic coordinates: degrees measured at latitude " +
                              Fixed(lat * 180 / std::numbers::pi, 4));
            break;
        }
    }
    if (!(p.pixelMetresX > 0) || !(p.pixelMetresY > 0) || !std::isfinite(p.pixelMetresX) ||
        !std::isfinite(p.pixelMetresY))
        throw FileError(f.path, "has pixels without a size (" + Real(p.pixelMetresX) + " x " +
                                    Real(p.pixelMetresY) + " m)");

    const double extentX = w.width * p.pixelMetresX, extentZ = w.height * p.pixelMetresY;
    if (o.pixelPerNode) {
        // A field's export: its pixels are the nodes, whatever the metres
        // the coordinate system gives them here.
        p.metresPerCell = *o.metresPerCell;
        p.nodesX = f.width;
        p.nodesZ = f.height;
        p.window = w;
        p.notes.push_back("the raster is a field's export: one pixel per node, 1 cell = " +
                          Real(p.metresPerCell) + " m, exaggeration " + Real(o.exaggeration) + ", " +
                          Real(o.zeroMetres) + " m becomes 0 (--cell-size, --exaggeration and --zero "
                          "change it)");
    } else {
        p.metresPerCell = o.metresPerCell ? *o.metresPerCell : std::max(extentX, extentZ) / kNodes;
        auto nodes = [&](double extent) {
            const double n = std::floor(extent / p.metresPerCell * (1 + 1e-9));
            return static_cast<int>(std::min<double>(kNodes, n));
        };
        p.nodesX = nodes(extentX);
        p.nodesZ = nodes(extentZ);
        if (p.nodesX < 1 || p.nodesZ < 1)
            throw FileError(f.path, "the window (" + Real(extentX) + " x " + Real(extentZ) +
                                        " m) is smaller than one cell of " + Real(p.metresPerCell) + " m");
        p.window = {w.x0, w.y0, std::min(w.width, p.nodesX * p.metresPerCell / p.pixelMetresX),
                    std::min(w.height, p.nodesZ * p.metresPerCell / p.pixelMetresY)};
        // The longer side at the default scale takes the window whole.
        if (!o.metresPerCell) {
            if (p.nodesX == kNodes && extentX >= extentZ) p.window.width = w.width;
            if (p.nodesZ == kNodes && extentZ >= extentX) p.window.height = w.height;
        }
        // The nodes start at the window's north-west corner, which is its
        // right or bottom edge in a raster that runs the other way.
        if (p.mirrorX) p.window.x0 = w.x0 + w.width - p.window.width;
        if (p.mirrorZ) p.window.y0 = w.y0 + w.height - p.window.height;
    }
    p.pixelsPerCellX = p.window.width / p.nodesX;
    p.pixelsPerCellZ = p.window.height / p.nodesZ;

    if (o.heightUnitMetres) {
        p.heightMetres = *o.heightUnitMetres;
        p.notes.push_back("heights taken in " + o.heightUnitName + " (" + Real(p.heightMetres) +
                          " m), as asked" +
                          (f.unitType.empty() ? std::string() : "; the band names \"" + f.unitType + "\""));
    } else if (f.unitType.empty()) {
        p.heightMetres = 1;
        p.heightUnitAssumed = true;
    } else if (const auto metres = HeightUnitMetres(f.unitType)) {
        p.heightMetres = *metres;
        if (*metres != 1) p.notes.push_back("heights in " + f.unitType + ": " + Real(*metres) + " m each");
    } else {
        throw FileError(f.path, "gives its heights in \"" + f.unitType +
                                    "\", a unit not known here (m, ft, US survey ft, cm, mm, km); name "
                                    "it with --height-unit (a name or metres per unit)");
    }
    p.tenthsPerMetre = 10 * o.exaggeration / p.metresPerCell;
    return p;
}

ImportedHeights ConvertHeights(const NodeSamples& s, const RasterFacts& f, const ImportPlan& p,
                               const ImportOptions& o) {
    auto metres = [&](double raw) { return (raw * f.scale + f.offset) * p.heightMetres; };
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -lowest;
    for (size_t i = 0; i < s.values.size(); ++i)
        if (s.valid[i]) {
            lowest = std::min(lowest, metres(s.values[i]));
            highest = std::max(highest, metres(s.values[i]));
        }
    if (!std::isfinite(lowest)) throw FileError(f.path, "holds no valid height in the window taken");

    ImportedHeights out;
    out.lowestMetres = lowest;
    out.highestMetres = highest;
    out.zeroMetres = o.zeroAtLowest ? lowest : o.zeroMetres;
    out.nodataMetres = o.nodataMetres ? *o.nodataMetres : lowest;
    auto tenths = [&](double m, int x, int z) {
        const double t = (m - out.zeroMetres) * p.tenthsPerMetre;
        if (!(t > -2147483648.5 && t < 2147483647.5))
            throw FileError(f.path, "the height " + Real(m) + " m at node (" + std::to_string(x) + ", " +
                                        std::to_string(z) + ") becomes " + Real(t) +
                                        " tenths, beyond the 32-bit range of a field height; choose "
                                        "a smaller --exaggeration, a larger --cell-size or a --zero "
                                        "nearer the heights");
        return static_cast<int32_t>(std::nearbyint(t));
    };
    int32_t nodata = 0;
    bool nodataUsed = false;
    out.lowest = std::numeric_limits<int32_t>::max();
    out.highest = std::numeric_limits<int32_t>::min();
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) {
            int32_t h;
            const size_t i = static_cast<size_t>(z) * static_cast<size_t>(s.nodesX) + static_cast<size_t>(x);
            if (x < s.nodesX && z < s.nodesZ && s.valid[i]) {
                h = tenths(metres(s.values[i]), x, z);
            } else {
                if (!nodataUsed) nodata = tenths(out.nodataMetres, x, z);
                nodataUsed = true;
                h = nodata;
                ++out.nodataNodes;
            }
            out.Heights[static_cast<size_t>(x)][static_cast<size_t>(z)] = h;
            out.lowest = std::min(out.lowest, h);
            out.highest = std::max(out.highest, h);
        }
    return out;
}

std::optional<FieldPlace> PlaceOf(const RasterFacts& f, const ImportOptions& o, const ImportPlan& p,
                                  const ImportedHeights& h) {
    if (!f.hasGeoTransform) return std::nullopt;
    const auto& gt = f.geoTransform;
    FieldPlace place;
    // The north-west corner of the window's node squares: its left or right
    // edge, its top or bottom row, as the raster runs.
    place.originX = gt[0] + (p.mirrorX ? p.window.x0 + p.window.width : p.window.x0) * gt[1];
    place.originY = gt[3] + (p.mirrorZ ? p.window.y0 + p.window.height : p.window.y0) * gt[5];
    place.spacingX = p.pixelsPerCellX * std::abs(gt[1]);
    place.spacingZ = p.pixelsPerCellZ * std::abs(gt[5]);
    place.metresPerCell = p.metresPerCell;
    place.exaggeration = o.exaggeration;
    place.zeroMetres = h.zeroMetres;
    place.crsWkt = f.crsWkt;
    return place;
}

}  // namespace ts::fieldtool
