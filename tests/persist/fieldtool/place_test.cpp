// The field tool on rasters that run any way round, in any height unit, and
// the georeference that puts an exported field back where it came from;
// rasters made here with GDAL.

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <ogr_srs_api.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/field_file_detail.h"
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

// The tests name their files by bare relative names and then list dir.path(), so the fixture's
// temporary folder has to be the working directory while a test runs. Each test gets a fixture of
// its own, so names such as "qw" and "out.tif" can recur from test to test.
class FieldToolPlace : public ::testing::Test {
protected:
    ::ts::test::TempDir dir{true};

    // A UTM raster of one pixel per node imported at four times the true
    // proportions (a tenth is a quarter of a metre) into "qw".
    void ImportUtm();
};

// Matches a plain substring, case and spacing included, so a test quotes the part of a message it
// cares about and leaves the rest free.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// gdalwarp src dst, nearest neighbour: the north-up copy GDAL makes.
void Warp(const std::string& src, const std::string& dst) {
    // The warp is an independent reference: GDAL turns the raster itself, and the test compares
    // the tool's turning with it. Nearest neighbour copies heights without mixing them, so a
    // turned raster whose pixels fall on the same grid keeps its exact values.
    GDALDatasetH in = GDALOpen(src.c_str(), GA_ReadOnly);
    ASSERT_NE(in, nullptr);
    char** argv = nullptr;
    // CSLAddString may move the list as it grows, so its result has to be stored back each time.
    // The finished list is the caller's and goes back through CSLDestroy.
    for (const char* a : {"-of", "GTiff", "-r", "near"}) argv = CSLAddString(argv, a);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(argv, nullptr);
    int failed = 0;
    // A destination given by name with a null dataset makes GDALWarp create the file itself.
    GDALDatasetH out = GDALWarp(dst.c_str(), nullptr, 1, &in, options, &failed);
    GDALWarpAppOptionsFree(options);
    CSLDestroy(argv);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(failed, 0);
    // Closing the output flushes what GDAL still holds in memory. It must happen before the
    // callers open the same path again with ReadGeo or the tool.
    GDALClose(out);
    GDALClose(in);
}

// What a raster file says about itself, copied out so that it outlives the GDAL dataset. A height
// in the band's unit is value * scale + offset; with scale 0.25 and offset 800, a raw 49 is
// 812.25. gt[0] and gt[3] hold the origin corner, gt[1] the pixel width and gt[5] the pixel
// height, negative when rows run north to south.
struct Geo {
    std::array<double, 6> gt{};
    std::string authorityCode;
    int width = 0, height = 0;
    double scale = 1, offset = 0;
    std::string unit;
    std::vector<double> values;  // raw, row by row
};

// Returns a value, so gtest's ASSERT macros, which need a void function, cannot be used here. A
// raster that does not open is reported by EXPECT and gives the default Geo, with no values.
Geo ReadGeo(const std::string& path) {
    Geo g;
    GDALDatasetH d = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(d, nullptr) << path;
    if (!d) return g;
    GDALGetGeoTransform(d, g.gt.data());
    // The reference belongs to the dataset and must not be destroyed here. A null key asks for the
    // code of the whole system, not of one of its parts; a system without one leaves the string
    // empty.
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(d))
        if (const char* code = OSRGetAuthorityCode(srs, nullptr)) g.authorityCode = code;
    g.width = GDALGetRasterXSize(d);
    g.height = GDALGetRasterYSize(d);
    GDALRasterBandH b = GDALGetRasterBand(d, 1);
    int has = 0;
    // GDAL answers 1 for a scale and 0 for an offset that the band does not set, so `has` need not
    // be looked at.
    g.scale = GDALGetRasterScale(b, &has);
    g.offset = GDALGetRasterOffset(b, &has);
    g.unit = GDALGetRasterUnitType(b);
    // Both factors are widened before the product, so that it is not computed in int.
    g.values.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    // RasterIO converts the type to double but does not apply scale and offset: these are the
    // stored numbers, and callers apply the two themselves.
    EXPECT_EQ(GDALRasterIO(b, GF_Read, 0, 0, g.width, g.height, g.values.data(), g.width, g.height,
                           GDT_Float64, 0, 0),
              CE_None);
    GDALClose(d);
    return g;
}

// A terrain with no symmetry, north-up: column c from the west, row r from the north.
double Terrain(int c, int r) { return 812.3 + 3.1 * c - 2.3 * r + 40 * std::sin(c / 7.0) * std::cos(r / 11.0); }

// The twin's field, record and part are made once as the reference. Each turned raster then holds
// the same ground in another stored order and has to give the same bytes by three routes: imported
// directly, imported after GDAL has warped it north-up, and imported as a window in coordinates.
TEST_F(FieldToolPlace, SouthUpAndMirroredRastersLandAsTheirNorthUpTwins) {
    // 150 x 120 pixels of 10 m: enlarged onto 201 x 160 nodes, so the
    // resampling and the corner the nodes start from both matter.
    constexpr int kW = 150, kH = 120;
    constexpr double kWest = 500000, kNorth = 4001200;
    Spec twin;
    twin.width = kW;
    twin.height = kH;
    twin.epsg = 32633;
    twin.originX = kWest;
    twin.originY = kNorth;
    twin.value = Terrain;
    MakeRaster("twin.tif", twin);
    ASSERT_EQ(Tool({"import", "twin.tif", "twin"}).status, 0);
    // The window is given as west, south, east, north. Here it is 80 x 70 pixels of the twin:
    // columns from (500200 - 500000) / 10 = 20, rows from (4001200 - 4001000) / 10 = 20.
    ASSERT_EQ(Tool({"import", "twin.tif", "twin-part", "--window-geo", "500200", "4000300", "501000",
                    "4001000"})
                  .status,
              0);
    struct Case {
        const char* name;
        bool eastToWest, southToNorth;
    };
    for (const Case c : {Case{"south-up", false, true}, Case{"mirrored", true, false}, Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        Spec s = twin;
        // With a negative pixel width the origin is the east edge, 500000 + 150 * 10 = 501500, and
        // columns count westward from it. Without the shifted origin the raster would cover the
        // ground west of the twin.
        if (c.eastToWest) {
            s.pixelX = -10;
            s.originX = kWest + kW * 10;
        }
        // Likewise the origin becomes the south edge, 4001200 - 120 * 10 = 4000000, and rows count
        // northward.
        if (c.southToNorth) {
            s.pixelY = 10;
            s.originY = kNorth - kH * 10;
        }
        // Turns the stored index back into the twin's: in a mirrored raster column 0 is the
        // easternmost, the twin's column 149. Geotransform and values have to be turned together,
        // or the ground itself would change.
        s.value = [c](int col, int row) { return Terrain(c.eastToWest ? kW - 1 - col : col, c.southToNorth ? kH - 1 - row : row); };
        const std::string name = std::string(c.name) + ".tif";
        MakeRaster(name, s);
        Warp(name, "warped.tif");
        const Geo warped = ReadGeo("warped.tif");
        // Confirms that GDAL's copy really is north-up, so that importing it below exercises the
        // path without any turning.
        EXPECT_GT(warped.gt[1], 0);
        EXPECT_LT(warped.gt[5], 0);

        const Result r = Tool({"import", name, "field"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Comparing with the flag checks both ways: the notice appears when the columns were
        // turned and is absent when they were not. The rows are checked the same way.
        EXPECT_EQ(Has(r.out, "columns run east to west: turned round"), c.eastToWest) << r.out;
        EXPECT_EQ(Has(r.out, "rows run south to north: turned round"), c.southToNorth) << r.out;
        EXPECT_EQ(Bytes("field"), Bytes("twin"));
        EXPECT_EQ(Bytes("field.georef"), Bytes("twin.georef"));
        ASSERT_EQ(Tool({"import", "warped.tif", "from-warped"}).status, 0);
        EXPECT_EQ(Bytes("from-warped"), Bytes("twin"));
        // A part in coordinates is the same ground whichever way the pixels run.
        ASSERT_EQ(Tool({"import", name, "part", "--window-geo", "500200", "4000300", "501000", "4001000"}).status, 0);
        EXPECT_EQ(Bytes("part"), Bytes("twin-part"));
        EXPECT_EQ(Bytes("part.georef"), Bytes("twin-part.georef"));
    }
}

// The output is the input under another spelling, through a symbolic link, through a hard link and
// as the record beside a field. Comparing path strings would miss most of these; the refusal has
// to go by which file a path leads to.
TEST_F(FieldToolPlace, AnOutputThatIsAnInputIsRefusedAndNothingIsWritten) {
    Spec s;
    s.epsg = 32633;
    s.value = Terrain;
    MakeRaster("d.tif", s);
    ASSERT_EQ(Tool({"import", "d.tif", "qw"}).status, 0);
    fs::create_symlink("d.tif", "link.tif");
    fs::create_hard_link("d.tif", "hard.tif");
    fs::create_symlink("qw", "qw-link");
    // Contents are kept as well as the folder listing, because an overwritten input would leave
    // the listing unchanged.
    const std::string raster = Bytes("d.tif"), field = Bytes("qw"), record = Bytes("qw.georef");
    const std::vector<std::vector<std::string>> cases = {
        {"import", "d.tif", "d.tif"},
        {"import", "d.tif", "./d.tif"},
        {"import", "d.tif", "link.tif"},
        {"import", "d.tif", "hard.tif"},
        {"import", "link.tif", "d.tif"},
        {"export", "qw", "qw"},
        {"export", "qw", "qw-link"},
        {"export", "qw", "qw.georef"},
        {"export", "qw", "out.tif", "--objects", "qw"},
        {"export", "qw", "out.tif", "--objects", "out.tif"},
    };
    for (const auto& args : cases) {
        // Listed anew before each run, so that a stray temporary file is blamed on the command
        // that left it.
        const auto before = Entries(dir.path());
        const Result r = Tool(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args) << r.err;
        EXPECT_TRUE(Has(r.err, "is the input")) << r.err;
        EXPECT_EQ(Entries(dir.path()), before) << r.err;
        EXPECT_EQ(Bytes("d.tif"), raster);
        EXPECT_EQ(Bytes("qw"), field);
        EXPECT_EQ(Bytes("qw.georef"), record);
    }
    // The record beside an output is an output too.
    fs::rename("d.tif", "x.georef");
    // The output name "x" differs from the input, but the import would also write "x.georef",
    // which is the raster itself. The raster was renamed to set this up, and its bytes must still
    // be those read before the loop.
    const Result r = Tool({"import", "x.georef", "x"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(Has(r.err, "the field's georeference \"x.georef\" is the input")) << r.err;
    EXPECT_EQ(Bytes("x.georef"), raster);
}

// The raster is 201 x 201 pixels, one for each node, so nothing is resampled. With cells of 10 m a
// tenth is 1 m at true proportions and 1 / 4 = 0.25 m here, counted from 800 m. The north-west
// pixel, 812.3 m, becomes (812.3 - 800) / 0.25 = 49.2, stored as 49.
void FieldToolPlace::ImportUtm() {
    Spec s;
    s.epsg = 32633;
    s.originX = 512340;
    s.originY = 4123450;
    s.value = Terrain;
    MakeRaster("src.tif", s);
    const Result r = Tool({"import", "src.tif", "qw", "--exaggeration", "4", "--zero", "800"});
    ASSERT_EQ(r.status, 0) << r.err;
}

TEST_F(FieldToolPlace, UtmFieldExportsWhereItsSourceLayWithTheSourcesMetres) {
    // An ASSERT that fails inside the helper leaves the helper alone; this wrapper makes the test
    // stop as well instead of going on without "qw".
    ASSERT_NO_FATAL_FAILURE(ImportUtm());
    const Result e = Tool({"export", "qw", "out.tif"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_TRUE(Has(e.out, "placed and scaled by qw.georef")) << e.out;

    const Geo source = ReadGeo("src.tif"), out = ReadGeo("out.tif");
    EXPECT_EQ(out.authorityCode, "32633");
    // Exact equality is meant: the origin and spacing pass through the text of the record and must
    // come back as the same doubles.
    EXPECT_EQ(out.gt, source.gt);
    EXPECT_EQ(out.width, 201);
    EXPECT_EQ(out.height, 201);
    EXPECT_EQ(out.unit, "m");
    EXPECT_DOUBLE_EQ(out.scale, 0.25);
    EXPECT_DOUBLE_EQ(out.offset, 800);
    // Heights are compared in metres, after scale and offset. The north-west node comes back as 49
    // * 0.25 + 800 = 812.25 against 812.3, an error of 0.05; rounding to the nearest tenth allows
    // up to 0.125.
    double worst = 0;
    for (size_t i = 0; i < out.values.size(); ++i)
        worst = std::max(worst, std::abs(out.values[i] * out.scale + out.offset - source.values[i]));
    EXPECT_LE(worst, 0.5 * 0.25 + 1e-9) << "within half a tenth";
    // An error of exactly zero would mean that the exported heights had not gone through the
    // field's whole tenths, and the bound above would then prove nothing about rounding.
    EXPECT_GT(worst, 0.0) << "heights are rounded to tenths";

    // Back again: the same field and the same record, in every format.
    for (const char* name : {"out.tif", "out.png", "out.asc"}) {
        SCOPED_TRACE(name);
        if (std::string(name) != "out.tif") {
            ASSERT_EQ(Tool({"export", "qw", name}).status, 0);
        }
        // Neither --exaggeration nor --zero is given on the way back, so both have to travel with
        // the export for the record to come out the same.
        const Result i = Tool({"import", name, "back"});
        ASSERT_EQ(i.status, 0) << i.err;
        EXPECT_TRUE(Has(i.out, "the raster is a field's export: one pixel per node")) << i.out;
        EXPECT_EQ(Bytes("back"), Bytes("qw"));
        // An ESRI grid keeps its coordinate system in ESRI's own WKT: the
        // same system, in other words.
        if (std::string(name) != "out.asc") {
            EXPECT_EQ(Bytes("back.georef"), Bytes("qw.georef"));
        } else {
            const FieldPlace a = ParseFieldPlace(Bytes("back.georef"), "back.georef");
            const FieldPlace b = ParseFieldPlace(Bytes("qw.georef"), "qw.georef");
            // Formatting both places with the same last member takes the coordinate system out of
            // the comparison and leaves the numbers, compared as the record would write them.
            EXPECT_EQ(FormatFieldPlace({a.originX, a.originY, a.spacingX, a.spacingZ, a.metresPerCell,
                                        a.exaggeration, a.zeroMetres, ""}),
                      FormatFieldPlace({b.originX, b.originY, b.spacingX, b.spacingZ, b.metresPerCell,
                                        b.exaggeration, b.zeroMetres, ""}));
            OGRSpatialReferenceH sa = OSRNewSpatialReference(a.crsWkt.c_str());
            OGRSpatialReferenceH sb = OSRNewSpatialReference(b.crsWkt.c_str());
            // Compares the meaning of the two systems, not their text. EXPECT lets the test reach
            // the two destroy calls below even when they differ.
            EXPECT_TRUE(OSRIsSame(sa, sb)) << a.crsWkt << "\n" << b.crsWkt;
            OSRDestroySpatialReference(sa);
            OSRDestroySpatialReference(sb);
        }
    }
    // An ESRI grid's coordinate system is named after the grid's stem.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"src.tif", "qw", "qw.georef", "out.tif", "out.png",
                                                          "out.png.aux.xml", "out.asc", "out.prj",
                                                          "out.asc.aux.xml", "back", "back.georef"}));
}

TEST_F(FieldToolPlace, PartOfARasterAndAGeographicTileExportWhereTheyLay) {
    Spec s;
    s.width = 500;
    s.height = 400;
    s.originX = 1000;
    s.originY = 5000;
    s.epsg = 32632;
    s.value = Terrain;
    MakeRaster("big.tif", s);
    // The window is 2010 m square, 201 pixels each way, so again one pixel falls on each node. It
    // starts at column (2000 - 1000) / 10 = 100 and row (5000 - 4500) / 10 = 50, which is where
    // the first exported height is looked up below.
    ASSERT_EQ(Tool({"import", "big.tif", "qw", "--window-geo", "2000", "2490", "4010", "4500"}).status, 0);
    ASSERT_EQ(Tool({"export", "qw", "out.tif"}).status, 0);
    const Geo part = ReadGeo("out.tif");
    EXPECT_EQ(part.gt, (std::array<double, 6>{2000, 10, 0, 4500, 0, -10}));
    EXPECT_EQ(part.authorityCode, "32632");
    EXPECT_NEAR(part.values[0] * part.scale + part.offset, Terrain(100, 50), 0.5);  // a tenth is 1 m

    // 300 x 300 pixels of 3 seconds at 46 N: x covers 138 nodes of 201. The
    // export is 201 pixels of the same degrees wide.
    Spec tile;
    // The tile spans 300 / 1200 = 0.25 degrees each way, from 46 to 46.25 N, with its middle at
    // 46.125 N. Its height fills the 201 nodes, so the node spacing in latitude is 0.25 / 201
    // degrees.
    tile.width = tile.height = 300;
    tile.pixel = 1.0 / 1200;
    tile.originX = 7;
    tile.originY = 46.25;
    tile.epsg = 4326;
    tile.value = Terrain;
    MakeRaster("tile.tif", tile);
    ASSERT_EQ(Tool({"import", "tile.tif", "geo", "--zero", "lowest"}).status, 0);
    ASSERT_EQ(Tool({"export", "geo", "geo.tif"}).status, 0);
    const Geo g = ReadGeo("geo.tif");
    EXPECT_EQ(g.authorityCode, "4326");
    EXPECT_DOUBLE_EQ(g.gt[0], 7);
    EXPECT_DOUBLE_EQ(g.gt[3], 46.25);
    // Square cells: a degree of longitude is about cos(latitude) of one of
    // latitude (on the ellipsoid half a percent more).
    EXPECT_DOUBLE_EQ(-g.gt[5], 300.0 / 1200 / 201);
    // At 46.125 N the cosine is about 0.693, so a square cell is about 1.44 times as wide in
    // degrees of longitude as it is high in degrees of latitude. The tolerance of 0.01 leaves room
    // for the ellipsoid.
    EXPECT_NEAR(g.gt[1] * std::cos(46.125 * M_PI / 180) / -g.gt[5], 1.0, 0.01);
    ASSERT_EQ(Tool({"import", "geo.tif", "geo-back"}).status, 0);
    EXPECT_EQ(Bytes("geo-back"), Bytes("geo"));
    EXPECT_EQ(Bytes("geo-back.georef"), Bytes("geo.georef"));

    // A raster with no geotransform places nothing: the old record goes.
    GDALDatasetH mem = GDALCreate(GDALGetDriverByName("MEM"), "", 50, 50, 1, GDT_UInt16, nullptr);
    // GDAL's PNG driver cannot create a raster to be filled in later; it copies a finished one,
    // hence the in-memory dataset. Closing the copy completes the file before the import reads it.
    GDALDatasetH png = GDALCreateCopy(GDALGetDriverByName("PNG"), "plain.png", mem, FALSE, nullptr, nullptr, nullptr);
    ASSERT_NE(png, nullptr);
    GDALClose(png);
    GDALClose(mem);
    // The record must be there first, or its absence after the import would show nothing.
    ASSERT_TRUE(fs::exists("qw.georef"));
    ASSERT_EQ(Tool({"import", "plain.png", "qw"}).status, 0);
    EXPECT_FALSE(fs::exists("qw.georef"));
    const Result e = Tool({"export", "qw", "plain-out.tif"});
    // With the record gone the export falls back to the default scale, not to that of the terrain
    // that was in "qw" before.
    EXPECT_TRUE(Has(e.out, "1 cell = 10 m, 1 tenth = 1 m")) << e.out;
}

TEST_F(FieldToolPlace, HeightUnitsAreConvertedRefusedOrNamed) {
    // Metres in tenths of a metre: ten times the true proportions keeps
    // every node off a half.
    auto metres = [](int c, int r) { return 100 + 0.7 * c + 0.2 * r; };
    // The reference for the whole test. Each later raster holds these same heights in another
    // unit, so a right conversion gives the bytes of "m".
    Spec m;
    m.unit = "m";
    m.value = metres;
    MakeRaster("m.tif", m);
    // A tenth is 0.1 m here and the heights are multiples of 0.1 m: column 1, row 1 is 100.9 m, or
    // 1009 tenths. The tiny error of dividing by a unit and multiplying back cannot move such a
    // value to the next tenth.
    ASSERT_EQ(Tool({"import", "m.tif", "m", "--exaggeration", "10"}).status, 0);
    struct Case {
        const char* unit;
        double metresEach;
    };
    // The list mixes abbreviations, full names, a plural and capitals. The two foot lengths differ
    // by about two parts in a million, so each name is paired with its own.
    const Case cases[] = {{"cm", 0.01},        {"mm", 0.001},          {"km", 1000},
                          {"metre", 1},        {"ft", 0.3048},         {"US survey foot", 1200.0 / 3937},
                          {"Centimeters", 0.01}, {"ftUS", 1200.0 / 3937}};
    for (const Case& c : cases) {
        Spec s = m;
        s.unit = c.unit;
        // The lambda refers to the loop's `c` and is called by MakeRaster within the same turn of
        // the loop, while `c` still exists.
        s.value = [&](int col, int row) { return metres(col, row) / c.metresEach; };
        MakeRaster("unit.tif", s);
        const Result r = Tool({"import", "unit.tif", "unit", "--exaggeration", "10"});
        ASSERT_EQ(r.status, 0) << c.unit << ": " << r.err;
        EXPECT_EQ(Bytes("unit"), Bytes("m")) << c.unit;
    }
    // No band unit set, but a vertical coordinate system in US survey feet,
    // which GDAL gives the band as its unit.
    Spec vertical = m;
    vertical.unit.clear();
    vertical.srs = "EPSG:32618+6360";
    // Metres become US survey feet by the inverse of 1200 / 3937. The import has to multiply by
    // that length, printed below to six digits as 0.304801.
    vertical.value = [&](int col, int row) { return metres(col, row) * 3937 / 1200; };
    MakeRaster("vertical.tif", vertical);
    const Result v = Tool({"import", "vertical.tif", "vertical", "--exaggeration", "10"});
    ASSERT_EQ(v.status, 0) << v.err;
    EXPECT_TRUE(Has(v.out, "heights in US survey foot: 0.304801 m each")) << v.out;
    EXPECT_EQ(Bytes("vertical"), Bytes("m"));

    // A unit not known: refused, unless named.
    Spec odd = m;
    odd.unit = "furlong";
    odd.value = [&](int col, int row) { return metres(col, row) / 201.168; };
    MakeRaster("odd.tif", odd);
    const Result refused = Tool({"import", "odd.tif", "odd"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(Has(refused.err, "\"odd.tif\": gives its heights in \"furlong\"")) << refused.err;
    EXPECT_FALSE(fs::exists("odd"));
    // --height-unit also takes a number, the metres in one unit, so a unit without a known name
    // can still be imported.
    ASSERT_EQ(Tool({"import", "odd.tif", "odd", "--exaggeration", "10", "--height-unit", "201.168"}).status, 0);
    EXPECT_EQ(Bytes("odd"), Bytes("m"));
    // No unit at all: metres, and the import says so with the heights that gives.
    Spec bare = m;
    bare.unit.clear();
    // These are centimetres with no unit to say so. The heights run from 100 to 100 + 0.7 * 200 +
    // 0.2 * 200 = 280 m, stored as 10000 to 28000, and the note shows those figures as metres so
    // that the mistake is easy to spot.
    bare.value = [&](int col, int row) { return metres(col, row) * 100; };
    MakeRaster("bare.tif", bare);
    const Result assumed = Tool({"import", "bare.tif", "bare"});
    ASSERT_EQ(assumed.status, 0);
    EXPECT_TRUE(Has(assumed.out, "note: the band names no height unit: taken as metres, which gives heights "
                                 "of 10000 .. 28000 m"))
        << assumed.out;
    // The same file with its unit named gives the reference field: an explicit unit takes the
    // place of the assumed metres.
    ASSERT_EQ(Tool({"import", "bare.tif", "bare", "--exaggeration", "10", "--height-unit", "cm"}).status, 0);
    EXPECT_EQ(Bytes("bare"), Bytes("m"));

    // A 16-bit PNG parted from the .aux.xml that holds its scale: its steps
    // are the tenths above the field's lowest height.
    ASSERT_EQ(Tool({"export", "m", "steps.png"}).status, 0);
    // A 16-bit PNG has no place of its own for scale, offset and unit, so without the side file
    // just the bare steps are left.
    fs::remove("steps.png.aux.xml");
    const Result parted = Tool({"import", "steps.png", "parted"});
    ASSERT_EQ(parted.status, 0) << parted.err;
    // "m" spans 180 m in tenths of 0.1 m, a range of 1800. The steps start at the lowest height,
    // so the note has to say 0 .. 1800 m.
    const FieldSummary range = Summarise(*ReadFieldContents("m"));
    EXPECT_TRUE(Has(parted.out, "taken as metres, which gives heights of 0 .. " +
                                    std::to_string(range.highest - range.lowest) + " m"))
        << parted.out;
}

TEST_F(FieldToolPlace, InfoShowsWhereAFieldLiesAndItsScale) {
    ASSERT_NO_FATAL_FAILURE(ImportUtm());
    const Result info = Tool({"info", "qw"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Has(info.out, "coordinate system: WGS 84 / UTM zone 33N (EPSG:32633)")) << info.out;
    // The extent reaches the outer edges of the nodes' squares, not their centres: 201 squares of
    // 10 m make 2010, so x ends at 512340 + 2010 = 514350 and y at 4123450 - 2010 = 4121440.
    EXPECT_TRUE(Has(info.out, "extent of the nodes' squares: x 512340 .. 514350, y 4121440 .. 4123450 metre"))
        << info.out;
    EXPECT_TRUE(Has(info.out, "node spacing: 10 x 10 metre; 1 cell = 10 m")) << info.out;
    EXPECT_TRUE(Has(info.out, "height: 1 tenth = 0.25 m (exaggeration 4); 0 tenths = 800 m")) << info.out;

    fs::remove("qw.georef");
    EXPECT_TRUE(Has(Tool({"info", "qw"}).out, "georeference: none")) << Tool({"info", "qw"}).out;
    std::ofstream("qw.georef") << "terrain-sandbox field georeference 1\norigin 1\n";
    const Result broken = Tool({"info", "qw"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(Has(broken.err, "\"qw.georef\": line 2: origin needs two numbers")) << broken.err;
    // A missing record is allowed, but a broken one stops the export: falling back to the default
    // scale would write heights and a position that are wrong without a word.
    const Result noExport = Tool({"export", "qw", "out.tif"});
    EXPECT_EQ(noExport.status, 1);
    EXPECT_TRUE(Has(noExport.err, "\"qw.georef\": line 2")) << noExport.err;
    EXPECT_FALSE(fs::exists("out.tif"));
}

TEST_F(FieldToolPlace, EdgesAreRefusedWithTheirReason) {
    WriteFieldContents(FieldContents{}, "qw");
    // One side under 2 pixels is enough for a refusal, however long the other is.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 201}, std::pair{300, 1}}) {
        Spec s;
        s.width = w;
        s.height = h;
        MakeRaster("thin.tif", s);
        const std::string size = std::to_string(w) + " x " + std::to_string(h);
        const Result r = Tool({"import", "thin.tif", "qw"});
        EXPECT_EQ(r.status, 1) << size;
        EXPECT_TRUE(Has(r.err, "\"thin.tif\": is " + size + " pixels; a field is made from at least 2 x 2"))
            << r.err;
        const Result info = Tool({"info", "thin.tif"});
        EXPECT_EQ(info.status, 1) << size;
        // info still prints what it can read of the raster, so the reason is looked for in its
        // normal output while the exit status is 1.
        EXPECT_TRUE(Has(info.out, "import would fail: is " + size)) << info.out;
    }
    EXPECT_EQ(Bytes("qw"), std::string(kFieldFileSize, '\0'));

    fs::create_directory("folder");
    fs::create_directory("folder.georef");
    MakeRaster("plain.tif", Spec{});
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The sizes in the expected message are 2 bytes for each height: 1201 * 1201 * 2 = 2884802 and
    // 3601 * 3601 * 2 = 25934402. A file of 100000 bytes is neither, and the tool adds this
    // explanation to GDAL's own message.
    std::ofstream("N46E007.hgt", std::ios::binary) << std::string(100000, '\0');
    // Nothing ever writes to this FIFO, so a tool that opened it in the ordinary way would hang
    // the test instead of failing it.
    ASSERT_EQ(::mkfifo("pipe.tif", 0600), 0);
    const Case cases[] = {
        // GDAL would wait on a FIFO for a writer and read a device without end.
        {{"import", "pipe.tif", "qw"}, "\"pipe.tif\": is not a regular file (a FIFO)"},
        {{"info", "/dev/zero"}, "\"/dev/zero\": is not a regular file (a character device)"},
        {{"export", "qw", "folder"}, "\"folder\": is a folder, not a file"},
        {{"export", "qw", "o.tif", "--objects", "folder"}, "\"folder\": is a folder, not a file"},
        {{"import", "plain.tif", "folder"}, "\"folder\": is a folder, not a file"},
        {{"import", "folder", "qw"}, "\"folder\": is a folder, not a raster"},
        {{"import", "N46E007.hgt", "qw"},
         "not recognized as a supported file format.); an SRTM .hgt tile holds 1201 x 1201 or 3601 x 3601 "
         "16-bit heights (2884802 or 25934402 bytes), this file has 100000 bytes: it is cut short"},
    };
    for (const Case& c : cases) {
        const auto before = Entries(dir.path());
        const Result r = Tool(c.args);
        // Status 1 is for a file that cannot be used; the refusals of an output that is an input
        // give 2, as a mistake in the command line.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
        EXPECT_EQ(Entries(dir.path()), before);
    }
}

// A window under 2 x 2 pixels is refused as a raster of that size is, but as a
// usage error (exit 2): the command line asks for it. In coordinates its size
// in pixels follows from the raster, which the message names.
TEST_F(FieldToolPlace, WindowsUnderTwoByTwoPixelsAreRefused) {
    WriteFieldContents(FieldContents{}, "qw");
    const std::string sentinel = Bytes("qw");
    // The raster covers x 500000 .. 500400 and y 3999700 .. 4000000, so the windows in coordinates
    // below lie within it and are refused for their size alone.
    Spec raster;
    raster.width = 40;
    raster.height = 30;
    raster.originX = 500000;
    raster.originY = 4000000;
    raster.epsg = 32633;
    raster.value = [](int c, int r) { return 100 + 3.0 * c - 2.0 * r; };
    MakeRaster("r.tif", raster);
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // --window takes column, row, width and height in pixels. A window in coordinates is divided
    // by the 10 m pixel: 500100 .. 500115 is 15 m, or 1.5 pixels, and 3999700 .. 4000000 is 30. A
    // fraction between 1 and 2 is still too small and is printed unrounded.
    const Case cases[] = {
        {{"import", "r.tif", "qw", "--window", "0", "0", "1", "1"},
         "--window: the window is 1 x 1 pixels; a field is made from at least 2 x 2"},
        {{"import", "r.tif", "qw", "--window", "5", "5", "1.5", "20"}, "--window: the window is 1.5 x 20 pixels;"},
        {{"import", "r.tif", "qw", "--window", "5", "5", "20", "1"}, "--window: the window is 20 x 1 pixels;"},
        {{"info", "r.tif", "--window", "5", "5", "1", "20"}, "--window: the window is 1 x 20 pixels;"},
        // One pixel (10 m) from the north-west corner.
        {{"import", "r.tif", "qw", "--window-geo", "500000", "3999990", "500010", "4000000"},
         "--window-geo: the window is 1 x 1 pixels of \"r.tif\"; a field is made from at least 2 x 2"},
        {{"import", "r.tif", "qw", "--window-geo", "500100", "3999700", "500115", "4000000"},
         "--window-geo: the window is 1.5 x 30 pixels of \"r.tif\";"},
        {{"info", "r.tif", "--window-geo", "500100", "3999850", "500400", "3999860"},
         "--window-geo: the window is 30 x 1 pixels of \"r.tif\";"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto before = Entries(dir.path());
        const Result r = Tool(c.args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Has(r.err, c.says)) << r.err;
        EXPECT_TRUE(Has(r.err, "--help")) << r.err;
        EXPECT_EQ(Entries(dir.path()), before);
        EXPECT_EQ(Bytes("qw"), sentinel);
    }
    // info says so after the raster's summary when the raster decides it.
    const Result info = Tool({"info", "r.tif", "--window-geo", "500000", "3999990", "500010", "4000000"});
    EXPECT_TRUE(Has(info.out, "import would fail: --window-geo: the window is 1 x 1 pixels")) << info.out;

    // 2 x 2 pixels, the smallest window taken, given either way: columns 3..5,
    // rows 4..6, the same field, and not a flat one.
    ASSERT_EQ(Tool({"import", "r.tif", "px", "--window", "3", "4", "2", "2"}).status, 0);
    // The same window in coordinates: column 3 starts at 500000 + 30 and row 4 at 4000000 - 40,
    // and two pixels reach 20 m further east and south.
    const Result geo = Tool({"import", "r.tif", "geo", "--window-geo", "500030", "3999940", "500050", "3999960"});
    ASSERT_EQ(geo.status, 0) << geo.err;
    EXPECT_EQ(Bytes("geo"), Bytes("px"));
    const auto f = ReadFieldContents("px");
    // Heights is indexed by x, then z, with z growing southward, so this compares the south-west
    // corner with the north-east one. Their pixels hold 100 + 3 * 3 - 2 * 5 = 99 and 100 + 3 * 4 -
    // 2 * 4 = 104; a flat field would fail, and so would one turned round both ways.
    EXPECT_LT(f->Heights[0][200], f->Heights[200][0]);  // east is higher, south lower
}

TEST_F(FieldToolPlace, AFullDiskWhileWritingTheObjectsSaysSo) {
    auto field = std::make_unique<FieldContents>();
    // Length and Bytes are set together, as the name is stored with its length: three letters,
    // length 3.
    field->Names[1][2].Length = 3;
    field->Names[1][2].Bytes = {'d', 'o', 'm'};
    WriteFieldContents(*field, "qw");
    const auto before = Entries(dir.path());
    auto& ops = detail::FieldSaveOps();
    // `ops` refers to a table shared by the whole process, so the original calls have to be kept
    // as a copy. The failing call goes in after "qw" has been written and the folder listed.
    const detail::FieldSaveCalls saved = ops;
    // Fails as the system call does, with -1 and errno set; the tool's message takes its wording
    // from that errno.
    ops.write = [](int, const void*, size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const Result r = Tool({"export", "qw", "out.tif", "--objects", "objects.csv"});
    // Put back before the first check, so that whatever the checks do, later code in this process
    // has the real calls again.
    ops = saved;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "\"objects.csv\": cannot be written: No space left on device")) << r.err;
    // The raster output is missing as well: when one of the two outputs cannot be written, the
    // export leaves neither, nor a temporary file.
    EXPECT_EQ(Entries(dir.path()), before);
}

// The record is renamed into place after the field; when that fails, the
// record of the terrain the field replaced must not stay beside it.
TEST_F(FieldToolPlace, ARecordThatCannotBeWrittenLeavesNoneThatIsWrong) {
    // Starts with a field and a record that belong together, so that a record which survived the
    // second import would be the wrong one.
    ASSERT_NO_FATAL_FAILURE(ImportUtm());
    Spec other;
    other.epsg = 32632;
    other.value = [](int c, int r) { return 100.0 + c + r; };
    MakeRaster("other.tif", other);
    auto& ops = detail::FieldSaveOps();
    const detail::FieldSaveCalls saved = ops;
    // Fails just the renames onto a record and passes the others to the system, so the field
    // itself is replaced. The length is tested first because size() - 7 would wrap round for a
    // shorter name.
    ops.rename = [](const char* from, const char* to) {
        const std::string target = to;
        if (target.size() > 7 && target.compare(target.size() - 7, 7, ".georef") == 0) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    };
    const Result r = Tool({"import", "other.tif", "qw"});
    ops = saved;
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "\"qw.georef\": cannot be replaced: Input/output error")) << r.err;
    EXPECT_FALSE(fs::exists("qw.georef"));
    // Column 3, row 4 of the new raster is 100 + 3 + 4 = 107 m. The command reports failure, yet
    // the field has already been replaced, which is why the old record has to go.
    EXPECT_EQ(ReadFieldContents("qw")->Heights[3][4], 107);  // the new field: 107 m, a tenth a metre
    // The exact listing also shows that the record's temporary file was cleared away after its
    // rename failed.
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"src.tif", "other.tif", "qw"}));
}

}  // namespace
}  // namespace ts::fieldtool
