#pragma once
// What the tool prints and the objects file it writes: a field's summary and
// place, an import's scale and result, the cells' objects as CSV.

#include <string>
#include <utility>
#include <vector>

#include "persist/field_file.h"
#include "persist/field_place.h"
#include "persist/fieldtool/import_plan.h"

namespace ts::fieldtool {

// The place of a field as `info` prints it; the coordinate system's name and
// its unit's come from the gdal/ side (empty when none).
std::string FormatFieldPlaceSummary(const FieldPlace& place, const std::string& crsName,
                                    const std::string& unitName);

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
