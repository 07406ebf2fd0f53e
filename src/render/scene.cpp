#include "render/scene.h"

#include <algorithm>
#include <cstdint>

#include "render/flame.h"
#include "render/mesh_draw.h"
#include "render/objects.h"
#include "render/selection_frame.h"
#include "sim/water.h"
#include "world/bounds.h"
#include "world/rounding.h"

namespace ts {

namespace {

// The terrain pass and the water flow run over cells 1..150; near water over
// cells 1..200. Both ranges lie inside the grid with the nodes one below.
constexpr int32_t kTerrainCells = 150;
constexpr int32_t kNearWaterCells = 200;
static_assert(InGrid(kNearWaterCells, kNearWaterCells) && InGrid(0, 0));

// Distance windows around the camera cell.
constexpr int64_t kTerrainReach = 60;  // |d| < 60
constexpr int64_t kNearReach = 20;     // |d| <= 20; the far window is its complement

// Per-frame constants of the vertex rule: node (a, b) with height h in tenths
// goes to (a - cx, h/10 + CamY/10, b - cz). The x and z parts depend only on
// the node index, so they are narrowed once per frame for every node that the
// passes can reach; the sums are the same extended sums, narrowed the same way.
struct VertexRule {
    Extended cy;
    float xs[kNearWaterCells + 1];
    float zs[kNearWaterCells + 1];

    VertexRule(const World& w, Extended cx, Extended cz) : cy(w.CamY / 10) {
        for (int32_t a = 0; a <= kNearWaterCells; ++a) {
            xs[a] = static_cast<float>(static_cast<Extended>(a) - cx);
            zs[a] = static_cast<float>(static_cast<Extended>(a) - cz);
        }
    }
    float Y(Extended h) const { return static_cast<float>(h / 10 + cy); }
};

// d / 10 narrowed to single precision. Dividing in double gives the same
// float as dividing in extended precision: a quotient by 10 is either exact
// or has a repeating binary expansion, which can never sit on a rounding
// boundary of the float after rounding to 53 bits. It is much cheaper than
// the x87 division, and the pass runs it twice for each of 22500 cells.
inline float TenthOf(int64_t d) { return static_cast<float>(static_cast<double>(d) / 10.0); }

// The four corners of cell (x, z) in the order that faces upward, with the
// texture coordinates (s, t) of the terrain quad and of the water quads.
struct Corner {
    int32_t dx, dz;
    float terrainS, terrainT;
    float waterS, waterT;
};
constexpr Corner kCorners[4] = {
    {0, -1, 0.0f, 0.5f, 0.5f, 1.0f},
    {-1, -1, 0.0f, 0.0f, 0.5f, 0.5f},
    {-1, 0, 0.5f, 0.0f, 1.0f, 0.5f},
    {0, 0, 0.5f, 0.5f, 1.0f, 1.0f},
};

inline void TerrainQuad(const World& w, GlSink& gl, const VertexRule& v, int32_t x, int32_t z) {
    for (const Corner& c : kCorners) {
        const int32_t a = x + c.dx;
        const int32_t b = z + c.dz;
        gl.TexCoord2f(c.terrainS, c.terrainT);
        gl.Vertex3f(v.xs[a], v.Y(static_cast<Extended>(w.HeightMap[a][b])), v.zs[b]);
    }
}

inline void WaterQuad(const World& w, GlSink& gl, const VertexRule& v, int32_t x, int32_t z) {
    for (const Corner& c : kCorners) {
        const int32_t a = x + c.dx;
        const int32_t b = z + c.dz;
        gl.TexCoord2f(c.waterS, c.waterT);
        gl.Vertex3f(v.xs[a], v.Y(static_cast<Extended>(w.WaterLevel[a][b])), v.zs[b]);
    }
}

void TerrainPass(World& w, GlSink& gl, const VertexRule& v, Extended cx, Extended cz) {
    const int64_t camCellX = w.CamCellX;
    const int64_t camCellZ = w.CamCellZ;
    const Extended meshAngle = static_cast<Extended>(w.AnimAngle) / 56;
    for (int32_t z = 1; z <= kTerrainCells; ++z) {
        const int64_t dz = camCellZ - z;
        const bool rowInTerrain = dz > -kTerrainReach && dz < kTerrainReach;
        const bool rowFar = dz > kNearReach || dz < -kNearReach;
        for (int32_t x = 1; x <= kTerrainCells; ++x) {
            const int32_t h = w.HeightMap[x][z];
            // The cell normal, not normalised. The differences are formed in
            // 64 bits so that no pair of heights can overflow.
            w.NormalX = TenthOf(static_cast<int64_t>(w.HeightMap[x - 1][z]) - h);
            w.NormalZ = TenthOf(static_cast<int64_t>(w.HeightMap[x][z - 1]) - h);
            w.NormalY = 1;

            RaschetHHidro(w, x, z, 1.0L);

            const int64_t dx = x - camCellX;
            if (rowInTerrain && dx > -kTerrainReach && dx < kTerrainReach) {
                gl.Begin(Prim::Quads);
                gl.Normal3f(w.NormalX, w.NormalY, w.NormalZ);
                TerrainQuad(w, gl, v, x, z);
                if (rowFar || dx > kNearReach || dx < -kNearReach) {
                    gl.Normal3f(w.NormalX, w.NormalY, w.NormalZ);
                    WaterQuad(w, gl, v, x, z);
                }
                gl.End();
            }

            const int32_t kind = w.CellObject[x][z];
            if (kind == 0) continue;
            if (kind == 5) {
                gl.Disable(Cap::CullFace);
                gl.BindTexture(w.FlameTexture);
                DrawFlame(w, gl, x, z);
                gl.BindTexture(w.FieldTexture);
            }
            gl.Disable(Cap::CullFace);
            const Extended height = static_cast<Extended>(w.HeightMap[x][z]);
            DrawObject(w, gl, x, z, kind, w.NormalX, w.NormalY, w.NormalZ, height, height, height,
                       height);
            gl.BindTexture(w.FieldTexture);
            gl.Enable(Cap::CullFace);
            if (kind == 2) {
                // The node height is added in tenths as it stands: the mesh
                // hovers one unit higher for every tenth of terrain.
                DrawMesh(w, gl, meshAngle, static_cast<Extended>(x) - cx,
                         w.CamY / 10 + static_cast<Extended>(w.HeightMap[x][z]) + 8,
                         static_cast<Extended>(z) - cz);
            }
        }
    }
}

// Near water: every cell of 1..200 within 20 cells of the camera cell, z outer
// and x inner, all in one block, with the normal the terrain pass left behind.
// Only the rows and columns inside the window are visited; the order of the
// cells sent is that of the full sweep.
void NearWaterPass(World& w, GlSink& gl, const VertexRule& v) {
    const int64_t camCellX = w.CamCellX;
    const int64_t camCellZ = w.CamCellZ;
    const int64_t xFirst = std::max<int64_t>(1, camCellX - kNearReach);
    const int64_t xLast = std::min<int64_t>(kNearWaterCells, camCellX + kNearReach);
    const int64_t zFirst = std::max<int64_t>(1, camCellZ - kNearReach);
    const int64_t zLast = std::min<int64_t>(kNearWaterCells, camCellZ + kNearReach);
    gl.Begin(Prim::Quads);
    for (int64_t z = zFirst; z <= zLast; ++z) {
        for (int64_t x = xFirst; x <= xLast; ++x) {
            gl.Normal3f(w.NormalX, w.NormalY, w.NormalZ);
            WaterQuad(w, gl, v, static_cast<int32_t>(x), static_cast<int32_t>(z));
        }
    }
    gl.End();
}

}  // namespace

void PaintScene(World& w, GlSink& gl) {
    const Extended cx = w.CamX / 10;
    const Extended cz = w.CamZ / 10;

    gl.TexEnvMode(glv::Decal);
    gl.Clear(kColorBufferBit | kDepthBufferBit);
    gl.BindTexture(w.FieldTexture);
    gl.PushMatrix();
    gl.Rotatef(static_cast<float>(w.Yaw), 0, 1, 0);

    // A camera far off the field saturates here and simply falls outside
    // every distance window.
    w.CamCellX = RoundHalfEven(cx);
    w.CamCellZ = RoundHalfEven(cz);

    const VertexRule v(w, cx, cz);
    TerrainPass(w, gl, v, cx, cz);

    gl.Enable(Cap::Blend);
    gl.BlendFunc(glv::SrcAlpha, glv::OneMinusSrcAlpha);
    gl.BindTexture(w.WaterTexture);
    NearWaterPass(w, gl, v);

    gl.BindTexture(w.FrameTexture);
    DrawSelectionFrame(w, gl);

    gl.Enable(Cap::CullFace);
    gl.PopMatrix();

    // Counted modulo 2^32: the clock resets it every second anyway.
    w.FrameCount = static_cast<int32_t>(static_cast<uint32_t>(w.FrameCount) + 1u);
    gl.Flush();
}

}  // namespace ts
