#pragma once
// The grid that a set of axis-aligned rectangles in the x-z plane (the
// selection frame's tiles) cut the plane into: their edges, sorted, and which
// rectangle fills each cell. A rectangle over more than one cell, or two in
// one cell, is no part of the grid. Standard library only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts {

class TileGrid {
public:
    static constexpr size_t kOutside = static_cast<size_t>(-1);
    static constexpr int32_t kEmpty = -1, kNoTile = -2;

    // Builds the grid of rectangles `rects` (each with members x0 < x1 and
    // z0 < z1); `usable(i)` says whether rectangle i may fill its cell.
    // False when they form no grid of a useful size (too many edges or cells
    // for their number).
    template <class Rect, class Usable>
    bool Build(const std::vector<Rect>& rects, Usable&& usable) {
        edgesX_.clear();
        edgesZ_.clear();
        // Tiles come row by row, so the edges are few and each is found, not
        // inserted, nearly every time.
        for (const Rect& t : rects) {
            AddEdge(edgesX_, t.x0);
            AddEdge(edgesX_, t.x1);
            AddEdge(edgesZ_, t.z0);
            AddEdge(edgesZ_, t.z1);
            if (edgesX_.size() + edgesZ_.size() > 4096) return false;
        }
        const size_t nx = edgesX_.size(), nz = edgesZ_.size();
        if (nx < 2 || nz < 2 || (nx - 1) * (nz - 1) > 4 * rects.size() + 4096) return false;
        cellsZ_ = nz - 1;
        cells_.assign((nx - 1) * (nz - 1), kEmpty);
        for (size_t i = 0; i < rects.size(); ++i) {
            const Rect& t = rects[i];
            const size_t ix = EdgeAt(edgesX_, t.x0), iz = EdgeAt(edgesZ_, t.z0);
            const bool one = EdgeAt(edgesX_, t.x1) == ix + 1 && EdgeAt(edgesZ_, t.z1) == iz + 1;
            int32_t& cell = cells_[ix * cellsZ_ + iz];
            cell = (cell == kEmpty && one && usable(i)) ? static_cast<int32_t>(i) : kNoTile;
        }
        return true;
    }

    // The cell column (x) or row (z) that holds v, or kOutside.
    size_t CellX(double v) const { return CellOf(edgesX_, v); }
    size_t CellZ(double v) const { return CellOf(edgesZ_, v); }
    size_t cellsX() const { return edgesX_.size() - 1; }
    size_t cellsZ() const { return cellsZ_; }
    // The rectangle filling cell (ix, iz), or kEmpty / kNoTile.
    int32_t At(size_t ix, size_t iz) const { return cells_[ix * cellsZ_ + iz]; }
    // The edges: cell ix spans edgeX(ix) to edgeX(ix + 1).
    float edgeX(size_t i) const { return edgesX_[i]; }
    float edgeZ(size_t i) const { return edgesZ_[i]; }

private:
    static void AddEdge(std::vector<float>& e, float v) {
        const auto it = std::lower_bound(e.begin(), e.end(), v);
        if (it == e.end() || *it != v) e.insert(it, v);
    }
    static size_t EdgeAt(const std::vector<float>& e, float v) {
        return static_cast<size_t>(std::lower_bound(e.begin(), e.end(), v) - e.begin());
    }
    static size_t CellOf(const std::vector<float>& edges, double v) {
        const auto it = std::upper_bound(edges.begin(), edges.end(), v);
        if (it == edges.begin() || it == edges.end()) return kOutside;
        return static_cast<size_t>(it - edges.begin()) - 1;
    }

    std::vector<float> edgesX_, edgesZ_;
    std::vector<int32_t> cells_;  // cell (x, z) at x * cellsZ_ + z
    size_t cellsZ_ = 0;
};

}  // namespace ts
