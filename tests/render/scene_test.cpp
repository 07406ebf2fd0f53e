#include "render/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "render/recording_gl.h"
#include "sim/water.h"
#include "support/allocation_count.h"
#include "support/test_support.h"

namespace ts {
namespace {

using test::NewWorld;

constexpr uint32_t kField = 11, kFrame = 12, kWater = 13, kFlame = 14;

// A world as the first paint finds it: the start values applied, textures named.
std::unique_ptr<World> StartWorld() {
    auto w = NewWorld();
    test::ApplyStartValues(*w);
    w->FieldTexture = kField;
    w->FrameTexture = kFrame;
    w->WaterTexture = kWater;
    w->FlameTexture = kFlame;
    return w;
}

struct Vtx {
    float s, t;     // texture coordinate sent before the vertex
    float x, y, z;  // the vertex
    float nx, ny, nz;
};

// One begin/end block of a recorded frame.
struct Block {
    Prim prim;
    size_t at;  // index of the Begin call
    size_t normals = 0;
    std::vector<Vtx> v;
};

std::vector<Block> Blocks(const RecordingGl& gl) {
    std::vector<Block> out;
    float s = 0, t = 0, nx = 0, ny = 0, nz = 0;
    for (size_t i = 0; i < gl.calls.size(); ++i) {
        const GlCall& c = gl.calls[i];
        switch (c.op) {
            case GlOp::Begin: out.push_back({static_cast<Prim>(c.u[0]), i, 0, {}}); break;
            case GlOp::TexCoord: s = static_cast<float>(c.f[0]); t = static_cast<float>(c.f[1]); break;
            case GlOp::Normal:
                nx = static_cast<float>(c.f[0]);
                ny = static_cast<float>(c.f[1]);
                nz = static_cast<float>(c.f[2]);
                ++out.back().normals;
                break;
            case GlOp::Vertex:
                out.back().v.push_back({s, t, static_cast<float>(c.f[0]), static_cast<float>(c.f[1]),
                                        static_cast<float>(c.f[2]), nx, ny, nz});
                break;
            default: break;
        }
    }
    return out;
}

// Index of the first call at or after `from` with this op (and first argument).
size_t Find(const RecordingGl& gl, GlOp op, size_t from = 0, int64_t u0 = -1) {
    for (size_t i = from; i < gl.calls.size(); ++i)
        if (gl.calls[i].op == op && (u0 < 0 || gl.calls[i].u[0] == static_cast<uint32_t>(u0))) return i;
    return gl.calls.size();
}

struct CellQuad {
    int32_t x, z;
};

// The cell of a terrain or water quad, from its first corner, node (x, z-1).
CellQuad CellOf(const Vtx* q, Extended cx, Extended cz) {
    return {static_cast<int32_t>(std::lround(static_cast<double>(q[0].x + cx))),
            static_cast<int32_t>(std::lround(static_cast<double>(q[0].z + cz))) + 1};
}

// Checks the corner order, positions and texture coordinates of a quad of
// cell (x, z) against the vertex rule, with `level` giving the node heights.
template <class Level>
void ExpectQuad(const Vtx* q, const World& w, int32_t x, int32_t z, bool water, Level level) {
    const int32_t dx[4] = {0, -1, -1, 0};
    const int32_t dz[4] = {-1, -1, 0, 0};
    const float ts[4] = {0, 0, 0.5f, 0.5f};
    const float tt[4] = {0.5f, 0, 0, 0.5f};
    for (int k = 0; k < 4; ++k) {
        const int32_t a = x + dx[k], b = z + dz[k];
        SCOPED_TRACE(testing::Message() << "cell " << x << "," << z << " corner " << k + 1);
        EXPECT_EQ(q[k].x, static_cast<float>(a - w.CamX / 10));
        EXPECT_EQ(q[k].y, static_cast<float>(level(a, b) / 10 + w.CamY / 10));
        EXPECT_EQ(q[k].z, static_cast<float>(b - w.CamZ / 10));
        EXPECT_EQ(q[k].s, ts[k] + (water ? 0.5f : 0.0f));
        EXPECT_EQ(q[k].t, tt[k] + (water ? 0.5f : 0.0f));
    }
}

TEST(PaintScene, StartViewDrawsTerrainFarAndNearWaterOverTheirWindows) {
    auto w = StartWorld();
    RecordingGl gl;
    PaintScene(*w, gl);
    EXPECT_EQ(w->CamCellX, 30);
    EXPECT_EQ(w->CamCellZ, 30);

    const auto terrainH = [&](int32_t a, int32_t b) { return static_cast<Extended>(w->HeightMap[a][b]); };
    const auto waterH = [&](int32_t a, int32_t b) { return static_cast<Extended>(w->WaterLevel[a][b]); };
    const size_t waterBind = Find(gl, GlOp::BindTexture, 0, kWater);
    ASSERT_LT(waterBind, gl.calls.size());

    std::vector<Block> blocks = Blocks(gl);
    int32_t nextX = 1, nextZ = 1;
    size_t terrainQuads = 0, farQuads = 0;
    const Block* near = nullptr;
    for (const Block& b : blocks) {
        if (b.at > waterBind) {
            if (b.prim == Prim::Quads && near == nullptr) near = &b;
            continue;
        }
        ASSERT_EQ(b.prim, Prim::Quads);
        const CellQuad c = CellOf(b.v.data(), 30, 30);
        // Cells in sweep order: z outer, x inner, 1..89 each.
        ASSERT_EQ(c.x, nextX);
        ASSERT_EQ(c.z, nextZ);
        if (++nextX == 90) nextX = 1, ++nextZ;
        ++terrainQuads;
        const bool far = c.x < 10 || c.x > 50 || c.z < 10 || c.z > 50;
        ASSERT_EQ(b.v.size(), far ? 8u : 4u) << c.x << "," << c.z;
        ASSERT_EQ(b.normals, far ? 2u : 1u);
        ExpectQuad(b.v.data(), *w, c.x, c.z, false, terrainH);
        if (far) {
            ++farQuads;
            ExpectQuad(b.v.data() + 4, *w, c.x, c.z, true, waterH);
        }
    }
    EXPECT_EQ(terrainQuads, 89u * 89u);
    EXPECT_EQ(farQuads, 89u * 89u - 41u * 41u);

    ASSERT_NE(near, nullptr);
    ASSERT_EQ(near->v.size(), 41u * 41u * 4u);
    EXPECT_EQ(near->normals, 41u * 41u);
    for (size_t q = 0; q < 41 * 41; ++q) {
        const int32_t x = 10 + static_cast<int32_t>(q % 41), z = 10 + static_cast<int32_t>(q / 41);
        ASSERT_EQ(CellOf(&near->v[q * 4], 30, 30).x, x);
        ASSERT_EQ(CellOf(&near->v[q * 4], 30, 30).z, z);
        ExpectQuad(&near->v[q * 4], *w, x, z, true, waterH);
    }
    // Flat field: the near water carries the normal of cell (150, 150).
    EXPECT_EQ(near->v[0].nx, 0.0f);
    EXPECT_EQ(near->v[0].ny, 1.0f);
    EXPECT_EQ(near->v[0].nz, 0.0f);
}

TEST(PaintScene, RaisedNodeGivesTheCellNormalsAndHeights) {
    auto w = StartWorld();  // node (10, 10) has height 4
    w->HeightMap[149][150] = 7;
    RecordingGl gl;
    PaintScene(*w, gl);
    struct Case {
        int32_t x, z;
        float nx, nz;
    };
    const Case cases[] = {{10, 10, -0.4f, -0.4f}, {11, 10, 0.4f, 0}, {10, 11, 0, 0.4f}, {12, 12, 0, 0}};
    const std::vector<Block> blocks = Blocks(gl);
    for (const Case& c : cases) {
        const Block& b = blocks[static_cast<size_t>((c.z - 1) * 89 + (c.x - 1))];
        ASSERT_EQ(CellOf(b.v.data(), 30, 30).x, c.x);
        EXPECT_EQ(b.v[0].nx, c.nx) << c.x << "," << c.z;
        EXPECT_EQ(b.v[0].ny, 1.0f);
        EXPECT_EQ(b.v[0].nz, c.nz) << c.x << "," << c.z;
    }
    // The corner on node (10, 10) of cell (10, 10) is its fourth: 0.4 - 1.
    EXPECT_EQ(blocks[9 * 89 + 9].v[3].y, static_cast<float>(4.0L / 10 + -10.0L / 10));
    // The near water takes the normal the pass ended on, that of cell (150, 150).
    const size_t waterBind = Find(gl, GlOp::BindTexture, 0, kWater);
    const size_t nearNormal = Find(gl, GlOp::Normal, waterBind);
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[nearNormal].f[0]), 0.7f);
    EXPECT_FLOAT_EQ(w->NormalX, 0.7f);
}

TEST(PaintScene, CameraCellRoundsHalvesToEven) {
    struct Case {
        Extended camX;
        int32_t cell;
    };
    const Case cases[] = {{305, 30}, {315, 32}, {325, 32}, {304, 30}, {306, 31}, {-5, 0}, {-15, -2}};
    for (const Case& c : cases) {
        auto w = StartWorld();
        w->CamX = c.camX;
        w->CamZ = c.camX;
        NullGl gl;
        PaintScene(*w, gl);
        EXPECT_EQ(w->CamCellX, c.cell) << static_cast<double>(c.camX);
        EXPECT_EQ(w->CamCellZ, c.cell) << static_cast<double>(c.camX);
    }
}

TEST(PaintScene, FrameStepsComeInOrder) {
    auto w = StartWorld();
    w->CellObject[15][15] = 0;
    w->Yaw = 37;
    w->FrameCount = 5;
    RecordingGl gl;
    PaintScene(*w, gl);
    EXPECT_EQ(w->FrameCount, 6);

    // Everything but the begin/end blocks, in order.
    std::vector<const GlCall*> steps;
    bool inside = false;
    for (const GlCall& c : gl.calls) {
        if (c.op == GlOp::Begin) inside = true;
        if (!inside) steps.push_back(&c);
        if (c.op == GlOp::End) inside = false;
    }
    struct Step {
        GlOp op;
        uint32_t u0, u1;
    };
    const Step expected[] = {
        {GlOp::TexEnvMode, glv::Decal, 0},
        {GlOp::Clear, kColorBufferBit | kDepthBufferBit, 0},
        {GlOp::BindTexture, kField, 0},
        {GlOp::PushMatrix, 0, 0},
        {GlOp::Rotatef, 0, 0},
        {GlOp::Enable, static_cast<uint32_t>(Cap::Blend), 0},
        {GlOp::BlendFunc, glv::SrcAlpha, glv::OneMinusSrcAlpha},
        {GlOp::BindTexture, kWater, 0},
        {GlOp::BindTexture, kFrame, 0},
        {GlOp::BindTexture, kFrame, 0},  // the frame drawing binds its texture itself
        {GlOp::Enable, static_cast<uint32_t>(Cap::CullFace), 0},
        {GlOp::PopMatrix, 0, 0},
        {GlOp::Flush, 0, 0},
    };
    ASSERT_EQ(steps.size(), std::size(expected)) << gl.Dump(0, 20);
    for (size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i]->op, expected[i].op) << i;
        EXPECT_EQ(steps[i]->u[0], expected[i].u0) << i;
        EXPECT_EQ(steps[i]->u[1], expected[i].u1) << i;
    }
    const GlCall& rot = gl.calls[Find(gl, GlOp::Rotatef)];
    EXPECT_EQ(rot.f[0], 37);
    EXPECT_EQ(rot.f[1], 0);
    EXPECT_EQ(rot.f[2], 1);
    EXPECT_EQ(rot.f[3], 0);

    // The near water is one block right after the water texture; the frame's
    // nine polygons follow the frame texture.
    const size_t nearBegin = Find(gl, GlOp::Begin, Find(gl, GlOp::BindTexture, 0, kWater));
    EXPECT_EQ(nearBegin, Find(gl, GlOp::BindTexture, 0, kWater) + 1);
    EXPECT_EQ(Find(gl, GlOp::End, nearBegin), Find(gl, GlOp::BindTexture, 0, kFrame) - 1);
    const std::vector<Block> blocks = Blocks(gl);
    size_t framePolys = 0;
    for (const Block& b : blocks) framePolys += b.prim == Prim::Polygon;
    EXPECT_EQ(framePolys, 9u);
}

// Adds an object of `polygons` polygons (the last one not drawn) at `entry`.
void AddObject(World& w, int32_t entry, int polygons, uint32_t texId) {
    auto& e = w.ObjectTable[static_cast<size_t>(entry)];
    w.TextureCache[static_cast<size_t>(entry)].Id = texId;
    for (int i = 0; i < polygons; ++i) {
        PolygonRecord& p = w.PolygonPool.emplace_back();
        p.Texture = entry;
        p.X[0] = 1;
        p.Y[2] = 2;
        if (e.Head == nullptr) e.Head = &p; else e.Tail->Next = &p;
        e.Tail = &p;
    }
}

TEST(PaintScene, CellKindsDrawFlameObjectAndMeshAtTheirPlaces) {
    auto w = StartWorld();
    w->CellObject[15][15] = 0;
    w->CellObject[20][25] = 5;
    w->CellObject[40][45] = 2;
    w->CellObject[60][70] = 261;
    w->HeightMap[40][45] = 10;
    AddObject(*w, 5, 2, 105);
    AddObject(*w, 2, 3, 102);
    AddObject(*w, 261, 4, 161);
    RecordingGl gl;
    PaintScene(*w, gl);

    // Flame cell: culling off, flame texture, 82 polygons, field texture, then the object.
    const size_t flameBind = Find(gl, GlOp::BindTexture, 0, kFlame);
    ASSERT_LT(flameBind, gl.calls.size());
    EXPECT_EQ(gl.calls[flameBind - 1].op, GlOp::Disable);
    EXPECT_EQ(gl.calls[flameBind - 1].u[0], static_cast<uint32_t>(Cap::CullFace));
    size_t i = flameBind + 1, polys = 0;
    for (; gl.calls[i].op != GlOp::BindTexture; ++i) polys += gl.calls[i].op == GlOp::Begin;
    EXPECT_EQ(polys, 82u);
    EXPECT_EQ(gl.calls[i].u[0], kField);
    EXPECT_EQ(gl.calls[i + 1].op, GlOp::Disable);
    EXPECT_EQ(gl.calls[i + 2].op, GlOp::BindTexture);
    EXPECT_EQ(gl.calls[i + 2].u[0], 105u);  // entry 5's one drawn polygon
    EXPECT_EQ(Find(gl, GlOp::BindTexture, i + 3, 105), gl.calls.size());
    EXPECT_EQ(Find(gl, GlOp::BindTexture, flameBind + 1, kFlame), gl.calls.size());  // one flame

    // Kind 261: its entry's three polygons and no flame; kind 2: two polygons then the arm.
    size_t tex161 = 0, tex102 = 0;
    for (const GlCall& c : gl.calls) {
        tex161 += c.op == GlOp::BindTexture && c.u[0] == 161;
        tex102 += c.op == GlOp::BindTexture && c.u[0] == 102;
    }
    EXPECT_EQ(tex161, 3u);
    EXPECT_EQ(tex102, 2u);
    const size_t lastObj2 = Find(gl, GlOp::BindTexture, Find(gl, GlOp::BindTexture, 0, 102) + 1, 102);
    const size_t afterObj2 = Find(gl, GlOp::BindTexture, lastObj2 + 1, kField);
    EXPECT_EQ(gl.calls[afterObj2 + 1].op, GlOp::Enable);
    const size_t points = Find(gl, GlOp::Begin, afterObj2, static_cast<int64_t>(Prim::Points));
    EXPECT_EQ(points, Find(gl, GlOp::Begin, afterObj2));
    // The arm's centre, the second point: the height is added in tenths as stored.
    const size_t centre = Find(gl, GlOp::Vertex, Find(gl, GlOp::Begin, points + 1));
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[centre].f[0]), 40 - 30.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[centre].f[1]), -1 + 10 + 8.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(gl.calls[centre].f[2]), 45 - 30.0f);
}

TEST(PaintScene, CameraFarOffTheFieldDrawsNoTerrainButStillTheObjects) {
    struct Case {
        Extended camX, camZ;
        size_t terrain;  // terrain blocks expected
    };
    const Extended huge = std::numeric_limits<Extended>::max();
    const Case cases[] = {
        {2100, 300, 0},           // camera cell 210
        {2090, 300, 89},          // 209: column 150 still in the window
        {-590, 300, 0},           // -59
        {-580, 300, 89},          // -58: column 1
        {300, 5000, 0},
        {huge, -huge, 0},
        {std::numeric_limits<Extended>::quiet_NaN(), 300, 0},
        {3e9L, 3e9L, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<double>(c.camX) << "," << static_cast<double>(c.camZ));
        auto w = StartWorld();
        w->CellObject[15][15] = 0;
        w->CellObject[150][150] = 5;
        w->CellObject[1][1] = 2;
        w->CamX = c.camX;
        w->CamZ = c.camZ;
        RecordingGl gl;
        PaintScene(*w, gl);
        size_t quads = 0;
        const size_t waterBind = Find(gl, GlOp::BindTexture, 0, kWater);
        for (const Block& b : Blocks(gl)) quads += b.prim == Prim::Quads && b.at < waterBind;
        EXPECT_EQ(quads, c.terrain);
        // Flame and arm are still drawn at their cells.
        EXPECT_EQ(gl.Count(GlOp::Begin) - gl.Count(GlOp::End), 0u);
        EXPECT_LT(Find(gl, GlOp::BindTexture, 0, kFlame), gl.calls.size());
        EXPECT_EQ(gl.Count(GlOp::PointSize), 2u);
    }
}

TEST(PaintScene, WaterAdvancesOnceForEveryCellInSweepOrder) {
    auto painted = StartWorld();
    for (int x = 28; x <= 34; ++x)
        for (int z = 5; z <= 9; ++z) painted->WaterDepth[x][z] = 50;
    painted->HeightMap[30][7] = -20;
    painted->HeightMap[140][140] = -5;
    painted->WaterDepth[140][140] = 30;
    auto swept = NewWorld();
    *swept = *painted;

    RecordingGl gl;
    PaintScene(*painted, gl);
    for (int32_t z = 1; z <= 150; ++z)
        for (int32_t x = 1; x <= 150; ++x) RaschetHHidro(*swept, x, z, 1.0L);
    EXPECT_EQ(painted->WaterDepth, swept->WaterDepth);
    EXPECT_EQ(painted->WaterLevel, swept->WaterLevel);
    bool moved = false;
    for (int x = 0; x < 160 && !moved; ++x)
        for (int z = 0; z < 160 && !moved; ++z) moved = painted->WaterLevel[x][z] != 0;
    EXPECT_TRUE(moved) << "the flow step changed no water level";

    // The far-water quads show the water of the full sweep.
    const size_t waterBind = Find(gl, GlOp::BindTexture, 0, kWater);
    const auto waterH = [&](int32_t a, int32_t b) { return static_cast<Extended>(painted->WaterLevel[a][b]); };
    for (const Block& b : Blocks(gl)) {
        if (b.at > waterBind || b.v.size() != 8) continue;
        const CellQuad c = CellOf(b.v.data(), 30, 30);
        if (c.z > 12 || c.x < 25 || c.x > 36) continue;
        ExpectQuad(b.v.data() + 4, *painted, c.x, c.z, true, waterH);
    }
}

TEST(PaintScene, PaintAllocatesNothing) {
    auto w = StartWorld();
    w->CellObject[20][20] = 5;
    w->CellObject[21][20] = 2;
    AddObject(*w, 5, 3, 105);
    AddObject(*w, 2, 3, 102);
    w->WaterDepth[30][20] = 80;
    NullGl gl;
    PaintScene(*w, gl);
    EXPECT_EQ(test::AllocationsDuring([&] { PaintScene(*w, gl); }), 0u);
}

}  // namespace
}  // namespace ts
