#include "render/selection_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "render/recording_gl.h"
#include "world/bounds.h"
#include "support/test_support.h"

namespace ts {
namespace {

class FrameDraw : public ::testing::Test {
protected:
    std::unique_ptr<World> w = test::NewWorld();
    RecordingGl gl;

    void SetUp() override {
        w->FrameTexture = 77;
        w->FrameX = 20;
        w->FrameZ = 0;
        w->FrameSize = 3;
        w->CamX = 300;
        w->CamY = -10;
        w->CamZ = 250;
        w->NormalX = 0.2f;
        w->NormalY = 1;
        w->NormalZ = -0.4f;
    }

    // First node (a, b) of every polygon drawn, in drawing order, with its
    // four vertices checked against the node order and texture coordinates.
    std::vector<std::pair<int, int>> Polygons() const {
        std::vector<std::pair<int, int>> nodes;
        const int da[4] = {0, 0, 1, 1};
        const int db[4] = {0, 1, 1, 0};
        const double st[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
        for (size_t i = 0; i < gl.calls.size(); ++i) {
            if (gl.calls[i].op != GlOp::Begin) continue;
            const GlCall* c = &gl.calls[i];
            EXPECT_EQ(c[0].u[0], static_cast<uint32_t>(Prim::Polygon));
            EXPECT_EQ(c[1].op, GlOp::Normal);
            EXPECT_FLOAT_EQ(static_cast<float>(c[1].f[0]), 0.2f);
            EXPECT_FLOAT_EQ(static_cast<float>(c[1].f[1]), 1.0f);
            EXPECT_FLOAT_EQ(static_cast<float>(c[1].f[2]), -0.4f);
            const int a = static_cast<int>(std::lround(c[3].f[0] + 30));
            const int b = static_cast<int>(std::lround(c[3].f[2] + 25));
            for (size_t k = 0; k < 4; ++k) {
                const GlCall& t = c[2 + 2 * k];
                const GlCall& v = c[3 + 2 * k];
                EXPECT_EQ(t.op, GlOp::TexCoord);
                EXPECT_EQ(t.f[0], st[k][0]);
                EXPECT_EQ(t.f[1], st[k][1]);
                const int na = a + da[k], nb = b + db[k];
                EXPECT_TRUE(InGrid(na, nb)) << na << "," << nb;
                if (!InGrid(na, nb)) continue;
                EXPECT_NEAR(v.f[0], na - 30, 1e-4);
                EXPECT_NEAR(v.f[1], w->HeightMap[static_cast<size_t>(na)][static_cast<size_t>(nb)] / 10.0 - 1 + 0.1, 1e-5);
                EXPECT_NEAR(v.f[2], nb - 25, 1e-4);
            }
            EXPECT_EQ(c[10].op, GlOp::End);
            nodes.emplace_back(a, b);
        }
        return nodes;
    }
};

TEST_F(FrameDraw, NinePolygonsAtSizeThreeFollowingTheTerrain) {
    w->HeightMap[21][2] = 35;
    w->HeightMap[23][3] = -12;
    DrawSelectionFrame(*w, gl);
    ASSERT_FALSE(gl.calls.empty());
    EXPECT_EQ(gl.calls[0].op, GlOp::BindTexture);
    EXPECT_EQ(gl.calls[0].u[0], 77u);
    ASSERT_EQ(gl.calls.size(), 1u + 9 * 11) << gl.Dump();
    const std::vector<std::pair<int, int>> expected = {
        {20, 0}, {20, 1}, {20, 2}, {21, 0}, {21, 1}, {21, 2}, {22, 0}, {22, 1}, {22, 2}};
    EXPECT_EQ(Polygons(), expected);
    // The raised node is 0.1 above its own height.
    bool seen = false;
    for (const GlCall& c : gl.calls)
        if (c.op == GlOp::Vertex && std::lround(c.f[0]) == 21 - 30 && std::lround(c.f[2]) == 2 - 25) {
            EXPECT_NEAR(c.f[1], 3.5 - 1 + 0.1, 1e-5);
            seen = true;
        }
    EXPECT_TRUE(seen);
}

TEST_F(FrameDraw, SizeZeroOrLessDrawsNoPolygon) {
    for (int32_t size : {0, -1, INT_MIN}) {
        gl.Clear();
        w->FrameSize = size;
        DrawSelectionFrame(*w, gl);
        EXPECT_EQ(gl.Count(GlOp::Begin), 0u) << size;
        EXPECT_EQ(gl.Count(GlOp::Vertex), 0u) << size;
    }
}

TEST_F(FrameDraw, PolygonsReachingOutsideTheGridAreLeftOut) {
    const struct {
        int32_t x, z, size;
        std::vector<std::pair<int, int>> drawn;
    } cases[] = {
        // Partly before node 0 on X, partly past node 511 on Z.
        {-1, 509, 3, {{0, 509}, {0, 510}, {1, 509}, {1, 510}}},
        {510, 510, 2, {{510, 510}}},
        {511, 0, 1, {}},
        {-5, -5, 5, {}},
        {INT_MAX, INT_MAX, INT_MAX, {}},
        {INT_MIN, 3, INT_MAX, {}},
    };
    for (const auto& c : cases) {
        gl.Clear();
        w->FrameX = c.x;
        w->FrameZ = c.z;
        w->FrameSize = c.size;
        DrawSelectionFrame(*w, gl);
        EXPECT_EQ(Polygons(), c.drawn) << c.x << "," << c.z << "," << c.size;
    }
}

TEST_F(FrameDraw, FrameFarLargerThanTheGridDrawsOnlyItsCellsInside) {
    w->FrameX = -100000;
    w->FrameZ = 400;
    w->FrameSize = 100000 + 3;  // reaches nodes 0..3 on X
    DrawSelectionFrame(*w, gl);
    const std::vector<std::pair<int, int>> drawn = Polygons();
    ASSERT_EQ(drawn.size(), 3u * 111);
    EXPECT_EQ(drawn.front(), std::make_pair(0, 400));
    EXPECT_EQ(drawn.back(), std::make_pair(2, 510));
}

// Every vertex is the rule's value narrowed from extended precision, bit for
// bit, with a camera between nodes and heights that repeat and change.
TEST_F(FrameDraw, VerticesAreTheExtendedRuleNarrowed) {
    w->CamX = 3017.3L;
    w->CamY = -123.7L;
    w->CamZ = 251.9L;
    w->FrameSize = 6;
    for (int a = 20; a <= 27; ++a)
        for (int b = 0; b <= 7; ++b) w->HeightMap[a][b] = (a * 7 + b * 3) % 5 == 0 ? 0 : (a - b) * 13;
    DrawSelectionFrame(*w, gl);
    size_t vertices = 0;
    const int da[4] = {0, 0, 1, 1};
    const int db[4] = {0, 1, 1, 0};
    for (size_t i = 0, polygon = 0; i < gl.calls.size(); ++i) {
        if (gl.calls[i].op != GlOp::Begin) continue;
        const int a = 20 + static_cast<int>(polygon / 6), b = static_cast<int>(polygon % 6);
        ++polygon;
        for (int k = 0; k < 4; ++k) {
            const GlCall& v = gl.calls[i + 3 + 2 * static_cast<size_t>(k)];
            ASSERT_EQ(v.op, GlOp::Vertex);
            const int na = a + da[k], nb = b + db[k];
            const Extended h = static_cast<Extended>(w->HeightMap[static_cast<size_t>(na)][static_cast<size_t>(nb)]);
            EXPECT_EQ(static_cast<float>(v.f[0]), static_cast<float>(static_cast<Extended>(na) - w->CamX / 10));
            EXPECT_EQ(static_cast<float>(v.f[1]), static_cast<float>(h / 10 + w->CamY / 10 + 0.1L));
            EXPECT_EQ(static_cast<float>(v.f[2]), static_cast<float>(static_cast<Extended>(nb) - w->CamZ / 10));
            ++vertices;
        }
    }
    EXPECT_EQ(vertices, 36u * 4);
}

}  // namespace
}  // namespace ts
