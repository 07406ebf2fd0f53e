#include "persist/fieldtool/field_tool.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>

#include "world/errors.h"

namespace ts::fieldtool {

namespace {

struct ResamplingEntry {
    Resampling value;
    const char* name;
};
constexpr ResamplingEntry kResamplings[] = {
    {Resampling::Nearest, "nearest"},   {Resampling::Bilinear, "bilinear"},
    {Resampling::Cubic, "cubic"},       {Resampling::CubicSpline, "cubicspline"},
    {Resampling::Lanczos, "lanczos"},   {Resampling::Average, "average"},
    {Resampling::Mode, "mode"},         {Resampling::Gauss, "gauss"},
};

std::string Fixed(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// A number to `digits` significant digits.
std::string Significant(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

std::string Real(double v) { return Significant(v, 6); }

// A window of the raster under 2 x 2 pixels has, like a raster of one row or
// column, no slope to resample between: every node would get the same few
// values. `of` names the raster when the size in pixels depends on it.
void RefuseThinWindow(const std::string& option, double width, double height, const std::string& of) {
    constexpr double kSlack = 1e-6;  // a window in coordinates that is 2 pixels wide, give or take rounding
    if (width >= 2 - kSlack && height >= 2 - kSlack) return;
    throw UsageError(option + ": the window is " + Real(width) + " x " + Real(height) + " pixels" + of +
                     "; a field is made from at least 2 x 2");
}

double Number(const std::string& option, const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    if (text.empty() || end != begin + text.size() || errno == ERANGE || !std::isfinite(v))
        throw UsageError(option + ": \"" + text + "\" is not a number");
    return v;
}

double Positive(const std::string& option, const std::string& text) {
    const double v = Number(option, text);
    if (!(v > 0)) throw UsageError(option + ": " + text + " must be greater than 0");
    return v;
}

// The command line, one argument after another; "--name=value" is taken as
// "--name value".
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& args) {
        for (const std::string& a : args) {
            const auto eq = a.find('=');
            if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
                list_.push_back(a.substr(0, eq));
                list_.push_back(a.substr(eq + 1));
            } else {
                list_.push_back(a);
            }
        }
    }
    bool Done() const { return next_ >= list_.size(); }
    const std::string& Take() { return list_[next_++]; }
    std::string Value(const std::string& option) {
        if (Done()) throw UsageError(option + " needs a value");
        return Take();
    }

private:
    std::vector<std::string> list_;
    size_t next_ = 0;
};

bool IsHelp(const std::string& a) { return a == "--help" || a == "-h"; }

// Takes an import option (also accepted by `info`); false when `option` is none.
bool TakeImportOption(const std::string& option, Arguments& args, ImportOptions& o) {
    if (option == "--exaggeration") {
        o.exaggeration = Positive(option, args.Value(option));
        o.exaggerationGiven = true;
    } else if (option == "--cell-size") {
        o.metresPerCell = Positive(option, args.Value(option));
    } else if (option == "--zero") {
        const std::string v = args.Value(option);
        o.zeroAtLowest = v == "lowest";
        if (!o.zeroAtLowest) o.zeroMetres = Number(option, v);
        o.zeroGiven = true;
    } else if (option == "--window" || option == "--window-geo") {
        double v[4];
        for (double& d : v) d = Number(option, args.Value(option + " (4 values)"));
        if (option == "--window") {
            if (!(v[2] > 0 && v[3] > 0))
                throw UsageError("--window: the width and height must be greater than 0");
            RefuseThinWindow(option, v[2], v[3], "");
            o.window = PixelWindow{v[0], v[1], v[2], v[3]};
        } else {
            if (!(v[2] > v[0] && v[3] > v[1]))
                throw UsageError("--window-geo: give MINX MINY MAXX MAXY with MAXX > MINX, MAXY > MINY");
            o.geoWindow = GeoWindow{v[0], v[1], v[2], v[3]};
        }
    } else if (option == "--resampling") {
        const std::string v = args.Value(option);
        bool found = false;
        for (const auto& r : kResamplings)
            if (v == r.name) {
                o.resampling = r.value;
                found = true;
            }
        if (!found) {
            std::string names;
            for (const auto& r : kResamplings) names += std::string(names.empty() ? "" : ", ") + r.name;
            throw UsageError("--resampling: \"" + v + "\" is none of " + names);
        }
    } else if (option == "--nodata-height") {
        o.nodataMetres = Number(option, args.Value(option));
    } else if (option == "--keep-objects") {
        o.keepObjects = args.Value(option);
    } else if (option == "--height-unit") {
        const std::string v = args.Value(option);
        o.heightUnitName = v;
        o.heightUnitMetres = HeightUnitMetres(v);
        if (!o.heightUnitMetres) {
            const char* begin = v.c_str();
            char* end = nullptr;
            const double metres = std::strtod(begin, &end);
            if (v.empty() || end != begin + v.size() || !std::isfinite(metres) || !(metres > 0))
                throw UsageError("--height-unit: \"" + v +
                                 "\" is none of m, ft, us-ft, cm, mm, km, nor a number of metres per unit");
            o.heightUnitMetres = metres;
        }
    } else if (option == "--band") {
        const double b = Number(option, args.Value(option));
        if (b < 1 || b != std::floor(b) || b > 1e6) throw UsageError("--band: give a band number from 1");
        o.band = static_cast<int>(b);
    } else {
        return false;
    }
    if (o.window && o.geoWindow) throw UsageError("give --window or --window-geo, not both");
    return true;
}

// Positional arguments and options of one command, in any order.
// An option given twice is an error: which of the two was meant is a guess.
template <class Option>
std::vector<std::string> TakeCommand(Arguments& args, const std::string& command, Option&& option) {
    std::vector<std::string> positional;
    std::vector<std::string> seen;
    while (!args.Done()) {
        const std::string a = args.Take();
        if (a.size() > 1 && a[0] == '-' && a != "-") {
            if (a == "--") {
                while (!args.Done()) positional.push_back(args.Take());
                break;
            }
            if (!IsHelp(a) && std::find(seen.begin(), seen.end(), a) != seen.end())
                throw UsageError(command + ": " + a + " is given twice; give it once");
            if (!option(a, args)) throw UsageError(command + ": unknown option " + a);
            seen.push_back(a);
        } else {
            positional.push_back(a);
        }
    }
    return positional;
}

// A coordinate, to a thousandth of a unit for the metres of a projected system.
std::string Coordinate(double v) { return Significant(v, 12); }

std::string Extent(double from, double to) {
    return Coordinate(std::min(from, to)) + " .. " + Coordinate(std::max(from, to));
}

}  // namespace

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

const char* ResamplingName(Resampling r) {
    for (const auto& e : kResamplings)
        if (e.value == r) return e.name;
    return "?";
}

std::string UsageText() {
    return R"(Usage:
  terrain-sandbox-field import DEM QW [options]
  terrain-sandbox-field export QW OUT [--format DRIVER] [--objects OUT.csv]
  terrain-sandbox-field info FILE [import options]
  terrain-sandbox-field --help

import  reads an elevation raster (any format GDAL reads: GeoTIFF, SRTM HGT,
        ESRI ASCII grid, 16-bit PNG, ...), resamples it onto the 201 x 201
        nodes of a field file as gdal_translate's resampling does, and writes
        the field file QW. The field's x runs west to east and z north to
        south, whichever way the raster's rows and columns run (its
        geotransform says). The window taken is divided into 201 x 201 equal
        squares, one per node; a cell is one square wide. By default the whole
        raster is taken, its longer side spread over the 201 nodes, in true
        proportions: a height of 10 tenths is one cell width, so a slope of 3
        in the raster is a slope of 3 on the field (a whole tile then looks
        flat: take a part with --window-geo, or raise it with --exaggeration).
        Nodes past the shorter side get the no-data height. Heights in m, ft,
        US survey ft, cm, mm or km are converted; a band without a unit is
        taken as metres, and import says so with the heights that gives.
        A raster with a geotransform also gets QW.georef beside QW: its
        coordinate system, the nodes' origin and spacing and the height scale,
        for export to put the field back where it came from.
  --exaggeration F     multiply heights by F (default 1)
  --cell-size M        M metres per cell instead of the window's size over 201
  --zero H|lowest      the height (metres) that becomes 0 (default 0)
  --window X Y W H     take pixels X..X+W, Y..Y+H (columns and rows as the
                       raster stores them, from its first pixel; W and H at
                       least 2)
  --window-geo MINX MINY MAXX MAXY
                       take this part, in the raster's own coordinates (at
                       least 2 x 2 pixels)
  --resampling NAME    nearest, bilinear (default), cubic, cubicspline,
                       lanczos, average, mode, gauss (GDAL's resampling)
  --nodata-height H    height (metres) of no-data nodes (default: the lowest
                       valid height)
  --keep-objects QW2   keep the objects of the cells of field QW2 (default:
                       all cells empty)
  --band N             read band N (default 1)
  --height-unit U      the raster's heights are in U: m, ft, us-ft, cm, mm, km
                       or a number of metres per unit (default: the band's
                       unit; a unit not in that list is refused without this)

export  writes the node heights of QW as a raster of 201 x 201 pixels, one
        pixel per node, north-up. A field with QW.georef goes back where it
        came from: its coordinate system, origin and node spacing, and the
        band's scale, offset and unit make the stored tenths read as metres
        of the source. A field without one gets 10 m per cell and one metre
        per tenth. The format follows OUT's ending (.tif: GeoTIFF, 32-bit
        integers; .png: 16-bit PNG spread over 0..65535, the scale and offset
        written beside it in OUT.aux.xml; .asc: ESRI ASCII grid) or --format
        (a GDAL driver name). import of the export gives back the same field.
  --objects OUT.csv    also write the cells that hold an object: x,z,name

info    for a field file: the height range, the objects on its cells and,
        with QW.georef, its extent, scale and coordinate system; for a
        raster: GDAL's summary and what import would do with it (exit status
        1 when import would fail).

Errors name the file and the reason. Exit status: 0 done, 1 failed, 2 usage
error (an option given twice, an output that is one of the inputs). Nothing
is written unless the whole result is: each output appears by rename once
complete.
)";
}

Command ParseCommandLine(const std::vector<std::string>& raw) {
    Arguments args(raw);
    Command c;
    if (args.Done()) throw UsageError("no command given (import, export or info)");
    const std::string command = args.Take();
    if (IsHelp(command) || command == "help") return c;

    bool help = false;
    if (command == "import" || command == "info") {
        c.kind = command == "import" ? Command::Kind::Import : Command::Kind::Info;
        const auto positional = TakeCommand(args, command, [&](const std::string& o, Arguments& a) {
            if (IsHelp(o)) return help = true;
            return TakeImportOption(o, a, c.import);
        });
        if (help) return Command{};
        if (c.kind == Command::Kind::Import) {
            if (positional.size() != 2) throw UsageError("import needs a raster and a field file: import DEM QW");
            c.import.raster = positional[0];
            c.import.field = positional[1];
        } else {
            if (positional.size() != 1) throw UsageError("info needs one file: info FILE");
            c.infoFile = positional[0];
            c.import.raster = positional[0];
        }
        return c;
    }
    if (command == "export") {
        c.kind = Command::Kind::Export;
        const auto positional = TakeCommand(args, command, [&](const std::string& o, Arguments& a) {
            if (IsHelp(o)) return help = true;
            if (o == "--format") {
                c.exportTo.format = a.Value(o);
                return true;
            }
            if (o == "--objects") {
                c.exportTo.objectsCsv = a.Value(o);
                return true;
            }
            return false;
        });
        if (help) return Command{};
        if (positional.size() != 2) throw UsageError("export needs a field file and an output: export QW OUT");
        c.exportTo.field = positional[0];
        c.exportTo.out = positional[1];
        return c;
    }
    throw UsageError("unknown command \"" + command + "\" (import, export or info)");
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

std::string FormatFieldPlaceSummary(const FieldPlace& place, const std::string& crsName,
                                    const std::string& unitName) {
    std::ostringstream out;
    const std::string unit = unitName.empty() ? "" : " " + unitName;
    out << "coordinate system: " << (crsName.empty() ? "none known" : crsName) << "\n";
    out << "extent of the nodes' squares: x " << Extent(place.originX, place.originX + kNodes * place.spacingX)
        << ", y " << Extent(place.originY, place.originY - kNodes * place.spacingZ) << unit
        << "; north-west corner " << Coordinate(place.originX) << ", " << Coordinate(place.originY) << "\n";
    out << "node spacing: " << Coordinate(place.spacingX) << " x " << Coordinate(place.spacingZ) << unit
        << "; 1 cell = " << Real(place.metresPerCell) << " m\n";
    out << "height: 1 tenth = " << Real(1 / place.TenthsPerMetre()) << " m ("
        << (place.exaggeration == 1 ? std::string("true proportions")
                                    : "exaggeration " + Real(place.exaggeration))
        << "); 0 tenths = " << Real(place.zeroMetres) << " m\n";
    return out.str();
}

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

FieldSummary Summarise(const FieldContents& field) {
    FieldSummary s;
    s.lowest = s.highest = field.Heights[0][0];
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) {
            const int32_t h = field.Heights[static_cast<size_t>(x)][static_cast<size_t>(z)];
            if (h < s.lowest) {
                s.lowest = h;
                s.lowestX = x;
                s.lowestZ = z;
            }
            if (h > s.highest) {
                s.highest = h;
                s.highestX = x;
                s.highestZ = z;
            }
        }
    std::map<std::string, int> counts;
    for (const auto& column : field.Names)
        for (const FieldName& name : column)
            if (name.Length != 0) {
                ++s.cellsWithObject;
                ++counts[std::string(name.View())];
            }
    s.names.assign(counts.begin(), counts.end());
    std::stable_sort(s.names.begin(), s.names.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return s;
}

std::string FormatFieldSummary(const std::string& path, const FieldSummary& s) {
    std::ostringstream out;
    out << path << ": field file, nodes 0..200 x 0..200, cells 0..199 x 0..199\n";
    out << "heights: " << s.lowest << " .. " << s.highest << " tenths (" << Fixed(s.lowest / 10.0, 1)
        << " .. " << Fixed(s.highest / 10.0, 1) << " cell widths); lowest at node (" << s.lowestX << ", "
        << s.lowestZ << "), highest at node (" << s.highestX << ", " << s.highestZ << ")\n";
    out << "cells with an object: " << s.cellsWithObject << " of " << kFieldCells * kFieldCells << "\n";
    for (const auto& [name, count] : s.names) out << "  " << count << "  " << name << "\n";
    return out.str();
}

std::string FormatImport(const RasterFacts& f, const ImportOptions& o, const ImportPlan& p,
                         const ImportedHeights& h) {
    std::ostringstream out;
    out << "raster: " << f.width << " x " << f.height << " pixels; window taken: columns "
        << Real(p.window.x0) << " .. " << Real(p.window.x0 + p.window.width) << ", rows "
        << Real(p.window.y0) << " .. " << Real(p.window.y0 + p.window.height) << "\n";
    out << "pixel: " << Real(p.pixelMetresX) << " x " << Real(p.pixelMetresY) << " m\n";
    for (const std::string& note : p.notes) out << "note: " << note << "\n";
    if (p.heightUnitAssumed)
        out << "note: the band names no height unit: taken as metres, which gives heights of "
            << Real(h.lowestMetres) << " .. " << Real(h.highestMetres)
            << " m (--height-unit names another)\n";
    out << "scale: 1 cell = " << Real(p.metresPerCell) << " m; 1 m of height = " << Real(p.tenthsPerMetre)
        << " tenths (" << (o.exaggeration == 1 ? std::string("true proportions")
                                               : "exaggeration " + Real(o.exaggeration))
        << "); " << Real(h.zeroMetres) << " m becomes 0\n";
    out << "nodes: x 0.." << p.nodesX - 1 << ", z 0.." << p.nodesZ - 1 << " from the raster ("
        << ResamplingName(o.resampling) << ")";
    if (p.nodesX < kNodes || p.nodesZ < kNodes) out << "; the rest of 0..200 x 0..200 get the no-data height";
    out << "\n";
    out << "no-data nodes: " << h.nodataNodes;
    if (h.nodataNodes) out << ", set to " << Real(h.nodataMetres) << " m";
    out << "\n";
    out << "field heights: " << h.lowest << " .. " << h.highest << " tenths\n";
    return out.str();
}

std::string ObjectsCsv(const FieldContents& field) {
    std::string csv = "x,z,name\n";
    for (int x = 0; x < kFieldCells; ++x)
        for (int z = 0; z < kFieldCells; ++z) {
            const FieldName& n = field.Names[static_cast<size_t>(x)][static_cast<size_t>(z)];
            if (n.Length == 0) continue;
            const std::string_view name = n.View();
            csv += std::to_string(x) + "," + std::to_string(z) + ",";
            if (name.find_first_of(",\"\r\n") != std::string_view::npos || name.front() == ' ' ||
                name.back() == ' ') {
                csv += '"';
                for (char c : name) {
                    if (c == '"') csv += '"';
                    csv += c;
                }
                csv += '"';
            } else {
                csv += name;
            }
            csv += "\n";
        }
    return csv;
}

}  // namespace ts::fieldtool
