#include "persist/fieldtool/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "persist/fieldtool/import_plan.h"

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

}  // namespace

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
        ESRI ASCII grid, 16-bit PNG, ...; also where GDAL's virtual paths
        reach: /vsizip/d.zip/x.tif, /vsigzip/x.tif.gz, /vsitar/d.tar/x.tif,
        /vsicurl/https://host/x.tif), resamples it onto the 201 x 201 nodes
        of a field file as gdal_translate's resampling does with the raster
        north-up, and writes the field file QW. The field's x runs west to
        east and z north to south, whichever way the raster's rows and
        columns run (its geotransform says): a raster stored the other way
        round gives its north-up twin's field under every method. The window taken is divided into 201 x 201 equal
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
        integers; .png: 16-bit PNG of whole tenths above the lowest height,
        the scale and offset written beside it in OUT.aux.xml; .asc: ESRI
        ASCII grid) or --format (a GDAL driver name). Every export is read
        back through GDAL and imported again before it is put in place: a
        format that does not give back the field's metres, place, coordinate
        system and scale is refused with what it lacks, and nothing is
        written. import of the export gives back the same field. Files the
        format writes beside OUT (OUT.aux.xml, a header) are named for OUT.
  --objects OUT.csv    also write the cells that hold an object: x,z,name

info    for a field file: the height range, the objects on its cells and,
        with QW.georef, its extent, scale and coordinate system; for a
        raster: GDAL's summary and what import would do with it (exit status
        1 when import would fail).

Errors name the file and the reason. Exit status: 0 done, 1 failed, 2 usage
error (an option given twice, an output that is one of the inputs, a file the
export's format writes beside OUT included, or one of GDAL's virtual files).
Nothing is written unless the whole result is: each output appears by rename
once complete.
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

}  // namespace ts::fieldtool
