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
    std::string path_;
    void* dataset_ = nullptr;
};

// A raster written under temporary names beside its final one, waiting to
// be renamed into place: OUT, and a sidecar such as OUT.aux.xml when the
// format keeps the scale there. Removed unless committed.
class PreparedRaster {
public:
    virtual ~PreparedRaster() = default;
    virtual void Commit() = 0;
};

// Writes the node heights of `field` for `out` in the format `format` (a GDAL
// driver name) or, when that is empty, the one of the name's ending; placed
// and scaled by `place` when there is one.
std::unique_ptr<PreparedRaster> PrepareRaster(const FieldContents& field, const FieldPlace* place,
                                              const std::string& out, const std::string& format);

// A coordinate system's name (with its authority code) and its unit's.
struct CoordinateSystemNames {
    std::string name, unit;
};
CoordinateSystemNames NamesOf(const std::string& wkt);

}  // namespace ts::fieldtool
