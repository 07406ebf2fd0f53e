#pragma once
// The tool's command line: its commands and options, and the text of --help.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts::fieldtool {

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

}  // namespace ts::fieldtool
