#include "render/mesh_draw.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "render/recording_gl.h"
#include "support/test_support.h"

namespace ts {
namespace {

struct Pt {
    double x, y, z;
};

void ExpectVertex(const GlCall& c, Pt p, const char* what) {
    ASSERT_EQ(c.op, GlOp::Vertex) << what;
    EXPECT_NEAR(c.f[0], p.x, 1e-4) << what;
    EXPECT_NEAR(c.f[1], p.y, 1e-4) << what;
    EXPECT_NEAR(c.f[2], p.z, 1e-4) << what;
}

TEST(OrbitCoord, BasePlusRadiusTimesCosineOfPhasePlusAngle) {
    EXPECT_DOUBLE_EQ(static_cast<double>(OrbitCoord(5, 0, 0, 2)), 7.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(OrbitCoord(-1, 90, 0, 2)), -1 + 2 * std::cos(90.0));
    EXPECT_DOUBLE_EQ(static_cast<double>(OrbitCoord(3, 0, 0, 0)), 3.0);
    EXPECT_NEAR(static_cast<double>(OrbitCoord(0, 1, 1, 1)), std::cos(2.0), 1e-15);
}

// The arm alone, as an empty mesh draws it: two blocks of point, point, line.
TEST(MeshArm, JointsAtAngleZeroAndOneWithAnEmptyMesh) {
    const Extended cx = 3, cy = 6, cz = -5;
    const struct {
        Extended angle;
        Pt p1, p2;
    } cases[] = {
        {0, {5, 6 - 0.89615, -5}, {6, 6 - 1.34422, -5}},
        {1, {3 + 1.08060, 6 - 1.98873, -5}, {3 + 0.66446, 6 - 1.01928, -5}},
    };
    const Pt c{3, 6, -5};
    for (const auto& k : cases) {
        auto w = test::NewWorld();
        RecordingGl gl;
        DrawMesh(*w, gl, k.angle, cx, cy, cz);
        ASSERT_EQ(gl.calls.size(), 24u) << gl.Dump();
        for (size_t block : {0u, 12u}) {
            const GlCall* b = &gl.calls[block];
            EXPECT_EQ(b[0].op, GlOp::PointSize);
            EXPECT_EQ(b[0].f[0], 20);
            EXPECT_EQ(b[1].op, GlOp::Color);
            EXPECT_EQ(b[1].f[0], 1);
            EXPECT_EQ(b[1].f[1], 1);
            EXPECT_EQ(b[1].f[2], 1);
            const uint32_t prims[3] = {static_cast<uint32_t>(Prim::Points),
                                       static_cast<uint32_t>(Prim::Points),
                                       static_cast<uint32_t>(Prim::Lines)};
            const size_t begins[3] = {2, 5, 8};
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(b[begins[i]].op, GlOp::Begin);
                EXPECT_EQ(b[begins[i]].u[0], prims[i]);
            }
            EXPECT_EQ(b[4].op, GlOp::End);
            EXPECT_EQ(b[7].op, GlOp::End);
            EXPECT_EQ(b[11].op, GlOp::End);
            const Pt second = block == 0 ? c : k.p2;
            ExpectVertex(b[3], k.p1, "first point");
            ExpectVertex(b[6], second, "second point");
            ExpectVertex(b[9], k.p1, "line start");
            ExpectVertex(b[10], second, "line end");
        }
        EXPECT_EQ(gl.Count(GlOp::BindTexture), 0u);
        EXPECT_EQ(gl.Count(GlOp::TexCoord), 0u);
        EXPECT_EQ(gl.Count(GlOp::Disable), 0u);
        EXPECT_EQ(gl.Count(GlOp::Enable), 0u);
    }
}

class MeshDraw : public ::testing::Test {
protected:
    std::unique_ptr<World> w = test::NewWorld();
    RecordingGl gl;

    void SetUp() override {
        w->MeshVertices[0] = {0, 0, 0};
        w->MeshVertices[1] = {1, 2, 3};
        w->MeshVertices[2] = {-0.5L, 0.25L, 4};
        w->MeshVertexCount = 3;
    }

    std::vector<size_t> TriangleBlocks() const {
        std::vector<size_t> at;
        for (size_t i = 0; i < gl.calls.size(); ++i)
            if (gl.calls[i].op == GlOp::Begin &&
                gl.calls[i].u[0] == static_cast<uint32_t>(Prim::Triangles))
                at.push_back(i);
        return at;
    }
};

TEST_F(MeshDraw, OneTriangleBlockPerTriangleInStoredIndexOrder) {
    w->MeshTriangles[0] = {0, 1, 2};
    w->MeshTriangles[1] = {2, 0, 1};
    w->MeshTriangleCount = 2;
    DrawMesh(*w, gl, 0.3L, 10, 20, 30);
    const std::vector<size_t> at = TriangleBlocks();
    ASSERT_EQ(at.size(), 2u);
    EXPECT_EQ(at[0], 24u);  // after the arm
    ASSERT_EQ(gl.calls.size(), 24u + 2 * 6);
    const Pt v[3] = {{10, 20, 30}, {11, 22, 33}, {9.5, 20.25, 34}};
    const int order[2][3] = {{0, 1, 2}, {2, 0, 1}};
    for (size_t t = 0; t < 2; ++t) {
        const GlCall* b = &gl.calls[at[t]];
        ASSERT_EQ(b[1].op, GlOp::Normal);
        EXPECT_EQ(b[1].f[0], 1);
        EXPECT_EQ(b[1].f[1], 1);
        EXPECT_EQ(b[1].f[2], 1);
        for (size_t k = 0; k < 3; ++k) ExpectVertex(b[2 + k], v[order[t][k]], "corner");
        EXPECT_EQ(b[5].op, GlOp::End);
    }
}

TEST_F(MeshDraw, BadIndicesAndCountsNeverReachBeyondTheVerticesRead) {
    w->MeshTriangles[0] = {0, 1, 3};   // 3 was never read
    w->MeshTriangles[1] = {-1, 0, 1};
    w->MeshTriangles[2] = {0, INT_MAX, 1};
    w->MeshTriangles[3] = {2, 1, 0};   // the only sound one
    w->MeshTriangleCount = 4;
    DrawMesh(*w, gl, 0, 0, 0, 0);
    EXPECT_EQ(TriangleBlocks().size(), 1u);

    // Counts past the tables are cut to them; negative counts draw no triangle.
    for (int32_t count : {INT_MAX, kMeshMaxTriangles + 1, -1, INT_MIN}) {
        gl.Clear();
        w->MeshTriangleCount = count;
        w->MeshVertexCount = count;
        DrawMesh(*w, gl, 0, 0, 0, 0);
        // Every entry of the full table but the two with negative or huge indices.
        const size_t expected = count > 0 ? static_cast<size_t>(kMeshMaxTriangles) - 2 : 0u;
        EXPECT_EQ(TriangleBlocks().size(), expected) << count;
        EXPECT_EQ(gl.Count(GlOp::PointSize), 2u) << count;
    }
}

}  // namespace
}  // namespace ts
