// The coarse depth buffer that proves triangles hidden: what it may call
// hidden, and above all what it must not.

#include "render/cover_buffer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace ts {
namespace {

using Point = CoverBuffer::Point;
using Plane = CoverBuffer::Plane;

constexpr double kMargin = 0.25;
constexpr double kStep = 1.0 / 16777216.0;  // one unit of a 24-bit depth buffer

Plane Flat(double z) { return {0, 0, z, z}; }

// A triangle's depth bounded below by one number.
CoverBuffer::DepthBelow AtLeast(double z) { return {0, 0, -std::numeric_limits<double>::infinity(), 0, z}; }

// A rectangle as an occluder outline, counter-clockwise.
std::vector<Point> Rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct Tri {
    Point p[3];
};

Tri Triangle(double x0, double y0, double x1, double y1) { return {{{x0, y0}, {x1, y0}, {x0, y1}}}; }

class CoverBufferTest : public ::testing::Test {
protected:
    void SetUp() override { cover.Reset(320, 240); }
    void Occlude(const std::vector<Point>& outline, double z) {
        const Plane p[2] = {Flat(z), Flat(z)};
        cover.AddOccluder(outline.data(), static_cast<int>(outline.size()), p, 2, kMargin, 0);
    }
    bool Hidden(const Tri& t, double z) {
        cover.Seal();
        return cover.Hidden(t.p, kMargin, AtLeast(z));
    }
    CoverBuffer cover;
};

TEST_F(CoverBufferTest, OnlyWhatLiesStrictlyBehindAWholeOccluderIsHidden) {
    const struct {
        const char* name;
        Tri t;
        double z;
        bool hidden;
    } cases[] = {
        {"inside, farther", Triangle(60, 60, 150, 150), 0.6, true},
        {"inside, at the same depth", Triangle(60, 60, 150, 150), 0.5, false},
        {"inside, a depth unit farther", Triangle(60, 60, 150, 150), 0.5 + kStep, false},
        {"inside, nearer", Triangle(60, 60, 150, 150), 0.4, false},
        {"reaching past the edge", Triangle(60, 60, 205, 150), 0.6, false},
        {"within a pixel of the edge", Triangle(60, 60, 199.8, 150), 0.6, false},
        {"of no area", {{{60, 60}, {100, 100}, {140, 140}}}, 0.6, false},
        {"outside it", Triangle(230, 60, 300, 150), 0.6, false},
    };
    Occlude(Rect(40, 40, 200, 200), 0.5);
    for (const auto& c : cases) EXPECT_EQ(Hidden(c.t, c.z), c.hidden) << c.name;
}

TEST_F(CoverBufferTest, TheDepthBoundFollowsATiltedOccluder) {
    // z = 0.3 + 0.001 x over x in 40..200: 0.34 at the left, 0.5 at the right.
    const Plane tilted[1] = {{0.001, 0, 0.3, 0.5}};
    const std::vector<Point> r = Rect(40, 40, 200, 200);
    cover.AddOccluder(r.data(), 4, tilted, 1, kMargin, 0);
    cover.Seal();
    const Tri left = Triangle(50, 60, 80, 150);  // the occluder at most about 0.39 here
    EXPECT_TRUE(cover.Hidden(left.p, kMargin, AtLeast(0.40)));
    EXPECT_FALSE(cover.Hidden(left.p, kMargin, AtLeast(0.37)));
    const Tri right = Triangle(160, 60, 195, 150);
    EXPECT_FALSE(cover.Hidden(right.p, kMargin, AtLeast(0.45)));
}

TEST_F(CoverBufferTest, PointsAndLinesThatMayShowKeepWhatIsUnderThem) {
    Occlude(Rect(40, 40, 200, 200), 0.5);
    cover.Block(100, 100, 110, 110);
    EXPECT_FALSE(Hidden(Triangle(60, 60, 150, 150), 0.6));
    EXPECT_TRUE(Hidden(Triangle(130, 130, 190, 190), 0.6)) << "a block elsewhere changes nothing";
    cover.BlockAll();
    EXPECT_FALSE(Hidden(Triangle(130, 130, 190, 190), 0.6));
}

TEST_F(CoverBufferTest, TrianglesAtTheWindowsBorderAreNeverHidden) {
    cover.Reset(321, 241);  // a part tile at the right and the top
    Occlude(Rect(-50, -50, 400, 300), 0.5);
    EXPECT_TRUE(Hidden(Triangle(8, 8, 300, 220), 0.6));
    EXPECT_FALSE(Hidden(Triangle(0.1, 8, 300, 220), 0.6));
    EXPECT_FALSE(Hidden(Triangle(8, 8, 319.9, 220), 0.6)) << "the part tile is not known";
}

// A triangle that rises from 0.42 at x = 60 to 0.68 at x = 190, over two
// occluders that meet at x = 104: 0.3 to its left, 0.5 to its right. Its
// lowest depth is nearer than the right one, but tile by tile it lies behind
// both.
TEST_F(CoverBufferTest, ATiltedTrianglesDepthIsBoundedTileByTile) {
    Occlude(Rect(40, 40, 104, 200), 0.3);
    Occlude(Rect(104, 40, 200, 200), 0.5);
    cover.Seal();
    const Tri t = Triangle(60, 60, 190, 190);
    const CoverBuffer::DepthBelow rising{0.002, 0, 0.3, 0, 0.42};
    EXPECT_FALSE(cover.Hidden(t.p, kMargin, AtLeast(0.42))) << "by its lowest depth alone";
    EXPECT_TRUE(cover.Hidden(t.p, kMargin, rising));
    CoverBuffer::DepthBelow rounded = rising;
    rounded.err = 0.01;  // more than it rises across the tiles right of x = 104
    EXPECT_FALSE(cover.Hidden(t.p, kMargin, rounded));
}

// The box of tiles where a triangle is not hidden holds every such tile and
// every part-tile at the window's border that it may reach.
TEST_F(CoverBufferTest, TheShownTilesOfAPartlyHiddenTriangleLieInItsBox) {
    CoverBuffer::TileBox box{};
    const Tri t = Triangle(60, 60, 190, 190);
    const CoverBuffer::DepthBelow rising{0.002, 0, 0.3, 0, 0.42};
    cover.Seal();
    EXPECT_FALSE(cover.ShownTiles(t.p, kMargin, rising, 0, box)) << "nothing covered";

    cover.Reset(320, 240);
    Occlude(Rect(40, 40, 200, 200), 0.5);
    cover.Seal();
    ASSERT_TRUE(cover.ShownTiles(t.p, kMargin, rising, 0, box));
    // Nearer than 0.5 (less the tile's rise) left of x = 104: tiles 7 to 12
    // across, and every row the triangle spans there.
    EXPECT_EQ(box.x0, 7);
    EXPECT_EQ(box.x1, 12);
    EXPECT_EQ(box.y0, 7);
    EXPECT_GE(box.y1 * 8 + 8, 190 - (96 - 60));  // the row where x = 96 leaves it
    EXPECT_GT(box.outside, 50);
    EXPECT_EQ(box.saved, 0) << "the occluder drawn first: the depth test rejects what the box leaves out";
    cover.Reset(320, 240);
    const Plane flat[1] = {Flat(0.5)};
    const std::vector<Point> r = Rect(40, 40, 200, 200);
    cover.AddOccluder(r.data(), 4, flat, 1, kMargin, 0, 7);
    cover.Seal();
    ASSERT_TRUE(cover.ShownTiles(t.p, kMargin, rising, 3, box));
    EXPECT_EQ(box.saved, box.outside) << "the occluder drawn after the triangle";
    ASSERT_TRUE(cover.ShownTiles(t.p, kMargin, rising, 7, box));
    EXPECT_EQ(box.saved, 0);
    const CoverBuffer::DepthBelow behind{0, 0, 0.6, 0, 0.6};
    EXPECT_FALSE(cover.ShownTiles(t.p, kMargin, behind, 0, box)) << "hidden at every tile";

    cover.Reset(321, 241);  // a part tile at the right and the top
    Occlude(Rect(-50, -50, 400, 300), 0.5);
    cover.Seal();
    const CoverBuffer::DepthBelow far{0, 0, 0.6, 0, 0.6};
    const Tri right = {{{200, 100}, {320.5, 100}, {200, 200}}};
    ASSERT_TRUE(cover.ShownTiles(right.p, kMargin, far, 0, box)) << "hidden in its whole tiles";
    EXPECT_EQ(box.x0, 40) << "the part-tile column only";
    EXPECT_EQ(box.x1, 40);
    EXPECT_LE(box.y0, 100 / 8);
    EXPECT_GE(box.y1, 200 / 8);
    const Tri top = {{{100, 200}, {200, 200}, {100, 240.5}}};
    ASSERT_TRUE(cover.ShownTiles(top.p, kMargin, far, 0, box));
    EXPECT_EQ(box.y0, 30) << "the part-tile row only";
    EXPECT_EQ(box.y1, 30);
    EXPECT_LE(box.x0, 100 / 8);
    EXPECT_GE(box.x1, 200 / 8);

    cover.Reset(320, 240);  // whole tiles: nothing lies past them
    Occlude(Rect(-50, -50, 400, 300), 0.5);
    cover.Seal();
    EXPECT_FALSE(cover.ShownTiles(right.p, kMargin, far, 0, box)) << "hidden at every tile";
}

// Two rectangles that meet along x = 123.3, through a column of tiles, cover
// a triangle across that line only as a cluster with the edge shared; a ring
// of four around a hole covers nothing in the hole.
TEST_F(CoverBufferTest, PolygonsSharingEdgesCoverTogether) {
    const std::vector<Point> left = Rect(40, 40, 123.3, 200), right = Rect(123.3, 40, 200, 200);
    const Plane p[1] = {Flat(0.5)};
    const Tri across = Triangle(80, 60, 170, 150);

    cover.AddOccluder(left.data(), 4, p, 1, kMargin, 0);
    cover.AddOccluder(right.data(), 4, p, 1, kMargin, 0);
    EXPECT_FALSE(Hidden(across, 0.6)) << "each alone";

    cover.Reset(320, 240);
    cover.BeginCluster();
    cover.AddToCluster(left.data(), 4, 0b0010, p, 1, kMargin, 0);   // its edge 1, bottom to top
    cover.AddToCluster(right.data(), 4, 0b1000, p, 1, kMargin, 0);  // its edge 3, top to bottom
    cover.EndCluster();
    EXPECT_TRUE(Hidden(across, 0.6));
    EXPECT_FALSE(Hidden(across, 0.5));

    cover.Reset(320, 240);
    cover.BeginCluster();
    cover.AddToCluster(left.data(), 4, 0, p, 1, kMargin, 0);
    cover.AddToCluster(right.data(), 4, 0b1000, p, 1, kMargin, 0);
    cover.EndCluster();
    EXPECT_FALSE(Hidden(across, 0.6)) << "shared on one side only";

    // A ring: bottom, right, top and left bands around the hole 100..140.
    cover.Reset(320, 240);
    const std::vector<Point> ring[4] = {{{40, 40}, {200, 40}, {140, 100}, {100, 100}},
                                        {{200, 40}, {200, 200}, {140, 140}, {140, 100}},
                                        {{200, 200}, {40, 200}, {100, 140}, {140, 140}},
                                        {{40, 200}, {40, 40}, {100, 100}, {100, 140}}};
    // Shared: the diagonal edges 1 and 3 of each band.
    cover.BeginCluster();
    for (const auto& band : ring) cover.AddToCluster(band.data(), 4, 0b1010, p, 1, kMargin, 0);
    cover.EndCluster();
    EXPECT_TRUE(Hidden(Triangle(50, 50, 90, 90), 0.6)) << "in a band, near a corner";
    EXPECT_FALSE(Hidden(Triangle(105, 105, 135, 135), 0.6)) << "in the hole";
    EXPECT_FALSE(Hidden(Triangle(60, 60, 150, 150), 0.6)) << "over the hole's edge";
}

}  // namespace
}  // namespace ts
