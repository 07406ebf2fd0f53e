// terrain-sandbox-field on an SRTM tile's size (3601 x 3601 pixels of one
// arc-second, 16-bit heights, GeoTIFF), beside a plain GDAL read of the same
// raster: the import resamples it onto the 201 x 201 nodes and writes the
// field; the export writes the field as a GeoTIFF and as a 16-bit PNG, beside
// a plain GDAL write of the same 201 x 201 integers.

#include <benchmark/benchmark.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "persist/fieldtool/gdal/raster_io.h"
#include "persist/fieldtool/gdal/tool.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTile = 3601;

struct Tile {
    fs::path folder;
    std::string raster, field;

    Tile() {
        std::string pattern = (fs::temp_directory_path() / "ts-field-tool-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        raster = (folder / "N46E007.tif").string();
        field = (folder / "qw").string();
        ts::fieldtool::StartGdal();
        GDALDatasetH d = GDALCreate(GDALGetDriverByName("GTiff"), raster.c_str(), kTile, kTile, 1, GDT_Int16,
                                    nullptr);
        double gt[6] = {7 - 0.5 / 3600, 1.0 / 3600, 0, 47 + 0.5 / 3600, 0, -1.0 / 3600};
        GDALSetGeoTransform(d, gt);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(srs, 4326);
        GDALSetSpatialRef(d, srs);
        OSRDestroySpatialReference(srs);
        GDALRasterBandH b = GDALGetRasterBand(d, 1);
        GDALSetRasterNoDataValue(b, -32768);
        std::vector<int16_t> row(kTile);
        for (int r = 0; r < kTile; ++r) {
            for (int c = 0; c < kTile; ++c)
                row[static_cast<size_t>(c)] = static_cast<int16_t>(
                    1500 + 900 * std::sin(c / 230.0) * std::cos(r / 310.0) + 40 * std::sin(c / 7.0 + r / 11.0));
            if (GDALRasterIO(b, GF_Write, 0, r, kTile, 1, row.data(), kTile, 1, GDT_Int16, 0, 0) != CE_None)
                std::abort();
        }
        GDALClose(d);
    }
    ~Tile() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Tile& T() {
    static Tile t;
    return t;
}

int Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    return ts::fieldtool::RunFieldTool(args, out, err);
}

void BM_GdalReadWholeTile(benchmark::State& state) {
    T();  // made before the clock runs
    std::vector<int16_t> pixels(static_cast<size_t>(kTile) * kTile);
    for (auto _ : state) {
        GDALDatasetH d = GDALOpen(T().raster.c_str(), GA_ReadOnly);
        if (GDALRasterIO(GDALGetRasterBand(d, 1), GF_Read, 0, 0, kTile, kTile, pixels.data(), kTile, kTile,
                         GDT_Int16, 0, 0) != CE_None)
            state.SkipWithError("read failed");
        GDALClose(d);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_GdalReadWholeTile)->UseRealTime()->Unit(benchmark::kMillisecond);

// The argument: 0 bilinear (the default), 1 nearest.
void BM_ImportTile(benchmark::State& state) {
    const char* resampling = state.range(0) == 0 ? "bilinear" : "nearest";
    T();
    for (auto _ : state)
        if (Tool({"import", T().raster, T().field, "--resampling", resampling}) != 0)
            state.SkipWithError("import failed");
}
BENCHMARK(BM_ImportTile)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// gdal_translate -outsize 201 201 -r bilinear (or near) of the same tile to
// a GeoTIFF: what the import is held to (at most 1.2 x its time). Run the two
// interleaved: --benchmark_filter='ImportTile|GdalTranslateTile'
// --benchmark_enable_random_interleaving=true.
void BM_GdalTranslateTile(benchmark::State& state) {
    const char* resampling = state.range(0) == 0 ? "bilinear" : "near";
    T();
    const std::string out = (T().folder / "translated.tif").string();
    char** argv = nullptr;
    for (const char* a : {"-q", "-of", "GTiff", "-outsize", "201", "201", "-r", resampling})
        argv = CSLAddString(argv, a);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv, nullptr);
    CSLDestroy(argv);
    for (auto _ : state) {
        GDALDatasetH in = GDALOpen(T().raster.c_str(), GA_ReadOnly);
        int failed = 0;
        GDALDatasetH made = GDALTranslate(out.c_str(), in, options, &failed);
        if (!made || failed) state.SkipWithError("gdal_translate failed");
        if (made) GDALClose(made);
        GDALClose(in);
    }
    GDALTranslateOptionsFree(options);
}
BENCHMARK(BM_GdalTranslateTile)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State& state) {
    if (Tool({"import", T().raster, T().field}) != 0) state.SkipWithError("import failed");
    const std::string out = (T().folder / (state.range(0) == 0 ? "out.tif" : "out.png")).string();
    for (auto _ : state)
        if (Tool({"export", T().field, out}) != 0) state.SkipWithError("export failed");
}
BENCHMARK(BM_Export)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// GDAL alone writing 201 x 201 32-bit integers as a GeoTIFF (no field read,
// no durability steps).
void BM_GdalWrite201GeoTiff(benchmark::State& state) {
    std::vector<int32_t> pixels(201 * 201, 7);
    const std::string out = (T().folder / "plain.tif").string();
    for (auto _ : state) {
        GDALDatasetH d = GDALCreate(GDALGetDriverByName("GTiff"), out.c_str(), 201, 201, 1, GDT_Int32, nullptr);
        if (GDALRasterIO(GDALGetRasterBand(d, 1), GF_Write, 0, 0, 201, 201, pixels.data(), 201, 201, GDT_Int32,
                         0, 0) != CE_None)
            state.SkipWithError("write failed");
        GDALClose(d);
    }
}
BENCHMARK(BM_GdalWrite201GeoTiff)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
