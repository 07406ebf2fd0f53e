// Window geometry of the fast sink's rules: what each answers, and above all
// that it answers "unsure" where the driver's rounding could decide otherwise.

#include "render/window_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ts::window_geometry {
namespace {

// Facing answers 1 for counter-clockwise, -1 for clockwise and 0 for unsure, so a caller must not
// read 0 as a facing. The margin is how far rounding may shift a corner: the sliver 100 long and 1
// high could close up if its corners moved 0.5 towards each other, but not if they moved 1/256.
TEST(WindowGeometry, FacingIsTheSignOfTheWindowAreaWhereRoundingCannotTurnIt) {
    struct Case {
        const char* name;
        Point corners[4];
        // Triangles leave the fourth corner zero-filled, so n keeps it from being taken for a real
        // point.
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

// The arguments are whether culling is on, the polygon's facing and the facing that culling keeps.
TEST(WindowGeometry, APolygonIsDrawnWhenCullingIsOffOrKeepsItsFacing) {
    EXPECT_TRUE(Drawn(false, -1, 1));
    EXPECT_TRUE(Drawn(true, 1, 1));
    EXPECT_FALSE(Drawn(true, -1, 1));
    EXPECT_TRUE(Drawn(true, -1, -1));
    EXPECT_FALSE(Drawn(true, 1, 0)) << "culling both faces";
    EXPECT_FALSE(Drawn(false, 0, 1)) << "unsure facing is never taken as drawn";
}

TEST(WindowGeometry, KeptFacingFollowsTheCullModeAndTheFrontFace) {
    struct Case {
        // The first two flags name the faces that are culled, not those kept; clockwise says which
        // winding counts as front.
        bool back, front, clockwise;
        int kept;
    } const cases[] = {
        {true, false, false, 1},   // GL_BACK, GL_CCW: counter-clockwise kept
        {true, false, true, -1},   // GL_BACK, GL_CW
        {false, true, false, -1},  // GL_FRONT, GL_CCW
        {false, true, true, 1},    // GL_FRONT, GL_CW
        {true, true, false, 0},    // GL_FRONT_AND_BACK keeps nothing
    };
    for (const Case& c : cases) EXPECT_EQ(KeptFacing(c.back, c.front, c.clockwise), c.kept);
}

TEST(WindowGeometry, ExactSumOnlyWhereEveryPartialSumIsAFloat) {
    // 1 + 2^-30 needs 31 significant bits. A double holds that exactly but a float has 24, so a
    // check made on the double sum alone would wrongly pass it. By contrast 1024.75, the sum in
    // the halves case, needs only 13.
    const double small = std::ldexp(1.0, -30);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double terms[3];
        bool exact;
    } const cases[] = {
        {"small integers", {1, 2, -3}, true},
        {"zeros", {0, 0, 0}, true},
        {"a term below the sum's last bit", {1, small, 0}, false},
        {"halves", {0.5, 0.25, 1024}, true},
        {"not finite", {inf, 1, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ExactSum(c.terms, 3), c.exact) << c.name;
}

// Column-major projection * model-view: glFrustum(l, r, b, t, n, f) after a
// translation by -eye (the eye moved to `eye`).
void PerspectiveFrom(const double eye[3], double l, double r, double b, double t, double n, double f, float m[16]) {
    // Element (row, column) lies at column * 4 + row. The -1 at index 11 makes clip w the distance
    // in front of the eye: with the eye at z = 300, m[15] becomes 300 and w is 300 - z.
    double p[16] = {};
    p[0] = 2 * n / (r - l);
    p[5] = 2 * n / (t - b);
    p[8] = (r + l) / (r - l);
    p[9] = (t + b) / (t - b);
    p[10] = -(f + n) / (f - n);
    p[11] = -1;
    p[14] = -2 * f * n / (f - n);
    // p * translate(-eye): columns 0..2 stay, column 3 = p * (-eye, 1).
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(p[i]);
    for (int r4 = 0; r4 < 4; ++r4)
        m[12 + r4] = static_cast<float>(p[12 + r4] - p[r4] * eye[0] - p[4 + r4] * eye[1] - p[8 + r4] * eye[2]);
}

TEST(WindowGeometry, TheEyeOfAPerspectiveViewIsFoundAndAnOrthographicOneHasNone) {
    const double eyes[][3] = {{0, 0, 0}, {3, -20, 7}, {300, 10, -300}};
    for (const auto& e : eyes) {
        // Swapping left and right negates the x scale, which mirrors the picture but must leave
        // the eye where it was.
        for (const bool mirrored : {false, true}) {
            float m[16];
            PerspectiveFrom(e, mirrored ? 1 : -1, mirrored ? -1 : 1, -0.75, 0.75, 1, 1000, m);
            Eye eye{};
            ASSERT_TRUE(SolveEye(m, eye));
            // The matrix is rounded to float, so the error grows with the eye's coordinates: the
            // tolerance is 0.0001 at the origin and about 0.061 for (300, 10, -300).
            const double tol = 1e-4 * (1 + std::fabs(e[0]) + std::fabs(e[1]) + std::fabs(e[2]));
            EXPECT_NEAR(eye.x, e[0], tol);
            EXPECT_NEAR(eye.y, e[1], tol);
            EXPECT_NEAR(eye.z, e[2], tol);
            EXPECT_NE(eye.b, 0);
        }
    }
    // The bottom row is 0, 0, 0, 1, so w is 1 at every point and there is no eye at which it
    // vanishes.
    float ortho[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.01f, 0, 0, 0, -1, 1};
    Eye eye{};
    EXPECT_FALSE(SolveEye(ortho, eye));
}

TEST(WindowGeometry, ProjectionBoundsHoldTheDriversSinglePrecisionPosition) {
    float m[16];
    const double eye[3] = {300, 40, 300};
    PerspectiveFrom(eye, -1.2, 1.2, -0.9, 0.9, 1, 1000, m);
    const int width = 1920, height = 1080;
    // The last point has w = 1 and clip z of about -1, so it lies on the near plane, where
    // rounding may put it on either side.
    const float points[][3] = {{310, 0, 250}, {299.5f, 39, 290}, {0, -100, 0}, {512, 120, -20}, {301, 40, 299}};
    for (const auto& p : points) {
        const Projected w = Project(m, width, height, p);
        // The driver's way: clip coordinates in float, divided and mapped.
        float c[4];
        // This stays in float on purpose: its rounding error is what exy and ez have to cover.
        for (int r = 0; r < 4; ++r) c[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        if (!(c[3] > 0)) {
            EXPECT_FALSE(w.inside);
            continue;
        }
        const float x = (c[0] / c[3] + 1) * 0.5f * width, y = (c[1] / c[3] + 1) * 0.5f * height;
        const float z = (c[2] / c[3] + 1) * 0.5f;
        ASSERT_TRUE(std::isfinite(w.x));
        EXPECT_LE(std::fabs(x - w.x), w.exy);
        EXPECT_LE(std::fabs(y - w.y), w.exy);
        EXPECT_LE(std::fabs(z - w.z), w.ez);
        EXPECT_GE(w.exy, kSnap);
        const bool inside = std::fabs(c[0]) < c[3] && std::fabs(c[1]) < c[3] && std::fabs(c[2]) < c[3];
        // The check runs one way only. A point near a clip plane may be reported as not inside
        // although the float result is, but the reverse would be wrong.
        if (w.inside) {
            EXPECT_TRUE(inside) << "inside beyond the bounds, so inside as the driver sees it";
        }
    }
    // Behind the eye: no window position, and never inside.
    const float behind[3] = {300, 40, 400};
    const Projected w = Project(m, width, height, behind);
    EXPECT_FALSE(std::isfinite(w.x));
    EXPECT_FALSE(w.inside);
}

TEST(WindowGeometry, APlaneThroughTheCornersOfATriangle) {
    Projected a{}, b{}, c{};
    a.x = 10, a.y = 10, a.z = 0.25;
    b.x = 100, b.y = 20, b.z = 0.5;
    c.x = 30, c.y = 90, c.z = 0.75;
    const Projected* v[3] = {&a, &b, &c};
    CoverBuffer::Plane p{};
    double zMin = 0;
    ASSERT_TRUE(PlaneOf(v, p, zMin));
    // The plane gives depth as a * x + b * y + c, so it must return each corner's own z.
    for (const Projected* q : v) EXPECT_NEAR(p.a * q->x + p.b * q->y + p.c, q->z, 1e-12);
    EXPECT_EQ(p.zMax, 0.75);
    EXPECT_EQ(zMin, 0.25);
    // A repeated corner leaves no area, so no single plane is determined.
    const Projected* flat[3] = {&a, &a, &c};
    EXPECT_FALSE(PlaneOf(flat, p, zMin));
}

TEST(WindowGeometry, StrictlyConvexOutlinesTurnOneWayFirmly) {
    const Point square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(StrictlyConvex(square, 4, 1, 0.25));
    EXPECT_FALSE(StrictlyConvex(square, 4, -1, 0.25)) << "turning the other way";
    const Point straight[4] = {{0, 0}, {5, 0}, {10, 0}, {5, 10}};
    EXPECT_FALSE(StrictlyConvex(straight, 4, 1, 0.25)) << "a corner on a straight edge";
    const Point dart[4] = {{0, 0}, {10, 5}, {0, 10}, {3, 5}};
    EXPECT_FALSE(StrictlyConvex(dart, 4, 1, 0.25)) << "concave";
    // The middle corner lies only 0.05 off the line between the other two, less than the margin of
    // 0.25, though the exact turn has the right sign.
    const Point nearlyStraight[3] = {{0, 0}, {100, 0}, {200, 0.1}};
    EXPECT_FALSE(StrictlyConvex(nearlyStraight, 3, 1, 0.25)) << "a turn the margin could undo";
}

TEST(WindowGeometry, UnionFindNamesEachSetByItsSmallestMember) {
    UnionFind sets;
    sets.Reset(6);
    sets.Join(4, 2);
    sets.Join(5, 4);
    sets.Join(3, 1);
    EXPECT_EQ(sets.Root(5), 2u);
    EXPECT_EQ(sets.Root(4), 2u);
    EXPECT_EQ(sets.Root(3), 1u);
    EXPECT_EQ(sets.Root(0), 0u);
    // This joins two sets through members that are not their roots, 5 under 2 and 3 under 1. The
    // smaller root must win for the whole union, so 2 and 4, which the call does not name, now
    // answer 1.
    sets.Join(5, 3);
    EXPECT_EQ(sets.Root(2), 1u);
    EXPECT_EQ(sets.Root(4), 1u);
    sets.Reset(3);
    EXPECT_EQ(sets.Root(2), 2u) << "a reset forgets every join";
}

}  // namespace
}  // namespace ts::window_geometry
