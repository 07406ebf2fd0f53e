#include "persist/fieldtool/gdal/tool.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

#include "persist/field_file.h"
#include "persist/field_place.h"
#include "persist/fieldtool/field_tool.h"
#include "persist/fieldtool/gdal/raster_io.h"
#include "persist/fieldtool/outputs.h"
#include "persist/replace_file.h"
#include "world/errors.h"

namespace ts::fieldtool {

namespace {

constexpr const char* kProgram = "terrain-sandbox-field";

int Import(const ImportOptions& options, std::ostream& out) {
    // Everything is read and checked before anything is written.
    const std::string placePath = FieldPlacePath(options.field);
    NotVirtual("import", "the field file", options.field);
    const Raster raster(options.raster);
    std::vector<std::string> inputs;
    for (const std::string& file : raster.Files())
        for (const std::string& real : RealFilesBehind(file)) inputs.push_back(real);
    NotOver("import", "the field file", options.field, inputs);
    NotOver("import", "the field's georeference", placePath, inputs);
    NotAFolder(options.field);
    NotAFolder(placePath);
    auto field = std::make_unique<FieldContents>();
    if (!options.keepObjects.empty()) field->Names = ReadFieldContents(options.keepObjects)->Names;
    const Imported r = ImportFrom(raster, options);
    field->Heights = r.heights.Heights;
    out << FormatImport(r.facts, r.options, r.plan, r.heights);

    // The georeference goes beside the field once the field is in place; a
    // field without one loses the record of the terrain it replaces.
    const auto place = PlaceOf(r.facts, r.options, r.plan, r.heights);
    std::unique_ptr<PendingFile> record;
    if (place) {
        try {
            record = std::make_unique<PendingFile>(placePath);
        } catch (const FileError& e) {
            throw FileError(options.field, e.reason());  // its folder is the field's
        }
        const std::string text = FormatFieldPlace(*place);
        record->Fill(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    WriteFieldContents(*field, options.field);
    if (record) {
        try {
            record->Commit();
        } catch (const FileError&) {
            // The old record would place the new field wrongly: none is better.
            ::unlink(placePath.c_str());
            throw;
        }
    } else if (::unlink(placePath.c_str()) != 0 && errno != ENOENT) {
        throw FileError(placePath, std::string("cannot be removed (it describes the field \"") +
                                       options.field + "\" no longer): " + std::strerror(errno));
    }
    out << "wrote " << options.field;
    if (!options.keepObjects.empty()) out << " (objects of " << options.keepObjects << ")";
    out << "\n";
    if (record) out << "wrote " << placePath << " (where the field lies, its scale and zero)\n";
    return 0;
}

int Export(const ExportOptions& options, std::ostream& out) {
    const std::string placePath = FieldPlacePath(options.field);
    const std::vector<std::string> inputs = {options.field, placePath};
    NotVirtual("export", "the raster", options.out);
    if (!options.objectsCsv.empty()) NotVirtual("export", "the objects file", options.objectsCsv);
    NotOver("export", "the raster", options.out, inputs);
    NotAFolder(options.out);
    if (!options.objectsCsv.empty()) {
        NotOver("export", "the objects file", options.objectsCsv, inputs);
        NotOver("export", "the objects file", options.objectsCsv, {options.out});
        NotAFolder(options.objectsCsv);
    }
    const auto field = ReadFieldContents(options.field);
    const auto place = ReadFieldPlace(options.field);
    const auto raster = PrepareRaster(*field, place ? &*place : nullptr, options.out, options.format);
    // The files the format makes beside OUT (sidecars, a header's data
    // file) are outputs too.
    for (const std::string& file : raster->Files()) {
        for (const std::string& input : inputs)
            if (SameFile(file, input))
                throw UsageError("export: the raster writes \"" + file + "\", which is the input \"" + input +
                                 "\" itself; give another name (nothing was written)");
        if (!options.objectsCsv.empty() && SameFile(file, options.objectsCsv))
            throw UsageError("export: the objects file \"" + options.objectsCsv +
                             "\" is also a file the raster writes; give another name (nothing was written)");
    }
    std::unique_ptr<PendingFile> csv;
    if (!options.objectsCsv.empty()) {
        csv = std::make_unique<PendingFile>(options.objectsCsv);
        const std::string text = ObjectsCsv(*field);
        csv->Fill(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    if (csv) csv->Commit();
    raster->Commit();
    out << "wrote " << options.out << " (201 x 201 pixels, one per node; ";
    if (place)
        out << "placed and scaled by " << placePath << ": 1 cell = " << place->metresPerCell
            << " m, heights in metres through the band's scale and offset)\n";
    else
        out << "1 cell = " << kExportMetresPerCell << " m, 1 tenth = 1 m)\n";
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
        if (const auto place = ReadFieldPlace(path)) {
            const CoordinateSystemNames names = NamesOf(place->crsWkt);
            out << "georeference (" << FieldPlacePath(path) << "):\n"
                << FormatFieldPlaceSummary(*place, names.name, names.unit);
        } else {
            out << "georeference: none (" << FieldPlacePath(path) << " is missing)\n";
        }
        return 0;
    }
    out << raster->Summary();
    try {
        const Imported r = ImportFrom(*raster, options);
        // The field whose objects import would keep must read as import reads it.
        if (!options.keepObjects.empty()) (void)ReadFieldContents(options.keepObjects);
        out << "\nimport would do:\n" << FormatImport(r.facts, r.options, r.plan, r.heights);
    } catch (const FileError& e) {
        out << "\nimport would fail: " << e.reason() << "\n";
        throw;
    } catch (const UsageError& e) {
        out << "\nimport would fail: " << e.what() << "\n";
        throw;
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
