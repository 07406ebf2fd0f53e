// The grid of the selection frame's tiles: which rectangle fills each cell,
// and which cannot take part.

#include "render/tile_grid.h"

#include <gtest/gtest.h>

#include <vector>

namespace ts {
namespace {

struct Rect {
    float x0, x1, z0, z1;
};

TEST(TileGrid, EachRectangleFillsItsCellUnlessItSpansOrShares) {
    std::vector<Rect> rects;
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 2; ++z) rects.push_back({x * 2.0f, x * 2.0f + 2, z * 2.0f, z * 2.0f + 2});
    rects.push_back({4, 6, 2, 4});  // a second tile in cell (2, 1)
    rects.push_back({0, 4, 4, 6});  // one over two cells of the row above
    TileGrid grid;
    ASSERT_TRUE(grid.Build(rects, [](size_t i) { return i != 1; }));
    EXPECT_EQ(grid.cellsX(), 3u);
    EXPECT_EQ(grid.cellsZ(), 3u);
    EXPECT_EQ(grid.At(0, 0), 0);
    EXPECT_EQ(grid.At(1, 0), 2);
    EXPECT_EQ(grid.At(1, 1), 3);
    EXPECT_EQ(grid.At(0, 1), TileGrid::kNoTile) << "a tile that may not take part";
    EXPECT_EQ(grid.At(2, 1), TileGrid::kNoTile) << "two tiles in one cell";
    EXPECT_EQ(grid.At(0, 2), TileGrid::kNoTile) << "a tile over two cells";
    EXPECT_EQ(grid.At(2, 2), TileGrid::kEmpty);
    EXPECT_EQ(grid.CellX(3.5), 1u);
    EXPECT_EQ(grid.CellZ(0), 0u);
    EXPECT_EQ(grid.CellX(-0.1), TileGrid::kOutside);
    EXPECT_EQ(grid.CellX(6), TileGrid::kOutside) << "the last edge closes the grid";
    EXPECT_EQ(grid.edgeX(3), 6.0f);
}

TEST(TileGrid, NoGridWhereTheTilesAreTooScattered) {
    // Far more cells than tiles: a diagonal of tiles.
    std::vector<Rect> rects;
    for (int i = 0; i < 200; ++i) rects.push_back({i * 1.0f, i + 0.5f, i * 1.0f, i + 0.5f});
    TileGrid grid;
    EXPECT_FALSE(grid.Build(rects, [](size_t) { return true; }));
    EXPECT_FALSE(grid.Build(std::vector<Rect>{}, [](size_t) { return true; }));
}

}  // namespace
}  // namespace ts
