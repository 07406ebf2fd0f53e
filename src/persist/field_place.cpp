#include "persist/field_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "world/errors.h"

namespace ts {

namespace {

constexpr const char* kHeader = "terrain-sandbox field georeference 1";

std::string Exact(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Splits "A B" into two finite numbers; false when it is not that.
bool Numbers(const std::string& text, double* out, int count) {
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i) {
        if (*p == ' ' || *p == '\t') return false;  // one space between, none before
        char* end = nullptr;
        errno = 0;
        out[i] = std::strtod(p, &end);
        if (end == p || errno == ERANGE || !std::isfinite(out[i])) return false;
        p = end;
        if (i + 1 < count) {
            if (*p != ' ') return false;
            ++p;
        }
    }
    return *p == '\0';
}

}  // namespace

std::string FieldPlacePath(const std::string& field) { return field + ".georef"; }

std::string FormatFieldPlace(const FieldPlace& p) {
    std::string text = std::string(kHeader) + "\n";
    text += "origin " + Exact(p.originX) + " " + Exact(p.originY) + "\n";
    text += "spacing " + Exact(p.spacingX) + " " + Exact(p.spacingZ) + "\n";
    text += "metres-per-cell " + Exact(p.metresPerCell) + "\n";
    text += "exaggeration " + Exact(p.exaggeration) + "\n";
    text += "zero-metres " + Exact(p.zeroMetres) + "\n";
    if (!p.crsWkt.empty()) text += "crs " + p.crsWkt + "\n";
    return text;
}

FieldPlace ParseFieldPlace(const std::string& text, const std::string& path) {
    if (text.size() > kMaxFieldPlaceBytes)
        throw FileError(path, "is not a field georeference: longer than " +
                                  std::to_string(kMaxFieldPlaceBytes) + " bytes");
    if (text.find('\0') != std::string::npos)
        throw FileError(path, "is not a field georeference: it holds a zero byte");
    FieldPlace p;
    std::map<std::string, int> seen;  // entry, its line
    size_t start = 0;
    int number = 0;
    auto bad = [&](const std::string& why) {
        return FileError(path, "line " + std::to_string(number) + ": " + why);
    };
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) {
            if (line != kHeader)
                throw FileError(path, "is not a field georeference: its first line is not \"" +
                                          std::string(kHeader) + "\"");
            continue;
        }
        if (line.empty() || line[0] == '#') continue;
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
        if (!seen.emplace(key, number).second)
            throw bad("\"" + key + "\" again (first on line " + std::to_string(seen[key]) + ")");
        double v[2];
        if (key == "origin" || key == "spacing") {
            if (!Numbers(value, v, 2)) throw bad(key + " needs two numbers");
            if (key == "origin") {
                p.originX = v[0];
                p.originY = v[1];
            } else {
                if (!(v[0] > 0 && v[1] > 0)) throw bad("the spacing must be greater than 0");
                p.spacingX = v[0];
                p.spacingZ = v[1];
            }
        } else if (key == "metres-per-cell" || key == "exaggeration" || key == "zero-metres") {
            if (!Numbers(value, v, 1)) throw bad(key + " needs a number");
            if (key == "zero-metres") {
                p.zeroMetres = v[0];
            } else {
                if (!(v[0] > 0)) throw bad(key + " must be greater than 0");
                (key == "exaggeration" ? p.exaggeration : p.metresPerCell) = v[0];
            }
        } else if (key == "crs") {
            if (value.empty()) throw bad("crs needs a coordinate system");
            p.crsWkt = value;
        } else {
            throw bad("\"" + key + "\" is no entry of a field georeference");
        }
    }
    if (number == 0) throw FileError(path, "is not a field georeference: it is empty");
    for (const char* key : {"origin", "spacing", "metres-per-cell", "exaggeration", "zero-metres"})
        if (!seen.count(key)) throw FileError(path, std::string("has no \"") + key + "\" line");
    if (!std::isfinite(p.TenthsPerMetre()) || !(p.TenthsPerMetre() > 0))
        throw FileError(path, "gives no height scale: exaggeration " + Exact(p.exaggeration) +
                                  " over " + Exact(p.metresPerCell) + " m per cell");
    return p;
}

std::optional<FieldPlace> ReadFieldPlace(const std::string& field) {
    const std::string path = FieldPlacePath(field);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;  // no record
    return ParseFieldPlace(ReadFileBytes(path, kFieldPlaceFileKind), path);
}

}  // namespace ts
