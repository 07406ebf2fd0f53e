// The field tool on real rasters, made here with GDAL: round trips through
// GeoTIFF and 16-bit PNG, imports checked node by node against GDAL's
// resampling rule, no-data, windows, kept objects, and the errors.

#include <gdal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/fieldtool/field_tool.h"
#include "persist/fieldtool/gdal/raster_io.h"
#include "persist/fieldtool/gdal/tool.h"
#include "make_raster.h"
#include "tool_run.h"
#include "support/test_support.h"

namespace ts::fieldtool {
namespace {

namespace fs = std::filesystem;

using test::Bytes;
using test::Entries;
using test::MakeRaster;
using test::Result;
using test::Spec;
using test::Tool;

void Name(FieldContents& f, int x, int z, const std::string& n) {
    FieldName& name = f.Names[static_cast<size_t>(x)][static_cast<size_t>(z)];
    name.Length = static_cast<uint8_t>(n.size());
    std::copy(n.begin(), n.end(), name.Bytes.begin());
}

int32_t H(const FieldContents& f, int x, int z) {
    return f.Heights[static_cast<size_t>(x)][static_cast<size_t>(z)];
}

// Every node differs from its neighbours, and the 32-bit extremes are there.
std::unique_ptr<FieldContents> PatternField(int64_t lowest, int64_t range) {
    auto f = std::make_unique<FieldContents>();
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) {
            const int64_t mixed = (static_cast<int64_t>(x) * 7919 + static_cast<int64_t>(z) * 104729) % (range + 1);
            f->Heights[static_cast<size_t>(x)][static_cast<size_t>(z)] = static_cast<int32_t>(lowest + mixed);
        }
    f->Heights[3][4] = static_cast<int32_t>(lowest);
    f->Heights[200][200] = static_cast<int32_t>(lowest + range);
    Name(*f, 0, 0, "dom.txt");
    Name(*f, 15, 15, "derevo.txt");
    Name(*f, 199, 199, "a_name_of_twenty_chr");
    return f;
}

class FieldToolRasters : public ::testing::Test {
protected:
    ::ts::test::TempDir dir{true};
};

TEST_F(FieldToolRasters, GeoTiffRoundTripGivesTheSameFileByteForByte) {
    const auto field = PatternField(INT32_MIN, int64_t{UINT32_MAX});
    WriteFieldContents(*field, "qw");
    const Result e = Tool({"export", "qw", "out.tif"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"qw", "out.tif"}));

    // One pixel per node, 32-bit integers, columns along x and rows along z.
    GDALDatasetH d = GDALOpen("out.tif", GA_ReadOnly);
    ASSERT_NE(d, nullptr);
    GDALRasterBandH b = GDALGetRasterBand(d, 1);
    EXPECT_EQ(GDALGetRasterXSize(d), 201);
    EXPECT_EQ(GDALGetRasterYSize(d), 201);
    EXPECT_EQ(GDALGetRasterDataType(b), GDT_Int32);
    std::vector<int32_t> pixels(201 * 201);
    ASSERT_EQ(GDALRasterIO(b, GF_Read, 0, 0, 201, 201, pixels.data(), 201, 201, GDT_Int32, 0, 0), CE_None);
    GDALClose(d);
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) ASSERT_EQ(pixels[static_cast<size_t>(z * 201 + x)], H(*field, x, z));

    const Result i = Tool({"import", "out.tif", "back", "--keep-objects", "qw"});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_NE(i.out.find("1 cell = 10 m"), std::string::npos) << i.out;
    EXPECT_EQ(Bytes("back"), Bytes("qw"));
}

TEST_F(FieldToolRasters, PngRoundTripGivesTheSameHeightsThroughItsScale) {
    for (int64_t range : {int64_t{0}, int64_t{1}, int64_t{999}, int64_t{65534}, int64_t{65535}}) {
        const auto field = PatternField(-20000, range);
        WriteFieldContents(*field, "qw");
        const Result e = Tool({"export", "qw", "out.png"});
        ASSERT_EQ(e.status, 0) << e.err;
        EXPECT_TRUE(fs::exists("out.png.aux.xml"));

        GDALDatasetH d = GDALOpen("out.png", GA_ReadOnly);
        ASSERT_NE(d, nullptr);
        GDALRasterBandH b = GDALGetRasterBand(d, 1);
        EXPECT_EQ(GDALGetRasterDataType(b), GDT_UInt16);
        std::vector<uint16_t> steps(201 * 201);
        ASSERT_EQ(GDALRasterIO(b, GF_Read, 0, 0, 201, 201, steps.data(), 201, 201, GDT_UInt16, 0, 0), CE_None);
        GDALClose(d);
        EXPECT_EQ(*std::min_element(steps.begin(), steps.end()), 0);
        EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), range)
            << "each step is one tenth above the lowest height";

        ASSERT_EQ(Tool({"import", "out.png", "back"}).status, 0);
        const auto back = ReadFieldContents("back");
        EXPECT_EQ(back->Heights, field->Heights) << "range " << range;
    }
}

TEST_F(FieldToolRasters, PngThatCannotHoldTheHeightsIsRefusedAndNothingWritten) {
    WriteFieldContents(*PatternField(0, 65536), "qw");
    const auto before = Entries(dir.path());
    const Result e = Tool({"export", "qw", "out.png", "--objects", "o.csv"});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("\"out.png\""), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("65536 tenths"), std::string::npos) << e.err;
    EXPECT_EQ(Entries(dir.path()), before);
}

TEST_F(FieldToolRasters, ObjectsCsvBesideTheExport) {
    WriteFieldContents(*PatternField(0, 100), "qw");
    ASSERT_EQ(Tool({"export", "qw", "out.asc", "--objects", "objects.csv"}).status, 0);
    EXPECT_EQ(Bytes("objects.csv"), "x,z,name\n0,0,dom.txt\n15,15,derevo.txt\n199,199,a_name_of_twenty_chr\n");
    // An ESRI ASCII grid comes back too.
    ASSERT_EQ(Tool({"import", "out.asc", "back"}).status, 0);
    EXPECT_EQ(ReadFieldContents("back")->Heights, ReadFieldContents("qw")->Heights);
}

TEST_F(FieldToolRasters, TrueProportionsSlopeOfThreeIsThirtyTenthsPerCellRowsRunSouthAlongZ) {
    Spec s;  // 201 x 201 pixels of 10 m: one pixel per node, 10 m per cell
    s.value = [](int c, int r) { return 3.0 * 10 * c - 0.5 * 10 * r + 1000; };
    MakeRaster("slope.tif", s);
    const Result r = Tool({"import", "slope.tif", "qw", "--zero", "1000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 cell = 10 m; 1 m of height = 1 tenths (true proportions)"), std::string::npos)
        << r.out;
    const auto f = ReadFieldContents("qw");
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) ASSERT_EQ(H(*f, x, z), 30 * x - 5 * z) << x << "," << z;

    ASSERT_EQ(Tool({"import", "slope.tif", "qw", "--zero", "1000", "--exaggeration", "2"}).status, 0);
    EXPECT_EQ(H(*ReadFieldContents("qw"), 200, 10), 2 * (30 * 200 - 5 * 10));
}

// The classic bilinear rule of an enlargement: node j samples the raster at
// pixel position (j + 0.5) x size / 201 - 0.5, held inside the raster.
double Bilinear(const std::function<double(int, int)>& v, int size, int x, int z) {
    auto at = [&](int j, int& i0, double& t) {
        const double s = std::clamp((j + 0.5) * size / 201 - 0.5, 0.0, size - 1.0);
        i0 = std::min(static_cast<int>(std::floor(s)), size - 2);
        t = s - i0;
    };
    int c, r;
    double tc, tr;
    at(x, c, tc);
    at(z, r, tr);
    const double top = v(c, r) * (1 - tc) + v(c + 1, r) * tc;
    const double bottom = v(c, r + 1) * (1 - tc) + v(c + 1, r + 1) * tc;
    return top * (1 - tr) + bottom * tr;
}

// Compares every node with the rounded expectation; a value within a hair of
// a half may round either way (GDAL's kernel weights are single precision).
void ExpectNodes(const FieldContents& f, const std::function<double(int, int)>& tenths) {
    int checked = 0;
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) {
            const double t = tenths(x, z);
            if (std::isnan(t)) continue;
            const double frac = t - std::floor(t);
            if (std::abs(frac - 0.5) < 1e-4) {
                ASSERT_LE(std::abs(H(f, x, z) - t), 0.5 + 1e-4) << x << "," << z;
            } else {
                ASSERT_EQ(H(f, x, z), static_cast<int32_t>(std::lround(t))) << x << "," << z << ": " << t;
            }
            ++checked;
        }
    EXPECT_GT(checked, 0);
}

TEST_F(FieldToolRasters, EnlargedSlopeAndBumpFollowTheBilinearRuleNodeByNode) {
    Spec s;
    s.width = s.height = 51;
    s.pixel = 2;  // 102 m over 201 nodes
    s.epsg = 32633;
    s.value = [](int c, int r) {
        return 0.8 * c + 0.3 * r + 40 * std::exp(-((c - 30.0) * (c - 30.0) + (r - 12.0) * (r - 12.0)) / 20);
    };
    MakeRaster("bump.tif", s);
    ASSERT_EQ(Tool({"import", "bump.tif", "qw"}).status, 0);
    const auto f = ReadFieldContents("qw");
    const double tenthsPerMetre = 10 / (51 * 2.0 / 201);
    ExpectNodes(*f, [&](int x, int z) { return Bilinear(s.value, 51, x, z) * tenthsPerMetre; });
    // The bump's top, pixel (30, 12), lies at node (30.5 x 201 / 51 - 0.5, ...) = (119.7, 48.8).
    int bestX = 0, bestZ = 0;
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z)
            if (H(*f, x, z) - (0.8 * x + 0.3 * z) * 51 / 201 * tenthsPerMetre >
                H(*f, bestX, bestZ) - (0.8 * bestX + 0.3 * bestZ) * 51 / 201 * tenthsPerMetre) {
                bestX = x;
                bestZ = z;
            }
    EXPECT_NEAR(bestX, 119.7, 1);
    EXPECT_NEAR(bestZ, 48.8, 1);
}

TEST_F(FieldToolRasters, ReducedSlopeTakesTheValueAtEachNodeSquaresCentre) {
    // 603 x 603 pixels of 1 m: three pixels per node; node j's square centre
    // is the centre of pixel 3j + 1. A slope comes out exact away from the
    // edges, whatever the width of GDAL's reducing kernel.
    Spec s;
    s.width = s.height = 603;
    s.pixel = 1;
    s.value = [](int c, int r) { return 2.0 * c + r; };
    MakeRaster("slope.tif", s);
    ASSERT_EQ(Tool({"import", "slope.tif", "qw"}).status, 0);
    const auto f = ReadFieldContents("qw");
    ExpectNodes(*f, [](int x, int z) {
        if (x < 2 || z < 2 || x > 198 || z > 198) return std::nan("");
        return (2.0 * (3 * x + 1) + (3 * z + 1)) * 10 / 3;  // 3 m per cell
    });
}

TEST_F(FieldToolRasters, NearestTakesThePixelUnderEachNodeSquaresCentre) {
    Spec s;
    s.width = s.height = 100;
    s.pixel = 20.1;  // 10 m per cell: a metre is one tenth
    s.value = [](int c, int r) { return c + 1000.0 * r; };
    MakeRaster("grid.tif", s);
    ASSERT_EQ(Tool({"import", "grid.tif", "qw", "--resampling", "nearest"}).status, 0);
    const auto f = ReadFieldContents("qw");
    ExpectNodes(*f, [](int x, int z) {
        const int c = static_cast<int>(std::floor((x + 0.5) * 100 / 201));
        const int r = static_cast<int>(std::floor((z + 0.5) * 100 / 201));
        return c + 1000.0 * r;
    });
}

TEST_F(FieldToolRasters, NoDataNodesTakeTheLowestValidHeightOrTheOneAskedFor) {
    Spec s;
    s.nodata = -9999;
    s.value = [](int c, int r) { return c >= 50 && c < 60 && r >= 20 && r < 30 ? -9999.0 : 100.0 + c; };
    MakeRaster("holes.tif", s);
    const Result r = Tool({"import", "holes.tif", "qw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("no-data nodes: 100, set to 100 m"), std::string::npos) << r.out;
    auto f = ReadFieldContents("qw");
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) {
            const bool hole = x >= 50 && x < 60 && z >= 20 && z < 30;
            ASSERT_EQ(H(*f, x, z), hole ? 100 : 100 + x) << x << "," << z;
        }
    ASSERT_EQ(Tool({"import", "holes.tif", "qw", "--nodata-height", "-7"}).status, 0);
    f = ReadFieldContents("qw");
    EXPECT_EQ(H(*f, 55, 25), -7);
    EXPECT_EQ(H(*f, 60, 25), 160);
    // Bilinear resampling leaves no-data pixels out rather than mixing the
    // no-data value in: no node comes out far below the valid heights.
    ASSERT_EQ(Tool({"import", "holes.tif", "qw", "--cell-size", "13"}).status, 0);
    f = ReadFieldContents("qw");
    for (const auto& column : f->Heights)
        for (int32_t h : column) ASSERT_GE(h, 0);
}

TEST_F(FieldToolRasters, SrtmTileIsMeasuredOnTheEllipsoidAtItsLatitude) {
    // A 3 arc-second tile, N46E007 (46..47 N, 7..8 E), written by GDAL's own
    // SRTM HGT driver: a degree of longitude there is about 0.69 of one of
    // latitude, so x covers 138 nodes and z all 201.
    Spec s;
    s.width = s.height = 1201;
    s.pixel = 1.0 / 1200;
    s.originX = 7 - 0.5 / 1200;
    s.originY = 47 + 0.5 / 1200;
    s.epsg = 4326;
    s.value = [](int c, int r) { return 15000.0 + 10 * (c - r); };  // rising east, falling south
    MakeRaster("tile.tif", s);
    GDALDatasetH tif = GDALOpen("tile.tif", GA_ReadOnly);
    ASSERT_NE(tif, nullptr);
    GDALDatasetH hgt = GDALCreateCopy(GDALGetDriverByName("SRTMHGT"), "N46E007.hgt", tif, FALSE, nullptr,
                                      nullptr, nullptr);
    ASSERT_NE(hgt, nullptr);
    GDALClose(hgt);
    GDALClose(tif);

    const Result r = Tool({"import", "N46E007.hgt", "qw", "--zero", "lowest"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("geographic coordinates: degrees measured at latitude 46.5000"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("nodes: x 0..137, z 0..200"), std::string::npos) << r.out;
    const auto f = ReadFieldContents("qw");
    // East of the north-west corner is higher, south of it lower; x beyond
    // the tile's width has the no-data height, the lowest: 0.
    EXPECT_GT(H(*f, 100, 0), H(*f, 0, 0) + 50);
    EXPECT_LT(H(*f, 0, 100), H(*f, 0, 0) - 50);
    EXPECT_EQ(H(*f, 0, 200), 0);
    EXPECT_EQ(H(*f, 150, 100), 0);
    EXPECT_EQ(f->Heights[150], f->Heights[200]);
}

TEST_F(FieldToolRasters, SubWindowInPixelsOrInCoordinatesGivesTheSameField) {
    Spec s;
    s.width = 500;
    s.height = 400;
    s.originX = 1000;
    s.originY = 5000;
    s.epsg = 32632;
    s.value = [](int c, int r) { return c + 1000.0 * r; };
    MakeRaster("big.tif", s);
    ASSERT_EQ(Tool({"import", "big.tif", "px", "--window", "100", "50", "201", "201"}).status, 0);
    const auto f = ReadFieldContents("px");
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z)
            ASSERT_EQ(H(*f, x, z), (100 + x) + 1000 * (50 + z)) << x << "," << z;
    const Result geo = Tool({"import", "big.tif", "geo", "--window-geo", "2000", "2490", "4010", "4500"});
    ASSERT_EQ(geo.status, 0) << geo.err;
    EXPECT_EQ(Bytes("geo"), Bytes("px"));
}

TEST_F(FieldToolRasters, ObjectsAreKeptOnlyWhenAsked) {
    auto old = std::make_unique<FieldContents>();
    Name(*old, 15, 15, "derevo.txt");
    Name(*old, 3, 199, "kamen.txt");
    WriteFieldContents(*old, "old");
    Spec s;
    s.value = [](int c, int) { return 10.0 * c; };
    MakeRaster("dem.tif", s);
    ASSERT_EQ(Tool({"import", "dem.tif", "kept", "--keep-objects", "old"}).status, 0);
    const auto kept = ReadFieldContents("kept");
    EXPECT_EQ(kept->Names[15][15].View(), "derevo.txt");
    EXPECT_EQ(kept->Names[3][199].View(), "kamen.txt");
    EXPECT_EQ(H(*kept, 7, 0), 70);
    // The file is its own source of objects too.
    ASSERT_EQ(Tool({"import", "dem.tif", "old", "--keep-objects", "old"}).status, 0);
    EXPECT_EQ(Bytes("old"), Bytes("kept"));

    ASSERT_EQ(Tool({"import", "dem.tif", "fresh"}).status, 0);
    const auto fresh = ReadFieldContents("fresh");
    for (const auto& column : fresh->Names)
        for (const FieldName& n : column) ASSERT_EQ(n.Length, 0);
}

TEST_F(FieldToolRasters, InfoOfAFieldAndOfARaster) {
    WriteFieldContents(*PatternField(-5, 100), "qw");
    const Result field = Tool({"info", "qw"});
    ASSERT_EQ(field.status, 0) << field.err;
    EXPECT_NE(field.out.find("heights: -5 .. 95 tenths"), std::string::npos) << field.out;
    EXPECT_NE(field.out.find("cells with an object: 3 of 40000"), std::string::npos) << field.out;
    EXPECT_NE(field.out.find("1  derevo.txt"), std::string::npos) << field.out;

    Spec s;
    s.width = 402;
    s.height = 201;
    s.pixel = 5;
    s.epsg = 32632;
    MakeRaster("wide.tif", s);
    const Result raster = Tool({"info", "wide.tif"});
    ASSERT_EQ(raster.status, 0) << raster.err;
    EXPECT_NE(raster.out.find("Driver: GTiff"), std::string::npos) << raster.out;  // GDAL's summary
    EXPECT_NE(raster.out.find("Size is 402, 201"), std::string::npos) << raster.out;
    EXPECT_NE(raster.out.find("import would do:"), std::string::npos) << raster.out;
    EXPECT_NE(raster.out.find("nodes: x 0..200, z 0..99"), std::string::npos) << raster.out;
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"qw", "wide.tif"}));

    // A raster of exactly a field file's size is a raster...
    StartGdal();
    GDALDatasetH d = GDALCreate(GDALGetDriverByName("ENVI"), "same-size.raw", 40, 40001, 1, GDT_Byte, nullptr);
    ASSERT_NE(d, nullptr);
    GDALClose(d);
    ASSERT_EQ(fs::file_size("same-size.raw"), kFieldFileSize);
    const Result same = Tool({"info", "same-size.raw"});
    EXPECT_EQ(same.status, 1) << "info fails where import would";
    EXPECT_NE(same.out.find("Driver: ENVI"), std::string::npos) << same.out;
    // 40 x 40001 pixels of 1 m: narrower than the 199 m cell its length gives.
    EXPECT_NE(same.out.find("import would fail: the window (40 x 40001 m) is smaller than one cell"),
              std::string::npos)
        << same.out;
    // ...and a file of that size GDAL does not read is taken as a field file.
    std::ofstream("broken", std::ios::binary) << std::string(kFieldFileSize, '\x7f');
    const Result broken = Tool({"info", "broken"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("\"broken\": record 1 has a name length of 127"), std::string::npos) << broken.err;
}

TEST_F(FieldToolRasters, FailuresNameTheFileAndTheReasonAndWriteNothing) {
    WriteFieldContents(*PatternField(0, 100), "qw");
    const std::string sentinel = Bytes("qw");
    std::ofstream("notes.txt") << "not a raster\n";
    std::ofstream("short") << std::string(1000, '\0');
    std::ofstream("empty.vrt") << "<VRTDataset rasterXSize=\"0\" rasterYSize=\"0\">"
                                  "<VRTRasterBand dataType=\"Byte\" band=\"1\"/></VRTDataset>\n";
    Spec blank;
    blank.nodata = -1;
    blank.value = [](int, int) { return -1.0; };
    MakeRaster("blank.tif", blank);
    Spec huge;
    huge.value = [](int c, int) { return c == 7 ? 1e12 : 0.0; };
    MakeRaster("huge.tif", huge);
    MakeRaster("plain.tif", Spec{});
    struct Case {
        std::vector<std::string> args;
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {{"import", "notes.txt", "qw"}, "notes.txt", "is not a raster GDAL can read"},
        {{"import", "empty.vrt", "qw"}, "empty.vrt", "Invalid dataset dimensions : 0 x 0"},
        {{"import", "blank.tif", "qw"}, "blank.tif", "holds no valid height"},
        {{"import", "missing.tif", "qw"}, "missing.tif", "cannot be opened: No such file"},
        {{"import", "huge.tif", "qw"}, "huge.tif", "beyond the 32-bit range"},
        {{"import", "plain.tif", "qw", "--keep-objects", "short"}, "short", "is not a field file: 1000 bytes"},
        {{"import", "plain.tif", "qw", "--window", "150", "0", "100", "10"}, "plain.tif", "lies outside"},
        {{"import", "plain.tif", "qw", "--band", "2"}, "plain.tif", "has no band 2"},
        {{"import", "plain.tif", "no-such-folder/qw"}, "no-such-folder/qw", "cannot be created"},
        {{"export", "short", "out.tif"}, "short", "is not a field file: 1000 bytes, a field file has 1600040"},
        {{"export", "missing", "out.tif"}, "missing", "cannot be opened"},
        {{"export", "qw", "out.unknown-ending"}, "out.unknown-ending", "no raster format"},
        {{"export", "qw", "out.tif", "--format", "NoSuchDriver"}, "out.tif", "GDAL has no format"},
        {{"info", "notes.txt"}, "notes.txt", "is not a raster GDAL can read (`notes.txt' not recognized as a supported file format.), nor a field file (13 bytes, a field file has 1600040)"},
        {{"info", "missing"}, "missing", "cannot be opened: No such file"},
    };
    for (const Case& c : cases) {
        const auto before = Entries(dir.path());
        const Result r = Tool(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1] << ": " << r.err;
        EXPECT_NE(r.err.find(std::string("\"") + c.file + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(Entries(dir.path()), before) << r.err;
        EXPECT_EQ(Bytes("qw"), sentinel) << r.err;
    }
    const Result usage = Tool({"import", "plain.tif"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("--help"), std::string::npos);
}

// The program itself: the exit status and where the text goes.
TEST_F(FieldToolRasters, TheProgramsExitStatusAndHelp) {
    auto run = [](const std::string& args) {
        const std::string command = std::string("'") + TS_FIELD_TOOL + "' " + args + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--help"), 0);
    EXPECT_NE(Bytes("out.txt").find("Usage:"), std::string::npos);
    EXPECT_EQ(Bytes("err.txt"), "");
    EXPECT_EQ(run(""), 2);
    EXPECT_NE(Bytes("err.txt").find("no command"), std::string::npos);
    EXPECT_EQ(run("import missing.tif qw"), 1);
    EXPECT_NE(Bytes("err.txt").find("\"missing.tif\": cannot be opened"), std::string::npos) << Bytes("err.txt");
    EXPECT_EQ(Bytes("out.txt"), "");
}

}  // namespace
}  // namespace ts::fieldtool
