#pragma once
// The tool's raster side: every raster is read, resampled and written by
// GDAL. Errors are FileError naming the file, with GDAL's own reason.

#include <memory>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/fieldtool/field_tool.h"

namespace ts::fieldtool {

// Registers GDAL's drivers once and keeps GDAL's messages off the terminal
// (they are put into the errors instead).
void StartGdal();

// A raster opened for reading.
class Raster {
public:
    // Throws FileError: missing, unreadable, not a raster GDAL can read.
    explicit Raster(const std::string& path);
    ~Raster();
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    RasterFacts Facts(int band) const;
    // The node values the plan asks for, resampled by GDAL.
    NodeSamples Sample(const ImportPlan& plan, const ImportOptions& options) const;
    // GDAL's own summary of the raster (as gdalinfo prints it).
    std::string Summary() const;
    // The files the raster is read from (sidecars such as .aux.xml too).
    std::vector<std::string> Files() const;

private:
    void ReadNorthUp(void* band, const ImportPlan& plan, const ImportOptions& options,
                     std::vector<double>& values) const;
    std::string path_;
    void* dataset_ = nullptr;
};

// An import's result: the options as applied (a field's export brings its
// own scale), the raster's facts, the plan and the heights.
struct Imported {
    ImportOptions options;
    RasterFacts facts;
    ImportPlan plan;
    ImportedHeights heights;
};
Imported ImportFrom(const Raster& raster, const ImportOptions& options);

// GDAL's virtual file systems (/vsizip/, /vsicurl/, /vsimem/, ...): read as
// GDAL reads them, never written.
bool IsVirtualPath(const std::string& path);

// A raster written in a folder of its own beside its final name, waiting to
// be moved into place: OUT, and every file its format makes beside it (a
// sidecar such as OUT.aux.xml, a header's data file), each named for OUT.
// Removed unless committed.
class PreparedRaster {
public:
    virtual ~PreparedRaster() = default;
    // Every file beside OUT that Commit writes or removes, OUT included.
    virtual std::vector<std::string> Files() const = 0;
    virtual void Commit() = 0;
};

// Writes the node heights of `field` for `out` in the format `format` (a GDAL
// driver name) or, when that is empty, the one of the name's ending; placed
// and scaled by `place` when there is one. The result is read back through
// GDAL and imported again before it is handed out: a format that does not
// give back the field's metres, place and scale, and the same field on
// import, is refused with what it lacks (FileError naming `out`), and
// nothing is left behind.
std::unique_ptr<PreparedRaster> PrepareRaster(const FieldContents& field, const FieldPlace* place,
                                              const std::string& out, const std::string& format);

// A coordinate system's name (with its authority code) and its unit's.
struct CoordinateSystemNames {
    std::string name, unit;
};
CoordinateSystemNames NamesOf(const std::string& wkt);

}  // namespace ts::fieldtool
