#pragma once
// A GeoTIFF made here with GDAL, one band of 64-bit reals: north-up unless
// its pixel width or height says otherwise.

#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "persist/fieldtool/gdal/raster_io.h"

namespace ts::fieldtool::test {

struct Spec {
    int width = 201, height = 201;
    double pixel = 10;  // pixel size in the raster's units
    // The geotransform's pixel width and height when not 0 (default: pixel
    // and -pixel, north-up).
    double pixelX = 0, pixelY = 0;
    std::string unit;  // the band's height unit
    double originX = 0, originY = 0;
    int epsg = 0;  // 0: no coordinate system
    std::string srs;  // instead of epsg: any definition GDAL takes ("EPSG:32618+6360")
    std::optional<double> nodata;
    std::function<double(int column, int row)> value = [](int, int) { return 0.0; };
};

inline void MakeRaster(const std::string& path, const Spec& s) {
    StartGdal();
    GDALDatasetH d = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), s.width, s.height, 1,
                                GDT_Float64, nullptr);
    ASSERT_NE(d, nullptr);
    double gt[6] = {s.originX, s.pixelX != 0 ? s.pixelX : s.pixel, 0, s.originY, 0,
                    s.pixelY != 0 ? s.pixelY : -s.pixel};
    GDALSetGeoTransform(d, gt);
    if (s.epsg || !s.srs.empty()) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        if (s.epsg) OSRImportFromEPSG(srs, s.epsg);
        else ASSERT_EQ(OSRSetFromUserInput(srs, s.srs.c_str()), OGRERR_NONE) << s.srs;
        GDALSetSpatialRef(d, srs);
        OSRDestroySpatialReference(srs);
    }
    GDALRasterBandH b = GDALGetRasterBand(d, 1);
    if (s.nodata) GDALSetRasterNoDataValue(b, *s.nodata);
    if (!s.unit.empty()) GDALSetRasterUnitType(b, s.unit.c_str());
    std::vector<double> row(static_cast<size_t>(s.width));
    for (int r = 0; r < s.height; ++r) {
        for (int c = 0; c < s.width; ++c) row[static_cast<size_t>(c)] = s.value(c, r);
        ASSERT_EQ(GDALRasterIO(b, GF_Write, 0, r, s.width, 1, row.data(), s.width, 1, GDT_Float64, 0, 0),
                  CE_None);
    }
    GDALClose(d);
}

}  // namespace ts::fieldtool::test
