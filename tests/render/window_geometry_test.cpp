// Window geometry of the fast sink's rules: what each answers, and above all
// that it answers "unsure" where the driver's rounding could decide otherwise.

#include "render/window_geometry.h"

#include <gtest/gtest.h>

namespace ts::window_geometry {
namespace {

TEST(WindowGeometry, FacingIsTheSignOfTheWindowAreaWhereRoundingCannotTurnIt) {
    struct Case {
        const char* name;
        Point corners[4];
        size_t n;
        double margin;
        int facing;
    } const cases[] = {
        {"counter-clockwise triangle", {{0, 0}, {10, 0}, {0, 10}}, 3, 0.25, 1},
        {"clockwise triangle", {{0, 0}, {0, 10}, {10, 0}}, 3, 0.25, -1},
        {"counter-clockwise quad", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 4, 0.25, 1},
        {"clockwise quad", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 4, 0.25, -1},
        {"edge-on sliver", {{0, 0}, {100, 0}, {50, 0.01}}, 3, 1.0 / 64, 0},
        {"sliver the margin could turn", {{0, 0}, {100, 0}, {50, 1}}, 3, 0.5, 0},
        {"sliver firm at a smaller margin", {{0, 0}, {100, 0}, {50, 1}}, 3, 1.0 / 256, 1},
        {"a pixel or less", {{0, 0}, {1, 0}, {0, 1}}, 3, 0, 0},
        {"no area", {{0, 0}, {5, 5}, {10, 10}}, 3, 0, 0},
        {"not finite", {{0, 0}, {1e308, 0}, {0, 1e308}}, 3, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Facing(c.corners, c.n, c.margin), c.facing) << c.name;
}

TEST(WindowGeometry, APolygonIsDrawnWhenCullingIsOffOrKeepsItsFacing) {
    EXPECT_TRUE(Drawn(false, -1, 1));
    EXPECT_TRUE(Drawn(true, 1, 1));
    EXPECT_FALSE(Drawn(true, -1, 1));
    EXPECT_TRUE(Drawn(true, -1, -1));
    EXPECT_FALSE(Drawn(true, 1, 0)) << "culling both faces";
    EXPECT_FALSE(Drawn(false, 0, 1)) << "unsure facing is never taken as drawn";
}

}  // namespace
}  // namespace ts::window_geometry
