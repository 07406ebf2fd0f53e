#pragma once
// Where a field's terrain came from: a short text file beside the field file
// (FIELD.georef) that the field tool writes on import and reads on export and
// info. The field file itself says nothing of it; the program's save leaves
// it alone, so an edited field keeps its place.
//
// The text, one entry a line, "#" lines ignored:
//
//   terrain-sandbox field georeference 1
//   origin X Y          the north-west corner of node (0, 0)'s square, in the
//                       coordinate system's units
//   spacing DX DZ       the width of a cell east (x) and south (z), same units
//   metres-per-cell M   the horizontal scale of the import
//   exaggeration F      its vertical exaggeration
//   zero-metres H       the height in metres that became 0 tenths
//   crs WKT             the coordinate system, one line of WKT (optional)
//
// A field height of t tenths stands for H + t / tenthsPerMetre metres, with
// tenthsPerMetre = 10 x F / M (one cell width of height is 10 tenths).

#include <cstddef>
#include <optional>
#include <string>

#include "world/file_bytes.h"

namespace ts {

// The longest record read; a coordinate system's WKT is a few kilobytes.
inline constexpr FileKind kFieldPlaceFileKind{"a field georeference", 256'000};
inline constexpr size_t kMaxFieldPlaceBytes = kFieldPlaceFileKind.maxBytes;

struct FieldPlace {
    double originX = 0, originY = 0;
    double spacingX = 1, spacingZ = 1;
    double metresPerCell = 1;
    double exaggeration = 1;
    double zeroMetres = 0;
    std::string crsWkt;  // empty: no coordinate system known

    double TenthsPerMetre() const { return 10 * exaggeration / metresPerCell; }
};

// The record's name beside the field file `field`.
std::string FieldPlacePath(const std::string& field);

// The record as text; numbers written so that they read back exactly.
std::string FormatFieldPlace(const FieldPlace& place);

// Reads the record's text. Throws FileError naming `path`, with the line and
// what is wrong with it.
FieldPlace ParseFieldPlace(const std::string& text, const std::string& path);

// The record beside `field`, or none when there is no such file. Throws
// FileError naming the record when it cannot be read, is not a regular file,
// is longer than kMaxFieldPlaceBytes or does not parse.
std::optional<FieldPlace> ReadFieldPlace(const std::string& field);

}  // namespace ts
