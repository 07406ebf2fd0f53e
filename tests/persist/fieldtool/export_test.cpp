// The field tool's exports: every format GDAL writes either reads back as
// the field's metres, placed where the field lies, and imports as the same
// field, or is refused with what it lacks and leaves nothing behind; no
// export writes over its inputs, sidecars included.

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/field_place.h"
#include "persist/fieldtool/field_tool.h"
#include "persist/fieldtool/gdal/raster_io.h"
#include "make_raster.h"
#include "support/test_support.h"
#include "tool_run.h"

namespace ts::fieldtool {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::Entries;
using test::MakeRaster;
using test::Result;
using test::Spec;
using test::Tool;

// Drives the field tool's export, import and info commands against real files and judges them by
// exit status, messages and the files they leave. Every test starts from ImportPlaced, which puts
// src.tif, qw and qw.georef in the working directory, and later commands find them by those names.
// Exported rasters are checked along up to two paths: GDAL reads them directly and the metres are
// compared with the field's heights, and the tool imports them again and the new field is compared
// with qw byte by byte. Loops that do both list the output files first, because the second import
// adds files of its own.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A UTM terrain of 980 m and more, imported at 3 m per tenth (30 m pixels,
// exaggeration 1, 201 pixels: one node each) into "qw" with "qw.georef".
void ImportPlaced() {
    Spec s;
    s.epsg = 32632;
    // One node per 30 m pixel makes a cell 30 m wide, and a cell width of height is 10 tenths, so
    // a tenth is 30 / 10 = 3 m.
    s.pixel = 30;
    s.originX = 500000;
    s.originY = 5006030;
    // The fractions keep most heights off whole steps of 3 m, so the import has to round; the
    // half-tenth test below relies on a difference above zero.
    s.value = [](int c, int r) { return 980 + 0.5 * r + 350 * std::sin(c / 17.0) * std::cos(r / 23.0) + 0.37 * c; };
    MakeRaster("src.tif", s);
    const Result r = Tool({"import", "src.tif", "qw"});
    // A failed ASSERT leaves this helper but not the test that called it, which is why callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(r.status, 0) << r.err;
}

// The record's numbers, and whether its coordinate system is the other's.
bool SamePlace(const std::string& a, const std::string& b) {
    const FieldPlace pa = ParseFieldPlace(Bytes(a), a), pb = ParseFieldPlace(Bytes(b), b);
    // The coordinate system is blanked on both sides so that this text comparison covers the
    // numbers alone. The same system can be worded differently in WKT, and OSRIsSame settles that
    // below.
    if (FormatFieldPlace({pa.originX, pa.originY, pa.spacingX, pa.spacingZ, pa.metresPerCell, pa.exaggeration,
                          pa.zeroMetres, ""}) !=
        FormatFieldPlace({pb.originX, pb.originY, pb.spacingX, pb.spacingZ, pb.metresPerCell, pb.exaggeration,
                          pb.zeroMetres, ""}))
        return false;
    // Two records without a coordinate system agree, one with and one without do not. Past this
    // line both strings have content for OGR to parse.
    if (pa.crsWkt.empty() || pb.crsWkt.empty()) return pa.crsWkt.empty() && pb.crsWkt.empty();
    OGRSpatialReferenceH sa = OSRNewSpatialReference(pa.crsWkt.c_str());
    OGRSpatialReferenceH sb = OSRNewSpatialReference(pb.crsWkt.c_str());
    const bool same = OSRIsSame(sa, sb);
    // OSRNewSpatialReference hands ownership to the caller, so both handles are released here,
    // after the answer has been stored.
    OSRDestroySpatialReference(sa);
    OSRDestroySpatialReference(sb);
    return same;
}

// What GDAL reads from a 201 x 201 raster: value x scale + offset, row by row.
std::vector<double> Metres(const std::string& path) {
    // NaN marks values never read: if opening fails, WorstMetres turns them into an infinite
    // difference instead of comparing zeros with the field.
    std::vector<double> v(201 * 201, NAN);
    GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(d, nullptr) << path;
    if (!d) return v;
    GDALRasterBandH b = GDALGetRasterBand(d, 1);
    int has = 0;
    // A band that states no scale or offset reports 1 and 0, so the conversion below leaves its
    // values unchanged and the flag need not be looked at.
    const double scale = GDALGetRasterScale(b, &has), offset = GDALGetRasterOffset(b, &has);
    // The two trailing zeros ask for tightly packed doubles, so pixel (x, z) lands at z * 201 + x.
    EXPECT_EQ(GDALRasterIO(b, GF_Read, 0, 0, 201, 201, v.data(), 201, 201, GDT_Float64, 0, 0), CE_None);
    GDALClose(d);
    for (double& m : v) m = m * scale + offset;
    return v;
}

// The worst difference, in metres, between what GDAL reads from `path` and
// the metres of the field's tenths.
double WorstMetres(const std::string& path, const FieldContents& field, double metresPerTenth, double zero) {
    const std::vector<double> v = Metres(path);
    double worst = 0;
    for (size_t z = 0; z < 201; ++z)
        for (size_t x = 0; x < 201; ++x) {
            // The raster runs row by row while the field is indexed by x first: node x = 2, z = 1
            // is v[203] here and Heights[2][1] there.
            const double d = std::abs(v[z * 201 + x] - (field.Heights[x][z] * metresPerTenth + zero));
            // std::max(worst, NaN) would return worst and hide an unread value. Infinity instead
            // stays the maximum through all later nodes and fails any tolerance.
            worst = std::isnan(d) ? INFINITY : std::max(worst, d);
        }
    return worst;
}

// The driver's own ending (its first, when it names several).
std::string Ending(GDALDriverH d) {
    const char* e = GDALGetMetadataItem(d, GDAL_DMD_EXTENSION, nullptr);
    if (!e || !*e) e = GDALGetMetadataItem(d, GDAL_DMD_EXTENSIONS, nullptr);
    // A driver that names no ending gets none, and its output is plain "out".
    if (!e || !*e) return "";
    const std::string all = e;
    // The list is separated by spaces: "tif tiff" gives ".tif". With no space, find returns npos
    // and substr keeps the whole text.
    return "." + all.substr(0, all.find(' '));
}

struct Outcome {
    // Differs from the statuses 0, 1 and 2 that the tests expect, so an unset outcome cannot pass
    // for a result.
    int status = -1;
    std::string err;
};

// Exports "qw" with every GDAL driver that writes rasters, each into a
// folder of its own, and checks each result: written and given back, or
// refused with nothing left. Returns the outcomes by driver.
std::map<std::string, Outcome> ExportWithEveryDriver(double metresPerTenth, double zero) {
    std::map<std::string, Outcome> outcomes;
    const auto field = ReadFieldContents("qw");
    // Decides whether the georeference is compared as well. A caller that removes qw.georef must
    // also pass 1 and 0 as scale and zero, since the raster then holds plain tenths.
    const bool placed = fs::exists("qw.georef");
    // The loop below asks GDAL itself for its drivers, so GDAL has to be started first.
    StartGdal();
    for (int i = 0; i < GDALGetDriverCount(); ++i) {
        GDALDriverH d = GDALGetDriver(i);
        const bool raster = GDALGetMetadataItem(d, GDAL_DCAP_RASTER, nullptr) != nullptr;
        // Either way of writing is enough for a driver to be tried; drivers that can only read, or
        // that handle no rasters, are skipped.
        const bool writes = GDALGetMetadataItem(d, GDAL_DCAP_CREATECOPY, nullptr) ||
                            GDALGetMetadataItem(d, GDAL_DCAP_CREATE, nullptr);
        if (!raster || !writes) continue;
        const std::string driver = GDALGetDriverShortName(d);
        SCOPED_TRACE(driver);
        const fs::path folder = "by-" + driver;
        // With a folder per driver, the check for an empty folder and the check of file names see
        // this export's files alone.
        fs::create_directory(folder);
        const std::string out = (folder / ("out" + Ending(d))).string();
        const Result e = Tool({"export", "qw", out, "--format", driver});
        // Recorded before any check, so refused drivers are in the map too and the tests can look
        // at their messages.
        outcomes[driver] = {e.status, e.err};
        if (e.status != 0) {
            // A format that cannot hold the field is status 1; an export that would overwrite its
            // input is status 2, as tested further down.
            EXPECT_EQ(e.status, 1) << e.err;
            EXPECT_TRUE(Has(e.err, "\"" + out + "\": cannot be written")) << e.err;
            EXPECT_TRUE(fs::is_empty(folder)) << "a refused export leaves nothing: " << e.err;
            continue;
        }
        // Every file is named for the final name.
        for (const std::string& name : Entries(folder)) EXPECT_EQ(name.rfind("out", 0), 0u) << name;
        // The tolerance follows the size of a tenth: at 3 m per tenth it is 0.000003 m, room for
        // floating-point error but far below one height step.
        EXPECT_LE(WorstMetres(out, *field, metresPerTenth, zero), 1e-6 * metresPerTenth)
            << "GDAL reads the field's metres";
        // Goes into the same folder, so it must come after the name check above, where "back"
        // would fail for not beginning with "out".
        const std::string back = (folder / "back").string();
        const Result again = Tool({"import", out, back});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_TRUE(Bytes(back) == Bytes("qw")) << "the same field";
        if (placed) {
            EXPECT_TRUE(SamePlace(back + ".georef", "qw.georef")) << Bytes(back + ".georef");
        }
    }
    return outcomes;
}

// GoogleTest builds a new fixture for each test, so each one has its own folder. The tests use
// bare file names, which requires that folder to be the working directory.
class FieldToolExport : public ::testing::Test {
protected:
    ::ts::test::TempDir dir{true};
};

TEST_F(FieldToolExport, EveryFormatGivesBackThePlacedFieldOrIsRefusedWithWhatItLacks) {
    ASSERT_NO_FATAL_FAILURE(ImportPlaced());
    const FieldPlace place = *ReadFieldPlace("qw");
    // Passes 3 m per tenth together with the record's zero height, so GDAL's readings are compared
    // in the source's metres.
    const auto outcomes = ExportWithEveryDriver(1 / place.TenthsPerMetre(), place.zeroMetres);
    // The formats that hold it, and what the others lack.
    for (const char* held : {"GTiff", "PNG", "AAIGrid", "EHdr", "HFA", "GSAG", "BT", "ENVI", "NITF"}) {
        // Stops with the driver's name when this GDAL has no such driver; at() on the next line
        // would throw without saying which.
        ASSERT_TRUE(outcomes.count(held)) << held;
        EXPECT_EQ(outcomes.at(held).status, 0) << held << ": " << outcomes.at(held).err;
    }
    // Each text is a fragment of the expected message and names what that format lacks, so a
    // refusal for some other reason fails the test.
    const std::map<std::string, std::string> refused = {
        {"XYZ", "XYZ holds no scale and offset: its values would read as tenths"},
        {"SAGA", "SAGA holds no scale and offset"},
        {"MEM", "MEM keeps a raster in memory and writes no file"},
        {"VRT", "VRT holds no heights of its own"},
        {"ERS", "ERS holds no coordinate system"},
        {"JPEG", "cannot hold 32-bit integer heights"},
    };
    for (const auto& [driver, says] : refused) {
        ASSERT_TRUE(outcomes.count(driver)) << driver;
        EXPECT_EQ(outcomes.at(driver).status, 1) << driver;
        EXPECT_TRUE(Has(outcomes.at(driver).err, says)) << outcomes.at(driver).err;
        EXPECT_TRUE(Has(outcomes.at(driver).err, "export GeoTIFF (.tif), 16-bit PNG (.png) or an ESRI ASCII grid"))
            << outcomes.at(driver).err;
    }
    // XYZ lacks two things, and the message has to report both, not stop at the first.
    EXPECT_TRUE(Has(outcomes.at("XYZ").err, "it also holds no coordinate system")) << outcomes.at("XYZ").err;
    // GDAL's own reasons name OUT, not the folder the export was made in.
    for (const auto& [driver, outcome] : outcomes) EXPECT_FALSE(Has(outcome.err, "-new-")) << outcome.err;
}

// Without qw.georef there are no metres to convert to: values are written as tenths, scale 1 and
// offset 0. XYZ, SAGA and ERS, refused above for lacking a scale or a coordinate system, therefore
// succeed.
TEST_F(FieldToolExport, AFieldWithoutPlaceNeedsNoScaleSoFewerFormatsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(ImportPlaced());
    fs::remove("qw.georef");
    const auto outcomes = ExportWithEveryDriver(1, 0);
    for (const char* held : {"GTiff", "PNG", "AAIGrid", "XYZ", "SAGA", "ERS"}) {
        ASSERT_TRUE(outcomes.count(held)) << held;
        EXPECT_EQ(outcomes.at(held).status, 0) << held << ": " << outcomes.at(held).err;
    }
    // Having no place changes nothing for these two: MEM writes no file and VRT holds no heights
    // of its own.
    EXPECT_EQ(outcomes.at("MEM").status, 1);
    EXPECT_EQ(outcomes.at("VRT").status, 1);
    // ERS's header names its data file, which comes beside it under the final stem.
    EXPECT_EQ(Entries("by-ERS"), (std::set<std::string>{"out", "out.ers", "back", "back.georef"}));
}

TEST_F(FieldToolExport, WithoutAnEndingTheSidecarsAreNamedForTheFinalName) {
    ASSERT_NO_FATAL_FAILURE(ImportPlaced());
    const FieldPlace place = *ReadFieldPlace("qw");
    const auto field = ReadFieldContents("qw");
    struct Case {
        const char* format;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"AAIGrid", {"OUT", "OUT.aux.xml", "OUT.prj"}},
        {"EHdr", {"OUT", "OUT.aux.xml", "OUT.hdr", "OUT.prj"}},
        {"HFA", {"OUT", "OUT.aux.xml"}},
        {"GSAG", {"OUT", "OUT.aux.xml"}},
        {"NITF", {"OUT", "OUT.aux.xml"}},
        {"BT", {"OUT", "OUT.aux.xml", "OUT.prj"}},
        {"PNG", {"OUT", "OUT.aux.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        fs::create_directory(c.format);
        const std::string out = std::string(c.format) + "/OUT";
        const Result e = Tool({"export", "qw", out, "--format", c.format});
        ASSERT_EQ(e.status, 0) << e.err;
        // An exact match, so a missing sidecar fails and so does a leftover under another name. It
        // has to precede the import below, which writes "back" into this folder.
        EXPECT_EQ(Entries(c.format), c.files);
        // A GIS reads the source's metres (980 m and more), not tenths.
        EXPECT_LE(WorstMetres(out, *field, 1 / place.TenthsPerMetre(), place.zeroMetres), 1e-6);
        const Result i = Tool({"import", out, std::string(c.format) + "/back"});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_TRUE(Bytes(std::string(c.format) + "/back") == Bytes("qw"));
    }
}

TEST_F(FieldToolExport, SixteenBitPngKeepsEveryHeightToHalfATenthAsGeoTiffDoes) {
    ASSERT_NO_FATAL_FAILURE(ImportPlaced());
    const FieldPlace place = *ReadFieldPlace("qw");
    const double metresPerTenth = 1 / place.TenthsPerMetre();
    // The limits below are meant for 3 m steps; if the import chose another scale, the test stops
    // here.
    ASSERT_DOUBLE_EQ(metresPerTenth, 3);
    std::vector<double> source(201 * 201);
    GDALDatasetH d = GDALOpen("src.tif", GA_ReadOnly);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(d, 1), GF_Read, 0, 0, 201, 201, source.data(), 201, 201,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(d);
    for (const char* out : {"out.tif", "out.png"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(Tool({"export", "qw", out}).status, 0);
        const std::vector<double> v = Metres(out);
        double worst = 0;
        for (size_t i = 0; i < v.size(); ++i) worst = std::max(worst, std::abs(v[i] - source[i]));
        // Rounding to the nearest tenth moves a height by at most half a step, 1.5 m here. The
        // extra 1e-9 allows for floating-point error.
        EXPECT_LE(worst, 0.5 * metresPerTenth + 1e-9) << "within half a tenth of the source";
        EXPECT_GT(worst, 0.0) << "heights are rounded to tenths";
    }
}

TEST_F(FieldToolExport, NoExportWritesOverItsInputsSidecarsIncluded) {
    ASSERT_NO_FATAL_FAILURE(ImportPlaced());
    // Fields whose names a format's sidecar or data file would take.
    fs::copy_file("qw", "f.png.aux.xml");
    fs::copy_file("qw", "f.tif.aux.xml");
    fs::copy_file("qw", "g.hdr");
    fs::copy_file("qw", "e");  // no georeference: exports as ERS, whose data file is "e"
    fs::copy_file("qw", "h");
    fs::copy_file("qw.georef", "h.georef");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"export", "f.png.aux.xml", "f.png"}, "the raster writes \"f.png.aux.xml\", which is the input"},
        // GeoTIFF writes no sidecar, but an old one beside OUT is removed.
        {{"export", "f.tif.aux.xml", "f.tif"}, "the raster writes \"f.tif.aux.xml\", which is the input"},
        {{"export", "g.hdr", "g.bil", "--format", "EHdr"}, "the raster writes \"g.hdr\", which is the input"},
        {{"export", "e", "e.ers"}, "the raster writes \"e\", which is the input"},
        {{"export", "h", "h.georef.png"}, "the raster writes \"h.georef.png"},
        {{"export", "qw", "out.png", "--objects", "out.png.aux.xml"},
         "the objects file \"out.png.aux.xml\" is also a file the raster writes"},
        {{"export", "qw", "out.asc", "--objects", "out.prj"},
         "the objects file \"out.prj\" is also a file the raster writes"},
        {{"export", "qw", "/vsimem/out.tif"}, "\"/vsimem/out.tif\" is one of GDAL's virtual files"},
        {{"export", "qw", "out.tif", "--objects", "/vsimem/o.csv"}, "\"/vsimem/o.csv\" is one of GDAL's virtual"},
        {{"import", "src.tif", "/vsimem/qw"}, "\"/vsimem/qw\" is one of GDAL's virtual files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Taken anew for each case, because one case is a successful export and adds files that
        // the following cases must find unchanged.
        std::map<std::string, std::string> before;
        for (const std::string& name : Entries(dir.path())) before[name] = Bytes(name);
        const Result r = Tool(c.args);
        // This is the case that must succeed. Its text merely marks it and is not an expected
        // error.
        if (std::string(c.says).find("h.georef.png") != std::string::npos) {
            // "h.georef.png" writes "h.georef.png.aux.xml": neither is h's record.
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(Bytes("h.georef"), before["h.georef"]);
            continue;
        }
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
        EXPECT_TRUE(Has(r.err, "nothing was written")) << r.err;
        std::map<std::string, std::string> after;
        for (const std::string& name : Entries(dir.path())) after[name] = Bytes(name);
        // Comparing names and contents together catches a changed, an added and a removed file
        // alike.
        EXPECT_TRUE(after == before) << "every file as it was";
    }
}

TEST_F(FieldToolExport, InfoFailsWhereImportWould) {
    ASSERT_NO_FATAL_FAILURE(ImportPlaced());
    fs::create_directory("folder");
    // 100 bytes are too few for a field, so opening works and the refusal comes from the contents.
    std::ofstream("short") << std::string(100, '\0');
    struct Case {
        const char* keep;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"missing", 1, "\"missing\": cannot be opened"},
        {"folder", 1, "\"folder\""},
        {"short", 1, "\"short\": is not a field file"},
        {"qw", 0, "import would do:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        // Both commands get the same --keep-objects file and must end with the same status, so
        // that info can be relied on to foretell an import.
        const Result info = Tool({"info", "src.tif", "--keep-objects", c.keep});
        const Result import = Tool({"import", "src.tif", "other", "--keep-objects", c.keep});
        EXPECT_EQ(info.status, c.status) << info.err;
        EXPECT_EQ(import.status, c.status) << import.err;
        // Both streams are searched, since the text is in the report on success and may be among
        // the errors on failure.
        EXPECT_TRUE(Has(info.out + info.err, c.says)) << info.out << info.err;
        if (c.status != 0) {
            // Even when it fails, info still prints its report, and the report says that the
            // import would fail.
            EXPECT_TRUE(Has(info.out, "import would fail:")) << info.out;
        }
    }
}

}  // namespace
}  // namespace ts::fieldtool
