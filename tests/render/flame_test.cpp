#include "render/flame.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/recording_gl.h"
#include "support/test_support.h"

namespace ts {
namespace {

struct Pt {
    double x, y, z;
};

TEST(FlameGrid, RadiiAndEdgePoints) {
    auto w = test::NewWorld();
    raschetanimaciiplameni(*w);
    const double radii[10] = {1.0, 1.5, 1.4, 1.2, 1.0, 0.9, 0.7, 0.5, 0.3, 0.0};
    for (int j = 0; j < 10; ++j) {
        EXPECT_DOUBLE_EQ(static_cast<double>(w->FlameRadius[j]), radii[j]) << j;
        // Row 0 lies at angle 0.
        EXPECT_DOUBLE_EQ(static_cast<double>(w->FlameGrid[0][j].x), radii[j]) << j;
        EXPECT_EQ(static_cast<double>(w->FlameGrid[0][j].y), j) << j;
        EXPECT_EQ(static_cast<double>(w->FlameGrid[0][j].z), 0.0) << j;
    }
    for (int i = 0; i < 10; ++i) {
        // The top is one point nine units up.
        EXPECT_EQ(static_cast<double>(w->FlameGrid[i][9].x), 0.0) << i;
        EXPECT_EQ(static_cast<double>(w->FlameGrid[i][9].y), 9.0) << i;
        EXPECT_EQ(static_cast<double>(w->FlameGrid[i][9].z), 0.0) << i;
    }
    // The angle step is 12 radians.
    const struct {
        int i, j;
        Pt p;
    } cases[] = {{1, 1, {1.26578, 1, -0.80486}}, {9, 0, {0.37551, 0, 0.92682}}};
    for (const auto& c : cases) {
        const FlamePoint& g = w->FlameGrid[c.i][c.j];
        EXPECT_NEAR(static_cast<double>(g.x), c.p.x, 1e-5) << c.i << "," << c.j;
        EXPECT_NEAR(static_cast<double>(g.y), c.p.y, 1e-12) << c.i << "," << c.j;
        EXPECT_NEAR(static_cast<double>(g.z), c.p.z, 1e-5) << c.i << "," << c.j;
    }
}

class FlameDraw : public ::testing::Test {
protected:
    std::unique_ptr<World> w = test::NewWorld();
    RecordingGl gl;

    void SetUp() override {
        raschetanimaciiplameni(*w);
        w->CamX = 300;
        w->CamY = -10;
        w->CamZ = 250;
        w->NormalX = 0.5f;
        w->NormalY = 1;
        w->NormalZ = -0.3f;
    }

    // Where grid point (i, j) must be drawn for cell (x, z).
    Pt At(int i, int j, int x, int z) const {
        const FlamePoint& g = w->FlameGrid[i][j];
        return {x - 30 + static_cast<double>(g.x), -1 + static_cast<double>(g.y),
                z - 25 + static_cast<double>(g.z)};
    }
};

TEST_F(FlameDraw, EightyTwoPolygonsWithTheirVertexAndTexCoordOrder) {
    DrawFlame(*w, gl, 40, 33);
    ASSERT_EQ(gl.calls.size(), 82u * 11) << gl.Dump();

    // The 81 grid polygons, i outer and j inner, then the closing one.
    std::vector<std::array<std::array<int, 2>, 4>> expected;
    for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j)
            expected.push_back({{{i, j}, {i - 1, j}, {i - 1, j - 1}, {i, j - 1}}});
    expected.push_back({{{0, 0}, {9, 0}, {9, 9}, {0, 9}}});

    const double st[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (size_t p = 0; p < expected.size(); ++p) {
        const GlCall* c = &gl.calls[p * 11];
        ASSERT_EQ(c[0].op, GlOp::Begin) << p;
        EXPECT_EQ(c[0].u[0], static_cast<uint32_t>(Prim::Polygon));
        ASSERT_EQ(c[1].op, GlOp::Normal) << p;
        EXPECT_FLOAT_EQ(static_cast<float>(c[1].f[0]), 0.5f);
        EXPECT_FLOAT_EQ(static_cast<float>(c[1].f[1]), 1.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(c[1].f[2]), -0.3f);
        for (size_t k = 0; k < 4; ++k) {
            const GlCall& t = c[2 + 2 * k];
            const GlCall& v = c[3 + 2 * k];
            ASSERT_EQ(t.op, GlOp::TexCoord) << p;
            ASSERT_EQ(v.op, GlOp::Vertex) << p;
            EXPECT_EQ(t.f[0], st[k][0]) << p << "/" << k;
            EXPECT_EQ(t.f[1], st[k][1]) << p << "/" << k;
            const Pt e = At(expected[p][k][0], expected[p][k][1], 40, 33);
            EXPECT_NEAR(v.f[0], e.x, 1e-5) << p << "/" << k;
            EXPECT_NEAR(v.f[1], e.y, 1e-5) << p << "/" << k;
            EXPECT_NEAR(v.f[2], e.z, 1e-5) << p << "/" << k;
        }
        EXPECT_EQ(c[10].op, GlOp::End) << p;
    }

    // The closing polygon is a triangle from (1, 0, 0) through row 9's foot to the top.
    const GlCall* closing = &gl.calls[81 * 11];
    EXPECT_NEAR(closing[3].f[0], 10 + 1.0, 1e-5);
    EXPECT_NEAR(closing[5].f[0], 10 + 0.37551, 1e-5);
    EXPECT_NEAR(closing[5].f[2], 8 + 0.92682, 1e-5);
    for (size_t k : {7u, 9u}) {
        EXPECT_NEAR(closing[k].f[0], 10, 1e-6);
        EXPECT_NEAR(closing[k].f[1], 8, 1e-6);
        EXPECT_NEAR(closing[k].f[2], 8, 1e-6);
    }
}

TEST_F(FlameDraw, BaseStaysAtFlatGroundHeightAndBindsNothing) {
    DrawFlame(*w, gl, 12, 14);
    const std::vector<GlCall> flat = gl.calls;
    gl.Clear();
    w->HeightMap[12][14] = 50;
    w->HeightMap[11][13] = -70;
    DrawFlame(*w, gl, 12, 14);
    ASSERT_EQ(gl.calls.size(), flat.size());
    for (size_t i = 0; i < flat.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(gl.calls[i].f[k], flat[i].f[k]) << i;
    for (GlOp op : {GlOp::BindTexture, GlOp::Enable, GlOp::Disable})
        EXPECT_EQ(gl.Count(op), 0u) << GlOpName(op);
}

TEST_F(FlameDraw, UnbuiltGridCollapsesOntoTheBasePoint) {
    auto bare = test::NewWorld();
    DrawFlame(*bare, gl, 3, 4);
    EXPECT_EQ(gl.Count(GlOp::Begin), 82u);
    for (const GlCall& c : gl.calls) {
        if (c.op != GlOp::Vertex) continue;
        EXPECT_EQ(c.f[0], 3);
        EXPECT_EQ(c.f[1], 0);
        EXPECT_EQ(c.f[2], 4);
    }
}

}  // namespace
}  // namespace ts
