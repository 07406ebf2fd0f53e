#include "persist/fieldtool/gdal/tool.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <new>
#include <ostream>

#include "persist/field_file.h"
#include "persist/fieldtool/field_tool.h"
#include "persist/fieldtool/gdal/raster_io.h"
#include "persist/replace_file.h"
#include "world/errors.h"

namespace ts::fieldtool {

namespace {

constexpr const char* kProgram = "terrain-sandbox-field";

struct Imported {
    RasterFacts facts;
    ImportPlan plan;
    ImportedHeights heights;
};

Imported ImportFrom(const Raster& raster, const ImportOptions& options) {
    Imported r;
    r.facts = raster.Facts(options.band);
    r.plan = PlanImport(r.facts, options);
    r.heights = ConvertHeights(raster.Sample(r.plan, options), r.facts, r.plan, options);
    return r;
}

int Import(const ImportOptions& options, std::ostream& out) {
    // Everything is read and checked before anything is written.
    auto field = std::make_unique<FieldContents>();
    if (!options.keepObjects.empty()) field->Names = ReadFieldContents(options.keepObjects)->Names;
    const Raster raster(options.raster);
    const Imported r = ImportFrom(raster, options);
    field->Heights = r.heights.Heights;
    out << FormatImport(r.facts, options, r.plan, r.heights);
    WriteFieldContents(*field, options.field);
    out << "wrote " << options.field;
    if (!options.keepObjects.empty()) out << " (objects of " << options.keepObjects << ")";
    out << "\n";
    return 0;
}

int Export(const ExportOptions& options, std::ostream& out) {
    const auto field = ReadFieldContents(options.field);
    const auto raster = PrepareRaster(*field, options.out, options.format);
    std::unique_ptr<PendingFile> csv;
    if (!options.objectsCsv.empty()) {
        csv = std::make_unique<PendingFile>(options.objectsCsv);
        const std::string text = ObjectsCsv(*field);
        std::ofstream file(csv->temporary(), std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) throw FileError(options.objectsCsv, "cannot be written");
    }
    if (csv) csv->Commit();
    raster->Commit();
    out << "wrote " << options.out << " (201 x 201 pixels, one per node; 1 cell = "
        << kExportMetresPerCell << " m, 1 tenth = 1 m)\n";
    if (csv) out << "wrote " << options.objectsCsv << "\n";
    return 0;
}

// The size of a regular file, or -1.
long long FileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<long long>(info.st_size);
}

// A raster when GDAL reads it as one (a field file has nothing GDAL knows it
// by), else a field file.
int Info(const std::string& path, const ImportOptions& options, std::ostream& out) {
    std::unique_ptr<Raster> raster;
    try {
        raster = std::make_unique<Raster>(path);
    } catch (const FileError& notRaster) {
        const long long size = FileSize(path);
        if (size < 0) throw;
        if (static_cast<size_t>(size) != kFieldFileSize)
            throw FileError(path, notRaster.reason() + ", nor a field file (" + std::to_string(size) +
                                      " bytes, a field file has " + std::to_string(kFieldFileSize) + ")");
        const auto field = ReadFieldContents(path);
        out << FormatFieldSummary(path, Summarise(*field));
        return 0;
    }
    out << raster->Summary();
    try {
        const Imported r = ImportFrom(*raster, options);
        out << "\nimport would do:\n" << FormatImport(r.facts, options, r.plan, r.heights);
    } catch (const FileError& e) {
        out << "\nimport would fail: " << e.reason() << "\n";
    }
    return 0;
}

}  // namespace

int RunFieldTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        const Command c = ParseCommandLine(args);
        switch (c.kind) {
            case Command::Kind::Help: out << UsageText(); return 0;
            case Command::Kind::Import: return Import(c.import, out);
            case Command::Kind::Export: return Export(c.exportTo, out);
            case Command::Kind::Info: return Info(c.infoFile, c.import, out);
        }
    } catch (const UsageError& e) {
        err << kProgram << ": " << e.what() << "\nTry '" << kProgram << " --help'.\n";
        return 2;
    } catch (const FileError& e) {
        err << kProgram << ": " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory\n";
        return 1;
    }
    return 1;
}

}  // namespace ts::fieldtool
