#include "render/flame.h"

#include <cmath>

namespace ts {

namespace {

constexpr Extended kFlameRadii[10] = {1.0L, 1.5L, 1.4L, 1.2L, 1.0L, 0.9L, 0.7L, 0.5L, 0.3L, 0.0L};

void FlameVertex(GlSink& gl, Extended baseX, Extended baseY, Extended baseZ, const FlamePoint& g) {
    const Extended vx = baseX + g.x;
    const Extended vy = baseY + g.y;
    const Extended vz = baseZ + g.z;
    gl.Vertex3f(static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vz));
}

// One flame polygon: corners with texture coordinates (1,0), (1,1), (0,1), (0,0).
void FlamePolygon(const World& w, GlSink& gl, Extended baseX, Extended baseY, Extended baseZ,
                  const FlamePoint& a, const FlamePoint& b, const FlamePoint& c,
                  const FlamePoint& d) {
    gl.Begin(Prim::Polygon);
    gl.Normal3f(w.NormalX, w.NormalY, w.NormalZ);
    gl.TexCoord2f(1, 0);
    FlameVertex(gl, baseX, baseY, baseZ, a);
    gl.TexCoord2f(1, 1);
    FlameVertex(gl, baseX, baseY, baseZ, b);
    gl.TexCoord2f(0, 1);
    FlameVertex(gl, baseX, baseY, baseZ, c);
    gl.TexCoord2f(0, 0);
    FlameVertex(gl, baseX, baseY, baseZ, d);
    gl.End();
}

}  // namespace

void raschetanimaciiplameni(World& w) {
    for (int j = 0; j < 10; ++j) w.FlameRadius[j] = kFlameRadii[j];
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            // The step is 12 radians, as the flame has always been built.
            const Extended a = static_cast<Extended>(12 * i);
            FlamePoint& g = w.FlameGrid[i][j];
            g.x = std::cos(a) * w.FlameRadius[j];
            g.y = static_cast<Extended>(j);
            g.z = std::sin(a) * w.FlameRadius[j];
        }
    }
}

void DrawFlame(World& w, GlSink& gl, int32_t x, int32_t z) {
    // The base stands on flat ground: the cell's terrain height is not added.
    const Extended baseX = static_cast<Extended>(x) - w.CamX / 10;
    const Extended baseY = w.CamY / 10;
    const Extended baseZ = static_cast<Extended>(z) - w.CamZ / 10;
    const auto& g = w.FlameGrid;
    for (int i = 1; i <= 9; ++i) {
        for (int j = 1; j <= 9; ++j) {
            FlamePolygon(w, gl, baseX, baseY, baseZ, g[i][j], g[i - 1][j], g[i - 1][j - 1],
                         g[i][j - 1]);
        }
    }
    // The closing polygon over the gap between the last row and the first.
    FlamePolygon(w, gl, baseX, baseY, baseZ, g[0][0], g[9][0], g[9][9], g[0][9]);
}

}  // namespace ts
