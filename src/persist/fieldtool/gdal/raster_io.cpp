#include "persist/fieldtool/gdal/raster_io.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "persist/replace_file.h"
#include "world/errors.h"
#include "world/file_bytes.h"

namespace ts::fieldtool {

namespace {

namespace fs = std::filesystem;

GDALDatasetH Ds(void* p) { return static_cast<GDALDatasetH>(p); }

std::string LastGdalMessage() {
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? m : "GDAL gave no reason";
}

GDALRIOResampleAlg GdalResampling(Resampling r) {
    switch (r) {
        case Resampling::Nearest: return GRIORA_NearestNeighbour;
        case Resampling::Bilinear: return GRIORA_Bilinear;
        case Resampling::Cubic: return GRIORA_Cubic;
        case Resampling::CubicSpline: return GRIORA_CubicSpline;
        case Resampling::Lanczos: return GRIORA_Lanczos;
        case Resampling::Average: return GRIORA_Average;
        case Resampling::Mode: return GRIORA_Mode;
        case Resampling::Gauss: return GRIORA_Gauss;
    }
    return GRIORA_Bilinear;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The driver that writes `out`: named, or the first raster driver that can
// create files with the name's ending.
GDALDriverH DriverFor(const std::string& out, const std::string& format) {
    if (!format.empty()) {
        GDALDriverH d = GDALGetDriverByName(format.c_str());
        if (!d) throw FileError(out, "cannot be written: GDAL has no format \"" + format + "\"");
        return d;
    }
    const std::string ext = Lower(fs::path(out).extension().string());
    if (ext == ".tif" || ext == ".tiff") return GDALGetDriverByName("GTiff");
    if (ext == ".png") return GDALGetDriverByName("PNG");
    if (ext == ".asc") return GDALGetDriverByName("AAIGrid");
    if (ext.size() > 1) {
        for (int i = 0; i < GDALGetDriverCount(); ++i) {
            GDALDriverH d = GDALGetDriver(i);
            const char* exts = GDALGetMetadataItem(d, GDAL_DMD_EXTENSIONS, nullptr);
            const bool raster = GDALGetMetadataItem(d, GDAL_DCAP_RASTER, nullptr) != nullptr;
            const bool writes = GDALGetMetadataItem(d, GDAL_DCAP_CREATECOPY, nullptr) ||
                                GDALGetMetadataItem(d, GDAL_DCAP_CREATE, nullptr);
            if (!exts || !raster || !writes) continue;
            const std::string list = " " + Lower(exts) + " ";
            if (list.find(" " + ext.substr(1) + " ") != std::string::npos) return d;
        }
    }
    throw FileError(out, "cannot be written: no raster format is known for the ending \"" + ext +
                             "\"; use .tif, .png, .asc or --format");
}

bool Creates(GDALDriverH d, const char* type) {
    const char* types = GDALGetMetadataItem(d, GDAL_DMD_CREATIONDATATYPES, nullptr);
    return types == nullptr || (" " + std::string(types) + " ").find(std::string(" ") + type + " ") !=
                                   std::string::npos;
}

// A name without its ending (".tif"), as PendingFile keeps it.
std::string Stem(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    const size_t name = slash == std::string::npos ? 0 : slash + 1;
    return dot != std::string::npos && dot > name ? path.substr(0, dot) : path;
}

class Prepared final : public PreparedRaster {
public:
    explicit Prepared(const std::string& out) : main_(out, true) {}
    ~Prepared() override {
        if (!committed_)
            for (const auto& s : sidecars_) ::unlink(s.first.c_str());
    }
    const std::string& temporary() const { return main_.temporary(); }

    // Files GDAL wrote beside the temporary one, named after it whole
    // (".aux.xml") or after its stem (an ESRI grid's ".prj"): they go beside
    // OUT, named after it the same way.
    void FindSidecars() {
        const fs::path temp(main_.temporary());
        const std::string stem = fs::path(Stem(main_.temporary())).filename().string();
        const std::string self = temp.filename().string();
        const fs::path folder = temp.has_parent_path() ? temp.parent_path() : fs::path(".");
        const std::string outStem = Stem(main_.path());
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name != self && name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0)
                sidecars_.emplace_back(e.path().string(), outStem + name.substr(stem.size()));
        }
    }

    void Commit() override {
        for (const auto& [temp, final] : sidecars_) CommitFile(temp, final);
        // A sidecar left by an older OUT would describe the new one wrongly.
        for (const char* ending : {".aux.xml"}) {
            const std::string old = main_.path() + ending;
            bool ours = false;
            for (const auto& s : sidecars_) ours = ours || s.second == old;
            if (!ours) ::unlink(old.c_str());
        }
        main_.Commit();
        committed_ = true;
    }

private:
    PendingFile main_;
    std::vector<std::pair<std::string, std::string>> sidecars_;
    bool committed_ = false;
};

struct DatasetCloser {
    void operator()(void* d) const {
        if (d) GDALClose(Ds(d));
    }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

}  // namespace

void StartGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        CPLSetErrorHandler(CPLQuietErrorHandler);
    });
}

Raster::Raster(const std::string& path) : path_(path) {
    StartGdal();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        throw FileError(path, std::string("cannot be opened: ") + std::strerror(errno));
    if (S_ISDIR(info.st_mode)) throw FileError(path, "is a folder, not a raster");
    // GDAL opens the name itself and would wait on a FIFO or read a device
    // without end: only a regular file goes to it.
    if (std::string why = NotRegular(info.st_mode); !why.empty()) throw FileError(path, why);
    CPLErrorReset();
    dataset_ = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                          nullptr, nullptr, nullptr);
    if (!dataset_) {
        std::string why = " (" + LastGdalMessage() + ")";
        // GDAL knows an SRTM tile by its name and its exact size alone.
        const std::string name = Lower(fs::path(path).filename().string());
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hgt") == 0)
            why += "; an SRTM .hgt tile holds 1201 x 1201 or 3601 x 3601 16-bit heights (2884802 or "
                   "25934402 bytes), this file has " + std::to_string(info.st_size) +
                   " bytes: it is cut short or not a tile";
        throw FileError(path, "is not a raster GDAL can read" + why);
    }
    if (GDALGetRasterCount(Ds(dataset_)) < 1 || GDALGetRasterXSize(Ds(dataset_)) < 1 ||
        GDALGetRasterYSize(Ds(dataset_)) < 1) {
        GDALClose(Ds(dataset_));
        dataset_ = nullptr;
        throw FileError(path, "is an empty raster (no band or no pixels)");
    }
}

Raster::~Raster() {
    if (dataset_) GDALClose(Ds(dataset_));
}

RasterFacts Raster::Facts(int bandNumber) const {
    RasterFacts f;
    GDALDatasetH d = Ds(dataset_);
    f.path = path_;
    f.width = GDALGetRasterXSize(d);
    f.height = GDALGetRasterYSize(d);
    f.bands = GDALGetRasterCount(d);
    f.hasGeoTransform = GDALGetGeoTransform(d, f.geoTransform.data()) == CE_None;
    if (!f.hasGeoTransform) f.geoTransform = {0, 1, 0, 0, 0, 1};
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(d)) {
        char* wkt = nullptr;
        if (OSRExportToWkt(srs, &wkt) == OGRERR_NONE && wkt) f.crsWkt = wkt;
        CPLFree(wkt);
        if (OSRIsGeographic(srs)) {
            f.units = RasterFacts::Units::Degrees;
            OGRErr e = OGRERR_NONE;
            f.semiMajor = OSRGetSemiMajor(srs, &e);
            f.inverseFlattening = OSRGetInvFlattening(srs, &e);
        } else {
            f.units = RasterFacts::Units::Linear;
            f.linearMetres = OSRGetLinearUnits(srs, nullptr);
        }
    }
    if (bandNumber >= 1 && bandNumber <= f.bands) {
        GDALRasterBandH b = GDALGetRasterBand(d, bandNumber);
        int has = 0;
        const double scale = GDALGetRasterScale(b, &has);
        if (has && scale != 0) f.scale = scale;
        const double offset = GDALGetRasterOffset(b, &has);
        if (has) f.offset = offset;
        if (const char* unit = GDALGetRasterUnitType(b)) f.unitType = unit;
        const double nodata = GDALGetRasterNoDataValue(b, &has);
        if (has) f.nodata = nodata;
    }
    // A field's export names its scale; all three items or none.
    auto item = [&](const char* key, double& v) {
        const char* text = GDALGetMetadataItem(d, key, nullptr);
        if (!text) return false;
        char* end = nullptr;
        v = std::strtod(text, &end);
        return end != text && *end == '\0' && std::isfinite(v);
    };
    RasterFacts::FieldScale scale;
    if (item(kMetresPerCellItem, scale.metresPerCell) && item(kExaggerationItem, scale.exaggeration) &&
        item(kZeroMetresItem, scale.zeroMetres) && scale.metresPerCell > 0 && scale.exaggeration > 0)
        f.fieldScale = scale;
    return f;
}

NodeSamples Raster::Sample(const ImportPlan& plan, const ImportOptions& options) const {
    GDALRasterBandH band = GDALGetRasterBand(Ds(dataset_), options.band);
    NodeSamples s;
    s.nodesX = plan.nodesX;
    s.nodesZ = plan.nodesZ;
    const size_t count = static_cast<size_t>(s.nodesX) * static_cast<size_t>(s.nodesZ);
    s.values.resize(count);
    s.valid.assign(count, 1);

    const PixelWindow& w = plan.window;
    const int x0 = static_cast<int>(std::floor(w.x0)), y0 = static_cast<int>(std::floor(w.y0));
    const int x1 = std::min(GDALGetRasterXSize(Ds(dataset_)), static_cast<int>(std::ceil(w.x0 + w.width)));
    const int y1 = std::min(GDALGetRasterYSize(Ds(dataset_)), static_cast<int>(std::ceil(w.y0 + w.height)));
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GdalResampling(options.resampling);
    if (w.x0 != x0 || w.y0 != y0 || w.x0 + w.width != x1 || w.y0 + w.height != y1) {
        extra.bFloatingPointWindowValidity = TRUE;
        extra.dfXOff = w.x0;
        extra.dfYOff = w.y0;
        extra.dfXSize = w.width;
        extra.dfYSize = w.height;
    }
    auto read = [&](GDALRasterBandH b, GDALDataType type, void* buffer, GDALRIOResampleAlg alg) {
        extra.eResampleAlg = alg;
        CPLErrorReset();
        if (GDALRasterIOEx(b, GF_Read, x0, y0, x1 - x0, y1 - y0, buffer, s.nodesX, s.nodesZ, type, 0, 0,
                           &extra) != CE_None)
            throw FileError(path_, "cannot be read: " + LastGdalMessage());
    };
    // The samples come row by row as the raster stores them; a raster that
    // runs east to west or south to north is turned round into field order.
    auto turn = [&](auto& v) {
        const auto nx = static_cast<size_t>(s.nodesX), nz = static_cast<size_t>(s.nodesZ);
        if (plan.mirrorX)
            for (size_t z = 0; z < nz; ++z) std::reverse(v.begin() + z * nx, v.begin() + (z + 1) * nx);
        if (plan.mirrorZ)
            for (size_t z = 0; z < nz / 2; ++z)
                std::swap_ranges(v.begin() + z * nx, v.begin() + (z + 1) * nx, v.begin() + (nz - 1 - z) * nx);
    };
    read(band, GDT_Float64, s.values.data(), GdalResampling(options.resampling));
    turn(s.values);

    // GDAL's resampling leaves no-data pixels out and gives the no-data value
    // where no valid pixel contributes.
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    for (size_t i = 0; i < count; ++i)
        if (std::isnan(s.values[i]) || (hasNodata && s.values[i] == nodata)) s.valid[i] = 0;
    // A mask of another kind (alpha band, mask file): a node whose centre
    // pixel is masked has no value.
    const int flags = GDALGetMaskFlags(band);
    if (!hasNodata && !(flags & GMF_ALL_VALID)) {
        std::vector<uint8_t> mask(count);
        read(GDALGetMaskBand(band), GDT_Byte, mask.data(), GRIORA_NearestNeighbour);
        turn(mask);
        for (size_t i = 0; i < count; ++i)
            if (mask[i] == 0) s.valid[i] = 0;
    }
    return s;
}

std::vector<std::string> Raster::Files() const {
    std::vector<std::string> files;
    char** list = GDALGetFileList(Ds(dataset_));
    for (char** f = list; f && *f; ++f) files.emplace_back(*f);
    CSLDestroy(list);
    if (files.empty()) files.push_back(path_);
    return files;
}

std::string Raster::Summary() const {
    char* text = GDALInfo(Ds(dataset_), nullptr);
    std::string out = text ? text : "";
    CPLFree(text);
    return out;
}

std::unique_ptr<PreparedRaster> PrepareRaster(const FieldContents& field, const FieldPlace* place,
                                              const std::string& out, const std::string& format) {
    StartGdal();
    GDALDriverH driver = DriverFor(out, format);
    const std::string name = GDALGetDriverShortName(driver);
    const bool sixteen = name == "PNG";
    const GDALDataType type = sixteen ? GDT_UInt16 : GDT_Int32;
    if (!Creates(driver, GDALGetDataTypeName(type)))
        throw FileError(out, "cannot be written: the format " + name +
                                 " cannot hold 32-bit integer heights; use .tif or .asc");

    int32_t lowest = field.Heights[0][0], highest = lowest;
    for (const auto& column : field.Heights)
        for (int32_t h : column) {
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        }
    SixteenBitScale scale;
    if (sixteen) scale = SixteenBitScaleFor(lowest, highest, out);

    // One pixel per node: row z, column x.
    std::vector<int32_t> wide;
    std::vector<uint16_t> narrow;
    if (sixteen) narrow.resize(kNodes * kNodes);
    else wide.resize(kNodes * kNodes);
    for (size_t x = 0; x < kNodes; ++x)
        for (size_t z = 0; z < kNodes; ++z) {
            const int32_t h = field.Heights[x][z];
            if (sixteen) narrow[z * kNodes + x] = scale.Step(h);
            else wide[z * kNodes + x] = h;
        }

    CPLErrorReset();
    DatasetPtr mem(GDALCreate(GDALGetDriverByName("MEM"), "", kNodes, kNodes, 1, type, nullptr));
    if (!mem) throw FileError(out, "cannot be written: " + LastGdalMessage());
    GDALDatasetH ds = Ds(mem.get());
    // North-up, x east and z south; without a place, 10 m cells from (0, 2010).
    double gt[6] = {0, kExportMetresPerCell, 0, kNodes * kExportMetresPerCell, 0, -kExportMetresPerCell};
    if (place) {
        gt[0] = place->originX;
        gt[1] = place->spacingX;
        gt[3] = place->originY;
        gt[5] = -place->spacingZ;
        if (!place->crsWkt.empty() && GDALSetProjection(ds, place->crsWkt.c_str()) != CE_None)
            throw FileError(out, "cannot be written: the field's georeference names a coordinate "
                                 "system GDAL cannot use (" + LastGdalMessage() + ")");
    }
    GDALSetGeoTransform(ds, gt);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    void* pixels = sixteen ? static_cast<void*>(narrow.data()) : static_cast<void*>(wide.data());
    if (GDALRasterIO(band, GF_Write, 0, 0, kNodes, kNodes, pixels, kNodes, kNodes, type, 0, 0) != CE_None)
        throw FileError(out, "cannot be written: " + LastGdalMessage());
    // Metres of a pixel: value x scale + offset. A field without a place has
    // one metre per tenth.
    const double metresPerTenth = place ? 1 / place->TenthsPerMetre() : 1;
    const double zero = place ? place->zeroMetres : 0;
    GDALSetRasterUnitType(band, "m");
    if (sixteen) {
        GDALSetRasterScale(band, scale.TenthsPerStep() * metresPerTenth);
        GDALSetRasterOffset(band, scale.lowest * metresPerTenth + zero);
    } else if (place) {
        GDALSetRasterScale(band, metresPerTenth);
        GDALSetRasterOffset(band, zero);
    }
    if (place) {
        // Written to the last bit, as the record beside the field has them.
        GDALSetMetadataItem(ds, kMetresPerCellItem, CPLSPrintf("%.17g", place->metresPerCell), nullptr);
        GDALSetMetadataItem(ds, kExaggerationItem, CPLSPrintf("%.17g", place->exaggeration), nullptr);
        GDALSetMetadataItem(ds, kZeroMetresItem, CPLSPrintf("%.17g", place->zeroMetres), nullptr);
    }

    auto prepared = std::make_unique<Prepared>(out);
    CPLErrorReset();
    GDALDatasetH copy = GDALCreateCopy(driver, prepared->temporary().c_str(), ds, FALSE, nullptr, nullptr,
                                       nullptr);
    if (!copy) throw FileError(out, "cannot be written: " + LastGdalMessage());
    GDALClose(copy);
    if (CPLGetLastErrorType() >= CE_Failure) throw FileError(out, "cannot be written: " + LastGdalMessage());
    prepared->FindSidecars();
    return prepared;
}

CoordinateSystemNames NamesOf(const std::string& wkt) {
    CoordinateSystemNames names;
    if (wkt.empty()) return names;
    StartGdal();
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    if (OSRSetFromUserInput(srs, wkt.c_str()) == OGRERR_NONE) {
        if (const char* n = OSRGetName(srs)) names.name = n;
        const char* authority = OSRGetAuthorityName(srs, nullptr);
        const char* code = OSRGetAuthorityCode(srs, nullptr);
        if (authority && code) names.name += std::string(" (") + authority + ":" + code + ")";
        char* unit = nullptr;
        if (OSRIsGeographic(srs)) OSRGetAngularUnits(srs, &unit);
        else OSRGetLinearUnits(srs, &unit);
        if (unit) names.unit = unit;
    } else {
        names.name = "not readable by GDAL";
    }
    OSRDestroySpatialReference(srs);
    return names;
}

}  // namespace ts::fieldtool
