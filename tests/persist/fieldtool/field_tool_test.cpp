// The field tool's decisions without a raster: the command line, the scale
// and node coverage of an import, the height conversion, the 16-bit steps of
// an export, the summaries.

#include "persist/fieldtool/field_tool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "world/errors.h"

namespace ts::fieldtool {
namespace {

Command Parse(std::vector<std::string> args) { return ParseCommandLine(args); }

TEST(FieldToolCommandLine, ImportWithEveryOption) {
    const Command c = Parse({"import", "dem.tif", "qw", "--exaggeration", "2.5", "--cell-size=30",
                             "--zero", "lowest", "--window", "10", "20", "300", "400.5", "--resampling",
                             "cubic", "--nodata-height", "-12.5", "--keep-objects", "old", "--band", "2"});
    ASSERT_EQ(c.kind, Command::Kind::Import);
    const ImportOptions& o = c.import;
    EXPECT_EQ(o.raster, "dem.tif");
    EXPECT_EQ(o.field, "qw");
    EXPECT_EQ(o.exaggeration, 2.5);
    EXPECT_EQ(o.metresPerCell, 30.0);
    EXPECT_TRUE(o.zeroAtLowest);
    ASSERT_TRUE(o.window);
    EXPECT_EQ(o.window->x0, 10);
    EXPECT_EQ(o.window->y0, 20);
    EXPECT_EQ(o.window->width, 300);
    EXPECT_EQ(o.window->height, 400.5);
    EXPECT_EQ(o.resampling, Resampling::Cubic);
    EXPECT_EQ(o.nodataMetres, -12.5);
    EXPECT_EQ(o.keepObjects, "old");
    EXPECT_EQ(o.band, 2);
    EXPECT_TRUE(o.exaggerationGiven);
    EXPECT_TRUE(o.zeroGiven);
    EXPECT_FALSE(o.heightUnitMetres);

    const Command u = Parse({"import", "a", "b", "--height-unit", "US survey foot"});
    EXPECT_DOUBLE_EQ(*u.import.heightUnitMetres, 1200.0 / 3937);
    EXPECT_FALSE(u.import.exaggerationGiven);
    EXPECT_DOUBLE_EQ(*Parse({"import", "a", "b", "--height-unit=0.1"}).import.heightUnitMetres, 0.1);
}

TEST(FieldToolCommandLine, DefaultsAndOtherCommands) {
    const Command i = Parse({"import", "a.hgt", "b"});
    EXPECT_EQ(i.import.exaggeration, 1);
    EXPECT_FALSE(i.import.metresPerCell);
    EXPECT_FALSE(i.import.zeroAtLowest);
    EXPECT_EQ(i.import.zeroMetres, 0);
    EXPECT_EQ(i.import.resampling, Resampling::Bilinear);
    EXPECT_FALSE(i.import.nodataMetres);
    EXPECT_EQ(i.import.band, 1);

    const Command z = Parse({"import", "a", "b", "--zero", "-100", "--window-geo", "1", "2", "3", "4"});
    EXPECT_EQ(z.import.zeroMetres, -100);
    ASSERT_TRUE(z.import.geoWindow);
    EXPECT_EQ(z.import.geoWindow->maxY, 4);

    const Command e = Parse({"export", "qw", "out.png", "--objects", "o.csv", "--format", "GTiff"});
    ASSERT_EQ(e.kind, Command::Kind::Export);
    EXPECT_EQ(e.exportTo.field, "qw");
    EXPECT_EQ(e.exportTo.out, "out.png");
    EXPECT_EQ(e.exportTo.objectsCsv, "o.csv");
    EXPECT_EQ(e.exportTo.format, "GTiff");

    const Command n = Parse({"info", "dem.tif", "--cell-size", "5"});
    ASSERT_EQ(n.kind, Command::Kind::Info);
    EXPECT_EQ(n.infoFile, "dem.tif");
    EXPECT_EQ(n.import.metresPerCell, 5.0);

    for (auto args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"import", "--help"}, {"export", "a", "-h"}})
        EXPECT_EQ(Parse(args).kind, Command::Kind::Help) << args[0];
}

TEST(FieldToolCommandLine, UsageErrorsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{}, "no command"},
        {{"convert", "a"}, "unknown command \"convert\""},
        {{"import", "a"}, "import needs a raster and a field file"},
        {{"import", "a", "b", "c"}, "import needs a raster and a field file"},
        {{"export", "qw"}, "export needs a field file and an output"},
        {{"info"}, "info needs one file"},
        {{"import", "a", "b", "--frobnicate"}, "unknown option --frobnicate"},
        {{"import", "a", "b", "--cell-size"}, "--cell-size needs a value"},
        {{"import", "a", "b", "--cell-size", "ten"}, "\"ten\" is not a number"},
        {{"import", "a", "b", "--cell-size", "0"}, "must be greater than 0"},
        {{"import", "a", "b", "--exaggeration", "-1"}, "must be greater than 0"},
        {{"import", "a", "b", "--exaggeration", "inf"}, "is not a number"},
        {{"import", "a", "b", "--window", "1", "2", "3"}, "--window (4 values) needs a value"},
        {{"import", "a", "b", "--window", "0", "0", "0", "5"}, "width and height must be greater than 0"},
        {{"import", "a", "b", "--window-geo", "5", "0", "1", "1"}, "MAXX > MINX"},
        {{"import", "a", "b", "--window", "0", "0", "5", "5", "--window-geo", "0", "0", "1", "1"},
         "not both"},
        {{"import", "a", "b", "--resampling", "sharp"}, "\"sharp\" is none of nearest, bilinear"},
        {{"import", "a", "b", "--band", "0"}, "--band"},
        {{"export", "a", "b", "--zero", "1"}, "unknown option --zero"},
        {{"import", "a", "b", "--zero", "1", "--zero", "2"}, "import: --zero is given twice"},
        {{"import", "a", "b", "--cell-size=3", "--cell-size", "4"}, "--cell-size is given twice"},
        {{"export", "a", "b", "--objects", "x", "--objects", "y"}, "export: --objects is given twice"},
        {{"info", "a", "--band", "1", "--band", "1"}, "--band is given twice"},
        {{"import", "a", "b", "--height-unit", "furlong"}, "\"furlong\" is none of m, ft, us-ft"},
        {{"import", "a", "b", "--height-unit", "-3"}, "is none of"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.args);
            ADD_FAILURE() << "accepted: " << ::testing::PrintToString(c.args);
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
                << e.what() << " / expected: " << c.says;
        }
    }
}

RasterFacts Facts(int width, int height, double pixel) {
    RasterFacts f;
    f.path = "dem.tif";
    f.width = width;
    f.height = height;
    f.bands = 1;
    f.hasGeoTransform = true;
    f.geoTransform = {500000, pixel, 0, 4000000, 0, -pixel};
    f.units = RasterFacts::Units::Linear;
    return f;
}

std::string FailureOf(const std::function<void()>& act) {
    try {
        act();
    } catch (const FileError& e) {
        return e.what();
    }
    return "no error";
}

TEST(FieldToolPlan, SquareRasterSpreadsOverAllNodesInTrueProportions) {
    const ImportPlan p = PlanImport(Facts(3601, 3601, 30), ImportOptions{});
    EXPECT_EQ(p.nodesX, 201);
    EXPECT_EQ(p.nodesZ, 201);
    EXPECT_DOUBLE_EQ(p.metresPerCell, 3601.0 * 30 / 201);
    EXPECT_EQ(p.window.x0, 0);
    EXPECT_EQ(p.window.width, 3601);
    EXPECT_EQ(p.window.height, 3601);
    // One cell width of height is 10 tenths: a metre is 10 / metres per cell.
    EXPECT_DOUBLE_EQ(p.tenthsPerMetre, 10 / p.metresPerCell);
}

TEST(FieldToolPlan, LongerSideTakesAllNodesTheShorterOnlyWhatItCovers) {
    // 400 x 100 pixels of 5 m: 2000 m along x, 500 m along z.
    const ImportPlan p = PlanImport(Facts(400, 100, 5), ImportOptions{});
    EXPECT_EQ(p.nodesX, 201);
    EXPECT_DOUBLE_EQ(p.metresPerCell, 2000.0 / 201);
    EXPECT_EQ(p.nodesZ, 50);  // 500 m / 9.95 m = 50.25: 50 whole node squares
    EXPECT_NEAR(p.window.height, 50 * p.metresPerCell / 5, 1e-9);
    EXPECT_LE(p.window.height, 100);
    EXPECT_EQ(p.window.width, 400);
}

TEST(FieldToolPlan, FixedCellSizeTakesTheNorthWestCornerOrLeavesNodesUncovered) {
    ImportOptions o;
    o.metresPerCell = 10;
    const ImportPlan big = PlanImport(Facts(1000, 1000, 5), o);  // 5000 m: more than 201 cells
    EXPECT_EQ(big.nodesX, 201);
    EXPECT_EQ(big.nodesZ, 201);
    EXPECT_DOUBLE_EQ(big.window.width, 402);  // 201 x 10 m of 5 m pixels
    EXPECT_EQ(big.window.x0, 0);
    EXPECT_EQ(big.window.y0, 0);

    const ImportPlan small = PlanImport(Facts(100, 60, 5), o);  // 500 x 300 m
    EXPECT_EQ(small.nodesX, 50);
    EXPECT_EQ(small.nodesZ, 30);
    EXPECT_DOUBLE_EQ(small.tenthsPerMetre, 1.0);
}

TEST(FieldToolPlan, ExaggerationScalesOnlyHeights) {
    ImportOptions o;
    o.exaggeration = 4;
    const ImportPlan p = PlanImport(Facts(201, 201, 10), o);
    EXPECT_DOUBLE_EQ(p.metresPerCell, 10);
    EXPECT_DOUBLE_EQ(p.tenthsPerMetre, 4);
}

TEST(FieldToolPlan, WindowsInPixelsAndInCoordinates) {
    ImportOptions px;
    px.window = PixelWindow{100, 50, 201, 201};
    const ImportPlan a = PlanImport(Facts(500, 400, 10), px);
    EXPECT_EQ(a.window.x0, 100);
    EXPECT_EQ(a.window.y0, 50);
    EXPECT_EQ(a.window.width, 201);
    EXPECT_DOUBLE_EQ(a.metresPerCell, 10);

    // The same pixels in the raster's coordinates: x from 501000, y down from 3999500.
    ImportOptions geo;
    geo.geoWindow = GeoWindow{501000, 4000000 - 2510, 503010, 4000000 - 500};
    const ImportPlan b = PlanImport(Facts(500, 400, 10), geo);
    EXPECT_DOUBLE_EQ(b.window.x0, 100);
    EXPECT_DOUBLE_EQ(b.window.y0, 50);
    EXPECT_DOUBLE_EQ(b.window.width, 201);
    EXPECT_DOUBLE_EQ(b.window.height, 201);
}

TEST(FieldToolPlan, GeographicPixelsMeasuredOnTheEllipsoid) {
    RasterFacts f = Facts(3601, 3601, 1.0 / 3600);
    f.units = RasterFacts::Units::Degrees;
    f.geoTransform = {7, 1.0 / 3600, 0, 60, 0, -1.0 / 3600};  // 59..60 N: centre 59.5 N
    const ImportPlan p = PlanImport(f, ImportOptions{});
    // WGS 84 at 59.5 N: 1 second of longitude is 15.733 m, of latitude 30.945 m.
    EXPECT_NEAR(p.pixelMetresX, 15.733, 0.001);
    EXPECT_NEAR(p.pixelMetresY, 30.945, 0.001);
    EXPECT_EQ(p.nodesZ, 201);  // north-south is the longer side
    EXPECT_EQ(p.nodesX, 102);
}

TEST(FieldToolPlan, HeightUnitsAndTheRastersWithoutCoordinates) {
    RasterFacts f = Facts(201, 201, 10);
    f.unitType = "ft";
    EXPECT_DOUBLE_EQ(PlanImport(f, {}).heightMetres, 0.3048);
    // A unit not known is refused, unless the user names what it is.
    f.unitType = "furlong";
    const std::string refused = FailureOf([&] { PlanImport(f, {}); });
    EXPECT_NE(refused.find("\"furlong\", a unit not known here"), std::string::npos) << refused;
    EXPECT_NE(refused.find("--height-unit"), std::string::npos) << refused;
    ImportOptions named;
    named.heightUnitMetres = 201.168;
    named.heightUnitName = "201.168";
    const ImportPlan odd = PlanImport(f, named);
    EXPECT_EQ(odd.heightMetres, 201.168);
    ASSERT_EQ(odd.notes.size(), 1u);
    EXPECT_NE(odd.notes[0].find("the band names \"furlong\""), std::string::npos) << odd.notes[0];

    RasterFacts bare = Facts(201, 201, 1);
    bare.hasGeoTransform = false;
    bare.units = RasterFacts::Units::None;
    const ImportPlan p = PlanImport(bare, {});
    EXPECT_EQ(p.metresPerCell, 1.0);
    EXPECT_NE(p.notes.at(0).find("no coordinate system"), std::string::npos);
}

TEST(FieldToolPlan, RastersAndWindowsItCannotTake) {
    struct Case {
        const char* name;
        std::function<void(RasterFacts&, ImportOptions&)> set;
        const char* says;
    };
    const Case cases[] = {
        {"no pixels", [](RasterFacts& f, ImportOptions&) { f.width = 0; }, "is an empty raster"},
        {"band", [](RasterFacts&, ImportOptions& o) { o.band = 3; }, "has no band 3"},
        {"rotated", [](RasterFacts& f, ImportOptions&) { f.geoTransform[2] = 0.5; }, "rotated"},
        {"window right", [](RasterFacts&, ImportOptions& o) { o.window = PixelWindow{400, 0, 200, 10}; },
         "lies outside the raster's 500 x 400 pixels"},
        {"window above", [](RasterFacts&, ImportOptions& o) { o.window = PixelWindow{0, -1, 10, 10}; },
         "lies outside"},
        {"geo window elsewhere",
         [](RasterFacts&, ImportOptions& o) { o.geoWindow = GeoWindow{0, 0, 1000, 1000}; }, "lies outside"},
        {"geo window without coordinates",
         [](RasterFacts& f, ImportOptions& o) {
             f.hasGeoTransform = false;
             o.geoWindow = GeoWindow{0, 0, 1, 1};
         },
         "has no coordinates"},
        {"under a cell", [](RasterFacts&, ImportOptions& o) { o.metresPerCell = 6000; },
         "smaller than one cell"},
    };
    for (const Case& c : cases) {
        RasterFacts f = Facts(500, 400, 10);
        ImportOptions o;
        c.set(f, o);
        const std::string what = FailureOf([&] { PlanImport(f, o); });
        EXPECT_NE(what.find("\"dem.tif\""), std::string::npos) << c.name << ": " << what;
        EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
    }
}

NodeSamples Samples(int nx, int nz, double value) {
    NodeSamples s;
    s.nodesX = nx;
    s.nodesZ = nz;
    s.values.assign(static_cast<size_t>(nx * nz), value);
    s.valid.assign(static_cast<size_t>(nx * nz), 1);
    return s;
}

TEST(FieldToolHeights, RoundsHalvesToEvenAppliesScaleZeroAndNoData) {
    RasterFacts f = Facts(201, 201, 10);
    f.scale = 0.5;   // raw 2 x metres
    f.offset = 100;  // metres
    ImportPlan p;
    p.nodesX = 3;
    p.nodesZ = 2;
    p.tenthsPerMetre = 1;
    NodeSamples s = Samples(3, 2, 0);
    // Raw values along x for z = 0; z = 1 holds a no-data node at x = 1.
    s.values = {1, 3, 5, 8, 0, 10};
    s.valid[4] = 0;
    ImportOptions o;
    o.zeroMetres = 100;
    const ImportedHeights h = ConvertHeights(s, f, p, o);
    EXPECT_EQ(h.Heights[0][0], 0);  // 100.5 - 100 = 0.5: to even
    EXPECT_EQ(h.Heights[1][0], 2);  // 1.5: to even
    EXPECT_EQ(h.Heights[2][0], 2);  // 2.5: to even
    EXPECT_EQ(h.Heights[0][1], 4);
    EXPECT_EQ(h.Heights[2][1], 5);
    // No-data and uncovered nodes: the lowest valid height, 100.5 m.
    EXPECT_EQ(h.Heights[1][1], 0);
    EXPECT_EQ(h.Heights[3][0], 0);
    EXPECT_EQ(h.Heights[200][200], 0);
    EXPECT_EQ(h.nodataNodes, 201 * 201 - 5);
    EXPECT_EQ(h.nodataMetres, 100.5);
    EXPECT_EQ(h.lowest, 0);
    EXPECT_EQ(h.highest, 5);

    o.nodataMetres = 90;
    o.zeroAtLowest = true;
    const ImportedHeights low = ConvertHeights(s, f, p, o);
    EXPECT_EQ(low.zeroMetres, 100.5);
    EXPECT_EQ(low.Heights[1][1], -10);  // 90 - 100.5 = -10.5: to even
    EXPECT_EQ(low.Heights[2][1], 4);    // 105 - 100.5 = 4.5: to even
}

TEST(FieldToolHeights, BeyondThirtyTwoBitsIsAnErrorNeverAWrap) {
    const RasterFacts f = Facts(201, 201, 10);
    ImportPlan p;
    p.nodesX = p.nodesZ = 2;
    p.tenthsPerMetre = 1;
    ImportOptions o;
    o.nodataMetres = 0;  // the uncovered nodes
    for (double metres : {2147483647.0, -2147483648.0}) {
        NodeSamples s = Samples(2, 2, 0);
        s.values[3] = metres;
        const ImportedHeights h = ConvertHeights(s, f, p, o);
        EXPECT_EQ(h.Heights[1][1], static_cast<int32_t>(metres));
    }
    for (double metres : {2147483648.0, -2147483649.0, 1e300}) {
        NodeSamples s = Samples(2, 2, 0);
        s.values[3] = metres;
        const std::string what = FailureOf([&] { ConvertHeights(s, f, p, o); });
        EXPECT_NE(what.find("node (1, 1)"), std::string::npos) << what;
        EXPECT_NE(what.find("beyond the 32-bit range"), std::string::npos) << what;
    }
    // A no-data height that does not fit is an error too.
    o.nodataMetres = 3e9;
    NodeSamples s = Samples(2, 2, 0);
    s.valid[0] = 0;
    EXPECT_NE(FailureOf([&] { ConvertHeights(s, f, p, o); }).find("32-bit"), std::string::npos);

    NodeSamples none = Samples(2, 2, 0);
    none.valid.assign(4, 0);
    EXPECT_NE(FailureOf([&] { ConvertHeights(none, f, p, {}); }).find("no valid height"), std::string::npos);
}

// Back from a step as an import computes it: offset + step x scale, rounded.
int32_t Back(const SixteenBitScale& s, uint16_t step) {
    return static_cast<int32_t>(std::nearbyint(s.lowest + step * s.TenthsPerStep()));
}

TEST(FieldToolSixteenBits, EveryHeightComesBackForEveryRangeThatFits) {
    for (int64_t range : {0, 1, 2, 3, 7, 1000, 32767, 32768, 40000, 65533, 65534, 65535}) {
        for (int32_t lowest : {INT32_MIN, -70000, 0, 12345, static_cast<int32_t>(INT32_MAX - range)}) {
            const SixteenBitScale s = SixteenBitScaleFor(lowest, static_cast<int32_t>(lowest + range), "o.png");
            EXPECT_EQ(s.Step(lowest), 0);
            EXPECT_EQ(s.Step(static_cast<int32_t>(lowest + range)), range) << "whole tenths above the lowest";
            for (int64_t d = 0; d <= range; ++d) {
                const auto h = static_cast<int32_t>(lowest + d);
                ASSERT_EQ(Back(s, s.Step(h)), h) << "range " << range << " lowest " << lowest;
            }
        }
    }
    const std::string what = FailureOf([] { SixteenBitScaleFor(0, 65536, "o.png"); });
    EXPECT_NE(what.find("\"o.png\""), std::string::npos);
    EXPECT_NE(what.find("65536 tenths"), std::string::npos) << what;
    EXPECT_NE(FailureOf([] { SixteenBitScaleFor(INT32_MIN, INT32_MAX, "o.png"); }).find("GeoTIFF"),
              std::string::npos);
}

TEST(FieldToolSummary, HeightRangeObjectsAndTheirCsv) {
    auto field = std::make_unique<FieldContents>();
    field->Heights[7][9] = -30;
    field->Heights[200][0] = 450;
    auto name = [&](int x, int z, std::string n) {
        FieldName& f = field->Names[static_cast<size_t>(x)][static_cast<size_t>(z)];
        f.Length = static_cast<uint8_t>(n.size());
        std::copy(n.begin(), n.end(), f.Bytes.begin());
    };
    name(0, 0, "dom.txt");
    name(1, 5, "derevo.txt");
    name(1, 6, "derevo.txt");
    name(199, 199, "a,\"b\"");
    const FieldSummary s = Summarise(*field);
    EXPECT_EQ(s.lowest, -30);
    EXPECT_EQ(s.lowestX, 7);
    EXPECT_EQ(s.lowestZ, 9);
    EXPECT_EQ(s.highest, 450);
    EXPECT_EQ(s.highestX, 200);
    EXPECT_EQ(s.cellsWithObject, 4);
    ASSERT_EQ(s.names.size(), 3u);
    EXPECT_EQ(s.names[0], (std::pair<std::string, int>{"derevo.txt", 2}));
    const std::string text = FormatFieldSummary("qw", s);
    EXPECT_NE(text.find("-30 .. 450 tenths"), std::string::npos) << text;
    EXPECT_NE(text.find("cells with an object: 4 of 40000"), std::string::npos) << text;
    EXPECT_NE(text.find("2  derevo.txt"), std::string::npos) << text;

    EXPECT_EQ(ObjectsCsv(*field), "x,z,name\n0,0,dom.txt\n1,5,derevo.txt\n1,6,derevo.txt\n"
                                  "199,199,\"a,\"\"b\"\"\"\n");
}

}  // namespace
}  // namespace ts::fieldtool
