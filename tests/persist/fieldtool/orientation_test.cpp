// The field depends on the terrain, not on the order in which the raster
// stores its rows and columns: a raster that runs south-up, east to west or
// both gives its north-up twin's field under every resampling method, and
// each import is gdal_translate's resampling of the raster as the README
// states it.

#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "persist/fieldtool/field_tool.h"
#include "make_raster.h"
#include "support/test_support.h"
#include "tool_run.h"

namespace ts::fieldtool {
namespace {

using test::Bytes;
using test::MakeRaster;
using test::Result;
using test::Spec;
using test::Tool;

constexpr Resampling kEvery[] = {Resampling::Nearest, Resampling::Bilinear,    Resampling::Cubic,
                                 Resampling::CubicSpline, Resampling::Lanczos, Resampling::Average,
                                 Resampling::Mode,    Resampling::Gauss};

// Heights with no symmetry, in steps of 5 m so that mode meets ties.
double Terrain(int c, int r) {
    return 5 * std::round((812.3 + 3.1 * c - 2.3 * r + 40 * std::sin(c / 7.0) * std::cos(r / 11.0)) / 5);
}

struct Orientation {
    const char* name;
    bool eastToWest, southToNorth;
};
constexpr Orientation kTurned[] = {{"south-up", false, true}, {"mirrored", true, false}, {"both", true, true}};

// The raster of `size` x `size` pixels of 10 m, north-up, or its twin that
// stores the same ground the other way round.
Spec Ground(int size, Orientation o) {
    Spec s;
    s.width = s.height = size;
    s.epsg = 32633;
    s.originX = 500000;
    s.originY = 4001200;
    if (o.eastToWest) {
        s.pixelX = -10;
        s.originX += size * 10;
    }
    if (o.southToNorth) {
        s.pixelY = 10;
        s.originY -= size * 10;
    }
    s.value = [o, size](int c, int r) {
        return Terrain(o.eastToWest ? size - 1 - c : c, o.southToNorth ? size - 1 - r : r);
    };
    return s;
}

// gdal_translate -outsize 201 201 -r METHOD of the whole raster: the node
// values, row by row as the raster stores them.
std::vector<double> Translate(const std::string& path, Resampling r) {
    GDALDatasetH in = GDALOpen(path.c_str(), GA_ReadOnly);
    EXPECT_NE(in, nullptr);
    char** argv = nullptr;
    for (const char* a : {"-of", "MEM", "-ot", "Float64", "-outsize", "201", "201", "-r", ResamplingName(r)})
        argv = CSLAddString(argv, a);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv, nullptr);
    int failed = 0;
    GDALDatasetH out = GDALTranslate("", in, options, &failed);
    GDALTranslateOptionsFree(options);
    CSLDestroy(argv);
    std::vector<double> v(201 * 201);
    EXPECT_NE(out, nullptr);
    if (out) {
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(out, 1), GF_Read, 0, 0, 201, 201, v.data(), 201, 201,
                               GDT_Float64, 0, 0),
                  CE_None);
        GDALClose(out);
    }
    GDALClose(in);
    return v;
}

// The tenths an import makes of node values `v` (stored order turned round
// as `o` says) at the default scale of a `size`-pixel square of 10 m pixels.
std::vector<int32_t> Tenths(const std::vector<double>& v, int size, Orientation o) {
    const double tenthsPerMetre = 10 * 1.0 / (size * 10.0 / kNodes);
    std::vector<int32_t> t(v.size());
    for (int z = 0; z < kNodes; ++z)
        for (int x = 0; x < kNodes; ++x) {
            const int row = o.southToNorth ? kNodes - 1 - z : z, col = o.eastToWest ? kNodes - 1 - x : x;
            t[static_cast<size_t>(z * kNodes + x)] =
                static_cast<int32_t>(std::nearbyint(v[static_cast<size_t>(row * kNodes + col)] * tenthsPerMetre));
        }
    return t;
}

std::vector<int32_t> FieldTenths(const std::string& path) {
    const auto f = ReadFieldContents(path);
    std::vector<int32_t> t(kNodes * kNodes);
    for (int z = 0; z < kNodes; ++z)
        for (int x = 0; x < kNodes; ++x)
            t[static_cast<size_t>(z * kNodes + x)] = f->Heights[static_cast<size_t>(x)][static_cast<size_t>(z)];
    return t;
}

size_t Differing(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(FieldToolOrientation, TwinsGiveOneFieldUnderEveryMethodAsGdalTranslateResamplesTheNorthUpRaster) {
    ::ts::test::TempDir dir{true};
    const Orientation northUp{"north-up", false, false};
    // Enlarged (150 pixels onto 201 nodes), reduced by a whole factor (603)
    // and by a fraction (450): the kernels' reach and the node squares'
    // corners differ in each.
    for (int size : {150, 603, 450}) {
        SCOPED_TRACE(size);
        MakeRaster("twin.tif", Ground(size, northUp));
        for (const Orientation o : kTurned) MakeRaster(std::string(o.name) + ".tif", Ground(size, o));
        for (Resampling r : kEvery) {
            SCOPED_TRACE(ResamplingName(r));
            const std::string method = ResamplingName(r);
            ASSERT_EQ(Tool({"import", "twin.tif", "twin", "--resampling", method}).status, 0);
            ASSERT_EQ(Tool({"import", "twin.tif", "twin-part", "--resampling", method, "--window-geo", "500200",
                            "4000300", "501000", "4001000"})
                          .status,
                      0);
            // The north-up raster: gdal_translate's values, node for node.
            const std::vector<int32_t> twin = FieldTenths("twin");
            ASSERT_EQ(Differing(twin, Tenths(Translate("twin.tif", r), size, northUp)), 0u);
            for (const Orientation o : kTurned) {
                SCOPED_TRACE(o.name);
                const std::string name = std::string(o.name) + ".tif";
                const Result i = Tool({"import", name, "field", "--resampling", method});
                ASSERT_EQ(i.status, 0) << i.err;
                ASSERT_EQ(Differing(FieldTenths("field"), twin), 0u) << "nodes unlike the twin's";
                EXPECT_TRUE(Bytes("field") == Bytes("twin"));
                EXPECT_TRUE(Bytes("field.georef") == Bytes("twin.georef"));
                ASSERT_EQ(Tool({"import", name, "part", "--resampling", method, "--window-geo", "500200",
                                "4000300", "501000", "4001000"})
                              .status,
                          0);
                ASSERT_EQ(Differing(FieldTenths("part"), FieldTenths("twin-part")), 0u) << "a part unlike the twin's";
            }
        }
    }
}

// gdal_translate of the raster as stored, turned round, is not always the
// twin's: for these methods on the rasters above the order matters, so the
// twins' equality above is the north-up reading's doing. For the others it
// gives the twin's field here too.
TEST(FieldToolOrientation, GdalTranslateOfTheRasterAsStoredDiffersUnderNearestModeAndGauss) {
    ::ts::test::TempDir dir{true};
    const Orientation northUp{"north-up", false, false};
    for (Resampling r : kEvery) {
        SCOPED_TRACE(ResamplingName(r));
        size_t differing = 0;
        for (int size : {150, 603, 450}) {
            MakeRaster("twin.tif", Ground(size, northUp));
            const std::vector<int32_t> twin = Tenths(Translate("twin.tif", r), size, northUp);
            for (const Orientation o : kTurned) {
                MakeRaster("turned.tif", Ground(size, o));
                differing += Differing(Tenths(Translate("turned.tif", r), size, o), twin);
            }
        }
        const bool orderMatters = r == Resampling::Nearest || r == Resampling::Mode || r == Resampling::Gauss;
        if (orderMatters) EXPECT_GT(differing, 0u);
        else EXPECT_EQ(differing, 0u);
    }
}

}  // namespace
}  // namespace ts::fieldtool
