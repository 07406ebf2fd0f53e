#include "persist/fieldtool/reports.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "persist/fieldtool/number_text.h"

namespace ts::fieldtool {

std::string FormatFieldPlaceSummary(const FieldPlace& place, const std::string& crsName,
                                    const std::string& unitName) {
    std::ostringstream out;
    const std::string unit = unitName.empty() ? "" : " " + unitName;
    out << "coordinate system: " << (crsName.empty() ? "none known" : crsName) << "\n";
    out << "extent of the nodes' squares: x " << Extent(place.originX, place.originX + kNodes * place.spacingX)
        << ", y " << Extent(place.originY, place.originY - kNodes * place.spacingZ) << unit
        << "; north-west corner " << Coordinate(place.originX) << ", " << Coordinate(place.originY) << "\n";
    out << "node spacing: " << Coordinate(place.spacingX) << " x " << Coordinate(place.spacingZ) << unit
        << "; 1 cell = " << Real(place.metresPerCell) << " m\n";
    out << "height: 1 tenth = " << Real(1 / place.TenthsPerMetre()) << " m ("
        << (place.exaggeration == 1 ? std::string("true proportions")
                                    : "exaggeration " + Real(place.exaggeration))
        << "); 0 tenths = " << Real(place.zeroMetres) << " m\n";
    return out.str();
}

FieldSummary Summarise(const FieldContents& field) {
    FieldSummary s;
    s.lowest = s.highest = field.Heights[0][0];
    for (int x = 0; x < kNodes; ++x)
        for (int z = 0; z < kNodes; ++z) {
            const int32_t h = field.Heights[static_cast<size_t>(x)][static_cast<size_t>(z)];
            if (h < s.lowest) {
                s.lowest = h;
                s.lowestX = x;
                s.lowestZ = z;
            }
            if (h > s.highest) {
                s.highest = h;
                s.highestX = x;
                s.highestZ = z;
            }
        }
    std::map<std::string, int> counts;
    for (const auto& column : field.Names)
        for (const FieldName& name : column)
            if (name.Length != 0) {
                ++s.cellsWithObject;
                ++counts[std::string(name.View())];
            }
    s.names.assign(counts.begin(), counts.end());
    std::stable_sort(s.names.begin(), s.names.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return s;
}

std::string FormatFieldSummary(const std::string& path, const FieldSummary& s) {
    std::ostringstream out;
    out << path << ": field file, nodes 0..200 x 0..200, cells 0..199 x 0..199\n";
    out << "heights: " << s.lowest << " .. " << s.highest << " tenths (" << Fixed(s.lowest / 10.0, 1)
        << " .. " << Fixed(s.highest / 10.0, 1) << " cell widths); lowest at node (" << s.lowestX << ", "
        << s.lowestZ << "), highest at node (" << s.highestX << ", " << s.highestZ << ")\n";
    out << "cells with an object: " << s.cellsWithObject << " of " << kFieldCells * kFieldCells << "\n";
    for (const auto& [name, count] : s.names) out << "  " << count << "  " << name << "\n";
    return out.str();
}

std::string FormatImport(const RasterFacts& f, const ImportOptions& o, const ImportPlan& p,
                         const ImportedHeights& h) {
    std::ostringstream out;
    out << "raster: " << f.width << " x " << f.height << " pixels; window taken: columns "
        << Real(p.window.x0) << " .. " << Real(p.window.x0 + p.window.width) << ", rows "
        << Real(p.window.y0) << " .. " << Real(p.window.y0 + p.window.height) << "\n";
    out << "pixel: " << Real(p.pixelMetresX) << " x " << Real(p.pixelMetresY) << " m\n";
    for (const std::string& note : p.notes) out << "note: " << note << "\n";
    if (p.heightUnitAssumed)
        out << "note: the band names no height unit: taken as metres, which gives heights of "
            << Real(h.lowestMetres) << " .. " << Real(h.highestMetres)
            << " m (--height-unit names another)\n";
    out << "scale: 1 cell = " << Real(p.metresPerCell) << " m; 1 m of height = " << Real(p.tenthsPerMetre)
        << " tenths (" << (o.exaggeration == 1 ? std::string("true proportions")
                                               : "exaggeration " + Real(o.exaggeration))
        << "); " << Real(h.zeroMetres) << " m becomes 0\n";
    out << "nodes: x 0.." << p.nodesX - 1 << ", z 0.." << p.nodesZ - 1 << " from the raster ("
        << ResamplingName(o.resampling) << ")";
    if (p.nodesX < kNodes || p.nodesZ < kNodes) out << "; the rest of 0..200 x 0..200 get the no-data height";
    out << "\n";
    out << "no-data nodes: " << h.nodataNodes;
    if (h.nodataNodes) out << ", set to " << Real(h.nodataMetres) << " m";
    out << "\n";
    out << "field heights: " << h.lowest << " .. " << h.highest << " tenths\n";
    return out.str();
}

std::string ObjectsCsv(const FieldContents& field) {
    std::string csv = "x,z,name\n";
    for (int x = 0; x < kFieldCells; ++x)
        for (int z = 0; z < kFieldCells; ++z) {
            const FieldName& n = field.Names[static_cast<size_t>(x)][static_cast<size_t>(z)];
            if (n.Length == 0) continue;
            const std::string_view name = n.View();
            csv += std::to_string(x) + "," + std::to_string(z) + ",";
            if (name.find_first_of(",\"\r\n") != std::string_view::npos || name.front() == ' ' ||
                name.back() == ' ') {
                csv += '"';
                for (char c : name) {
                    if (c == '"') csv += '"';
                    csv += c;
                }
                csv += '"';
            } else {
                csv += name;
            }
            csv += "\n";
        }
    return csv;
}

}  // namespace ts::fieldtool
