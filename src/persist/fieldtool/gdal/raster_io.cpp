#include "persist/fieldtool/gdal/raster_io.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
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

// The last part of a name.
std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPrefix(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// An export written into a folder of its own beside OUT, under OUT's own
// name, so that every file the format makes (sidecars, a header's data file)
// is named for the final name whatever its ending; each is moved beside OUT
// on Commit, OUT last. The folder goes, with anything left in it, unless
// committed.
class Prepared final : public PreparedRaster {
public:
    explicit Prepared(const std::string& out) : out_(out), folder_(out) {}
    std::string temporary() const { return folder_.folder() + "/" + BaseName(out_); }

    // Takes note of the files the format wrote; OUT must be one of them.
    void TakeFiles(const std::string& format) {
        names_ = folder_.Files();
        const std::string main = BaseName(out_);
        const auto it = std::find(names_.begin(), names_.end(), main);
        if (it == names_.end())
            throw FileError(out_, "cannot be written: " + format + " wrote no file of that name; " +
                                      kFormatsThatHold);
        names_.erase(it);
        names_.push_back(main);  // renamed last: once OUT is there, so is the rest
    }
    bool Holds(const std::string& file) const {
        const std::string folder = fs::weakly_canonical(folder_.folder()).string();
        std::error_code ec;
        const fs::path p = fs::weakly_canonical(file, ec);
        return !ec && p.parent_path().string() == folder;
    }

    std::vector<std::string> Files() const override {
        std::vector<std::string> files;
        for (const std::string& n : names_) files.push_back(FolderPrefix(out_) + n);
        files.push_back(StaleSidecar());
        return files;
    }

    void Commit() override {
        folder_.Commit(names_);
        // A sidecar left by an older OUT would describe the new one wrongly.
        const std::string old = StaleSidecar();
        if (std::find(names_.begin(), names_.end(), BaseName(old)) == names_.end()) ::unlink(old.c_str());
    }

private:
    std::string StaleSidecar() const { return out_ + ".aux.xml"; }
    std::string out_;
    PendingFolder folder_;
    std::vector<std::string> names_;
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
    // A virtual path (/vsizip/, /vsicurl/, ...) is GDAL's own to open: its
    // file systems read archives and servers, never a FIFO or a device.
    const bool virtualPath = IsVirtualPath(path);
    if (virtualPath) {
        VSIStatBufL vsi{};
        CPLErrorReset();
        if (VSIStatExL(path.c_str(), &vsi, VSI_STAT_EXISTS_FLAG | VSI_STAT_NATURE_FLAG) != 0)
            throw FileError(path, "cannot be opened: GDAL finds no such file" +
                                      (CPLGetLastErrorMsg()[0] ? " (" + LastGdalMessage() + ")"
                                                               : std::string()));
        if (VSI_ISDIR(vsi.st_mode)) throw FileError(path, "is a folder, not a raster");
        info.st_size = static_cast<off_t>(vsi.st_size);
    } else if (::stat(path.c_str(), &info) != 0)
        throw FileError(path, std::string("cannot be opened: ") + std::strerror(errno));
    if (!virtualPath) {
        if (S_ISDIR(info.st_mode)) throw FileError(path, "is a folder, not a raster");
        // GDAL opens the name itself and would wait on a FIFO or read a device
        // without end: only a regular file goes to it.
        if (std::string why = NotRegular(info.st_mode); !why.empty()) throw FileError(path, why);
    }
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

namespace {

}  // namespace

// Resamples the raster as its north-up twin would be: the pixels around the
// window, in their own type, turned north-up into a raster in memory, then
// sampled there, so that an asymmetric kernel meets them in the twin's order.
// The margin around the window holds every pixel the kernel reaches.
void Raster::ReadNorthUp(void* bandHandle, const ImportPlan& plan, const ImportOptions& options,
                         std::vector<double>& values) const {
    GDALRasterBandH band = static_cast<GDALRasterBandH>(bandHandle);
    const PixelWindow& w = plan.window;
    const int width = GDALGetRasterXSize(Ds(dataset_)), height = GDALGetRasterYSize(Ds(dataset_));
    const int margin = 3 + 2 * static_cast<int>(std::ceil(std::max(plan.pixelsPerCellX, plan.pixelsPerCellZ)));
    const int bx0 = std::max(0, static_cast<int>(std::floor(w.x0)) - margin);
    const int by0 = std::max(0, static_cast<int>(std::floor(w.y0)) - margin);
    const int bx1 = std::min(width, static_cast<int>(std::ceil(w.x0 + w.width)) + margin);
    const int by1 = std::min(height, static_cast<int>(std::ceil(w.y0 + w.height)) + margin);
    const int bw = bx1 - bx0, bh = by1 - by0;
    const GDALDataType type = GDALGetRasterDataType(band);
    const size_t size = static_cast<size_t>(GDALGetDataTypeSizeBytes(type));
    const size_t row = static_cast<size_t>(bw) * size;
    std::vector<unsigned char> box(row * static_cast<size_t>(bh));
    CPLErrorReset();
    if (GDALRasterIO(band, GF_Read, bx0, by0, bw, bh, box.data(), bw, bh, type, 0, 0) != CE_None)
        throw FileError(path_, "cannot be read: " + LastGdalMessage());
    // Turned round in place: rows swapped, pixels within each row reversed.
    if (plan.mirrorZ)
        for (int r = 0; r < bh / 2; ++r)
            std::swap_ranges(box.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * row),
                             box.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r + 1) * row),
                             box.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(bh - 1 - r) * row));
    if (plan.mirrorX)
        for (int r = 0; r < bh; ++r) {
            unsigned char* line = box.data() + static_cast<size_t>(r) * row;
            for (int a = 0, b = bw - 1; a < b; ++a, --b)
                std::swap_ranges(line + static_cast<size_t>(a) * size, line + static_cast<size_t>(a + 1) * size,
                                 line + static_cast<size_t>(b) * size);
        }
    // A raster in memory over those pixels, without a copy.
    DatasetPtr mem(GDALCreate(GDALGetDriverByName("MEM"), "", bw, bh, 0, type, nullptr));
    if (!mem) throw FileError(path_, "cannot be read: " + LastGdalMessage());
    char pointer[64];
    CPLPrintPointer(pointer, box.data(), sizeof pointer);
    char** bandOptions = CSLSetNameValue(nullptr, "DATAPOINTER", pointer);
    const CPLErr added = GDALAddBand(Ds(mem.get()), type, bandOptions);
    CSLDestroy(bandOptions);
    if (added != CE_None) throw FileError(path_, "cannot be read: " + LastGdalMessage());
    GDALRasterBandH twin = GDALGetRasterBand(Ds(mem.get()), 1);
    int hasNodata = 0;
    const double nodata = GDALGetRasterNoDataValue(band, &hasNodata);
    if (hasNodata) GDALSetRasterNoDataValue(twin, nodata);

    // The window in the twin: its far edge in the raster is its near edge there.
    const double x0 = plan.mirrorX ? bx1 - (w.x0 + w.width) : w.x0 - bx0;
    const double y0 = plan.mirrorZ ? by1 - (w.y0 + w.height) : w.y0 - by0;
    const int ix0 = static_cast<int>(std::floor(x0)), iy0 = static_cast<int>(std::floor(y0));
    const int ix1 = std::min(bw, static_cast<int>(std::ceil(x0 + w.width)));
    const int iy1 = std::min(bh, static_cast<int>(std::ceil(y0 + w.height)));
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.eResampleAlg = GdalResampling(options.resampling);
    if (x0 != ix0 || y0 != iy0 || x0 + w.width != ix1 || y0 + w.height != iy1) {
        extra.bFloatingPointWindowValidity = TRUE;
        extra.dfXOff = x0;
        extra.dfYOff = y0;
        extra.dfXSize = w.width;
        extra.dfYSize = w.height;
    }
    CPLErrorReset();
    if (GDALRasterIOEx(twin, GF_Read, ix0, iy0, ix1 - ix0, iy1 - iy0, values.data(), plan.nodesX, plan.nodesZ,
                       GDT_Float64, 0, 0, &extra) != CE_None)
        throw FileError(path_, "cannot be read: " + LastGdalMessage());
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
    // GDAL's kernels meet the pixels in the order the raster stores them:
    // mode's ties go to the value met first, gauss's weights are not
    // centred, nearest's half-way nodes take the pixel after. A raster that
    // runs the other way round is read as its north-up twin would be.
    if (plan.mirrorX || plan.mirrorZ) {
        ReadNorthUp(band, plan, options, s.values);
    } else {
        read(band, GDT_Float64, s.values.data(), GdalResampling(options.resampling));
        turn(s.values);
    }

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

Imported ImportFrom(const Raster& raster, const ImportOptions& options) {
    Imported r;
    r.facts = raster.Facts(options.band);
    r.options = WithFieldScale(r.facts, options);
    r.plan = PlanImport(r.facts, r.options);
    r.heights = ConvertHeights(raster.Sample(r.plan, r.options), r.facts, r.plan, r.options);
    return r;
}

bool IsVirtualPath(const std::string& path) { return path.rfind("/vsi", 0) == 0; }

namespace {

// GDAL's message about the export in its folder, naming OUT instead.
std::string AsOut(std::string message, const std::string& temporary, const std::string& out) {
    for (size_t at = message.find(temporary); at != std::string::npos; at = message.find(temporary, at + out.size()))
        message.replace(at, temporary.size(), out);
    return message;
}

// Whether two coordinate systems are one, as GDAL compares them.
bool SameCrs(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    OGRSpatialReferenceH sa = OSRNewSpatialReference(nullptr), sb = OSRNewSpatialReference(nullptr);
    const bool same = OSRSetFromUserInput(sa, a.c_str()) == OGRERR_NONE &&
                      OSRSetFromUserInput(sb, b.c_str()) == OGRERR_NONE && OSRIsSame(sa, sb);
    OSRDestroySpatialReference(sa);
    OSRDestroySpatialReference(sb);
    return same;
}

// Reads the export back as any GDAL user would, then as the tool's own
// import would: throws FileError naming `out` unless both give the field.
void CheckReadsBack(const std::string& temporary, const std::string& out, const std::string& format,
                    const Prepared& prepared, const FieldContents& field, const FieldPlace* place) {
    const std::string instead = std::string("; ") + kFormatsThatHold;
    std::unique_ptr<Raster> raster;
    try {
        raster = std::make_unique<Raster>(temporary);
    } catch (const FileError& e) {
        throw FileError(out, "cannot be written: " + format + " does not read back as a raster (" +
                                 AsOut(e.reason(), temporary, out) + ")" + instead);
    }
    for (const std::string& file : raster->Files())
        if (!prepared.Holds(file))
            throw FileError(out, "cannot be written: " + format +
                                     " holds no heights of its own; it reads them from "" + file + """ +
                                     instead);
    const ExportTarget target = ExportTargetFor(place);
    ReadBack back;
    back.facts = raster->Facts(1);
    back.sameCrs = SameCrs(target.crsWkt, back.facts.crsWkt);
    if (back.facts.width == kNodes && back.facts.height == kNodes && back.facts.bands >= 1) {
        ImportPlan whole;
        whole.window = {0, 0, kNodes, kNodes};
        ImportOptions nearest;
        nearest.resampling = Resampling::Nearest;
        try {
            back.pixels = raster->Sample(whole, nearest);
        } catch (const FileError& e) {
            throw FileError(out, "cannot be written: " + format + " does not read back (" +
                                     AsOut(e.reason(), temporary, out) + ")" + instead);
        }
    }
    if (const std::string why = WhyNotTheField(format, target, field, back); !why.empty())
        throw FileError(out, "cannot be written: " + why);

    // What an import of it makes: the same heights, and for a placed field
    // the same place.
    bool same = false;
    try {
        const Imported again = ImportFrom(*raster, ImportOptions{});
        same = again.heights.Heights == field.Heights;
        if (same && place) {
            auto placeAgain = PlaceOf(again.facts, again.options, again.plan, again.heights);
            if (placeAgain && back.sameCrs) placeAgain->crsWkt = place->crsWkt;
            same = placeAgain && FormatFieldPlace(*placeAgain) == FormatFieldPlace(*place);
        }
    } catch (const FileError&) {
        same = false;
    }
    if (!same) throw FileError(out, "cannot be written: " + format + " re-imports as another field" + instead);
}

}  // namespace

std::unique_ptr<PreparedRaster> PrepareRaster(const FieldContents& field, const FieldPlace* place,
                                              const std::string& out, const std::string& format) {
    StartGdal();
    GDALDriverH driver = DriverFor(out, format);
    const std::string name = GDALGetDriverShortName(driver);
    if (const std::string why = RefusedBeforeWriting(name); !why.empty())
        throw FileError(out, "cannot be written: " + why);
    const bool sixteen = name == "PNG";
    const GDALDataType type = sixteen ? GDT_UInt16 : GDT_Int32;
    if (!Creates(driver, GDALGetDataTypeName(type)))
        throw FileError(out, "cannot be written: the format " + name +
                                 " cannot hold 32-bit integer heights; " + kFormatsThatHold);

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
    const ExportTarget target = ExportTargetFor(place);
    double gt[6];
    std::copy(target.geoTransform.begin(), target.geoTransform.end(), gt);
    if (!target.crsWkt.empty() && GDALSetProjection(ds, target.crsWkt.c_str()) != CE_None)
        throw FileError(out, "cannot be written: the field's georeference names a coordinate "
                             "system GDAL cannot use (" + LastGdalMessage() + ")");
    GDALSetGeoTransform(ds, gt);
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    void* pixels = sixteen ? static_cast<void*>(narrow.data()) : static_cast<void*>(wide.data());
    if (GDALRasterIO(band, GF_Write, 0, 0, kNodes, kNodes, pixels, kNodes, kNodes, type, 0, 0) != CE_None)
        throw FileError(out, "cannot be written: " + LastGdalMessage());
    // Metres of a pixel: value x scale + offset. A field without a place has
    // one metre per tenth.
    GDALSetRasterUnitType(band, "m");
    if (sixteen) {
        GDALSetRasterScale(band, scale.TenthsPerStep() * target.metresPerTenth);
        GDALSetRasterOffset(band, scale.lowest * target.metresPerTenth + target.zeroMetres);
    } else if (place) {
        GDALSetRasterScale(band, target.metresPerTenth);
        GDALSetRasterOffset(band, target.zeroMetres);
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
    if (!copy) throw FileError(out, "cannot be written: " + AsOut(LastGdalMessage(), prepared->temporary(), out));
    GDALClose(copy);
    if (CPLGetLastErrorType() >= CE_Failure)
        throw FileError(out, "cannot be written: " + AsOut(LastGdalMessage(), prepared->temporary(), out));
    prepared->TakeFiles(name);
    CheckReadsBack(prepared->temporary(), out, name, *prepared, field, place);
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
