#include "render/objects.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "render/recording_gl.h"
#include "support/test_support.h"

namespace ts {
namespace {

class ObjectDraw : public ::testing::Test {
protected:
    std::unique_ptr<World> w = test::NewWorld();
    RecordingGl gl;

    // Appends a polygon to entry `index`; vertex k sits at (base + k, 2 base + k, 3 base + k).
    PolygonRecord& Add(int32_t index, int32_t texture, Extended base) {
        PolygonRecord& p = w->PolygonPool.emplace_back();
        for (int k = 0; k < 4; ++k) {
            p.X[k] = base + k;
            p.Y[k] = 2 * base + k;
            p.Z[k] = 3 * base + k;
        }
        p.Texture = texture;
        TRObjectst& e = w->ObjectTable[static_cast<size_t>(index)];
        if (e.Head == nullptr) {
            e.Head = e.Tail = &p;
        } else {
            e.Tail->Next = &p;
            e.Tail = &p;
        }
        return p;
    }

    void Draw(int32_t index, int32_t x = 15, int32_t z = 20) {
        DrawObject(*w, gl, x, z, index, 0.5L, 1, -0.25L, 40, 40, 40, 40);
    }
};

TEST_F(ObjectDraw, OnePolygonDrawsNothingThreeDrawTheFirstTwo) {
    w->TextureCache[1].Id = 11;
    w->TextureCache[2].Id = 22;
    w->TextureCache[3].Id = 33;
    PolygonRecord& only = Add(7, 1, 0);
    Draw(7);
    EXPECT_TRUE(gl.calls.empty()) << gl.Dump();
    EXPECT_EQ(w->ObjectTable[7].Cursor, &only);

    Add(8, 1, 0);
    Add(8, 2, 10);
    PolygonRecord& last = Add(8, 3, 20);
    Draw(8);
    EXPECT_EQ(gl.Count(GlOp::Begin), 2u);
    EXPECT_EQ(gl.Count(GlOp::End), 2u);
    std::vector<uint32_t> binds;
    for (const GlCall& c : gl.calls)
        if (c.op == GlOp::BindTexture) binds.push_back(c.u[0]);
    EXPECT_EQ(binds, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(w->ObjectTable[8].Cursor, &last);

    // The walk starts again from the head at every call.
    const size_t first = gl.calls.size();
    Draw(8);
    ASSERT_EQ(gl.calls.size(), 2 * first);
    for (size_t i = 0; i < first; ++i) {
        EXPECT_EQ(gl.calls[i].op, gl.calls[first + i].op);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(gl.calls[i].f[k], gl.calls[first + i].f[k]);
    }
}

TEST_F(ObjectDraw, PolygonCallsVertexSumsAndTextureCoordinates) {
    w->TextureCache[4].Id = 44;
    w->CamX = 35;   // 3.5 units
    w->CamY = -12;  // -1.2 units
    w->CamZ = 7;    // 0.7 units
    Add(9, 4, 0.25L);
    Add(9, 4, 0);
    DrawObject(*w, gl, 15, 20, 9, 0.5L, 1, -0.25L, 40, 50, 60, 70);

    const std::vector<GlOp> ops = {GlOp::BindTexture, GlOp::Begin,    GlOp::Normal,
                                   GlOp::TexCoord,    GlOp::Vertex,   GlOp::TexCoord,
                                   GlOp::Vertex,      GlOp::TexCoord, GlOp::Vertex,
                                   GlOp::TexCoord,    GlOp::Vertex,   GlOp::End};
    ASSERT_EQ(gl.calls.size(), ops.size()) << gl.Dump();
    for (size_t i = 0; i < ops.size(); ++i) EXPECT_EQ(gl.calls[i].op, ops[i]) << i;
    EXPECT_EQ(gl.calls[0].u[0], 44u);
    EXPECT_EQ(gl.calls[1].u[0], static_cast<uint32_t>(Prim::Polygon));
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[2].f[0]), 0.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[2].f[1]), 1.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[2].f[2]), -0.25f);

    const double st[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    const double h[4] = {4, 5, 6, 7};
    for (int k = 0; k < 4; ++k) {
        const GlCall& t = gl.calls[3 + 2 * static_cast<size_t>(k)];
        const GlCall& v = gl.calls[4 + 2 * static_cast<size_t>(k)];
        EXPECT_EQ(t.f[0], st[k][0]) << k;
        EXPECT_EQ(t.f[1], st[k][1]) << k;
        // cell - cam/10 + offset; height/10 + camY/10 + offset.
        EXPECT_NEAR(v.f[0], 15 - 3.5 + (0.25 + k), 1e-5) << k;
        EXPECT_NEAR(v.f[1], h[k] - 1.2 + (0.5 + k), 1e-5) << k;
        EXPECT_NEAR(v.f[2], 20 - 0.7 + (0.75 + k), 1e-5) << k;
    }
}

TEST_F(ObjectDraw, SumsAreFormedBeforeNarrowing) {
    // 16777217 has no float (it narrows to 16777216): 16777217 - 16777216 + 0.5
    // comes out 1.5 only when the whole sum is formed first.
    w->CamX = 167772160;
    Add(3, 0, 0.5L);
    Add(3, 0, 0);
    DrawObject(*w, gl, 16777217, 0, 3, 0, 1, 0, 0, 0, 0, 0);
    ASSERT_GE(gl.calls.size(), 5u);
    EXPECT_EQ(gl.calls[4].op, GlOp::Vertex);
    EXPECT_EQ(gl.calls[4].f[0], 1.5);
}

TEST_F(ObjectDraw, CameraStepMovesEveryVertexTheOtherWay) {
    Add(5, 0, 1);
    Add(5, 0, 2);
    Draw(5);
    const std::vector<GlCall> before = gl.calls;
    gl.Clear();
    w->CamX += 10;
    Draw(5);
    ASSERT_EQ(gl.calls.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].op != GlOp::Vertex) continue;
        EXPECT_NEAR(gl.calls[i].f[0], before[i].f[0] - 1, 1e-6);
        EXPECT_EQ(gl.calls[i].f[1], before[i].f[1]);
        EXPECT_EQ(gl.calls[i].f[2], before[i].f[2]);
    }
}

TEST_F(ObjectDraw, EntriesWithoutPolygonsAndNumbersOutsideTheTableDrawNothing) {
    w->ObjectTable[12].Name = "named but empty";
    Add(1000, 0, 0);
    Add(1000, 0, 1);
    for (int32_t index : {0, 12, 999, -1, 1001, INT_MIN, INT_MAX}) {
        Draw(index);
        EXPECT_TRUE(gl.calls.empty()) << index;
    }
    Draw(1000);  // the last entry of the table is a valid one
    EXPECT_EQ(gl.Count(GlOp::Begin), 1u);
}

TEST_F(ObjectDraw, TextureNumberOutsideTheCacheIsNotFollowed) {
    for (int32_t texture : {-1, 1001, INT_MAX}) {
        w->ObjectTable[6] = TRObjectst{};
        Add(6, texture, 0);
        Add(6, 0, 0);
        gl.Clear();
        Draw(6);
        EXPECT_EQ(gl.Count(GlOp::BindTexture), 0u) << texture;
        EXPECT_EQ(gl.Count(GlOp::Begin), 1u) << texture;
        EXPECT_EQ(gl.Count(GlOp::Vertex), 4u) << texture;
    }
}

}  // namespace
}  // namespace ts
