#pragma once
// Numbers as the tool's messages and summaries print them.

#include <algorithm>
#include <cstdio>
#include <string>

namespace ts::fieldtool {

// A number with `digits` digits after the point.
inline std::string Fixed(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// A number to `digits` significant digits.
inline std::string Significant(double v, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    return text;
}

inline std::string Real(double v) { return Significant(v, 6); }

// A coordinate, to a thousandth of a unit for the metres of a projected system.
inline std::string Coordinate(double v) { return Significant(v, 12); }

inline std::string Extent(double from, double to) {
    return Coordinate(std::min(from, to)) + " .. " + Coordinate(std::max(from, to));
}

}  // namespace ts::fieldtool
