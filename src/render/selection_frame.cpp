#include "render/selection_frame.h"

#include <algorithm>

#include "world/bounds.h"

namespace ts {

namespace {

void FrameVertex(const World& w, GlSink& gl, int64_t a, int64_t b) {
    const Extended h = static_cast<Extended>(w.HeightMap[static_cast<size_t>(a)][static_cast<size_t>(b)]);
    const Extended vx = static_cast<Extended>(a) - w.CamX / 10;
    const Extended vy = h / 10 + w.CamY / 10 + 0.1L;
    const Extended vz = static_cast<Extended>(b) - w.CamZ / 10;
    gl.Vertex3f(static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vz));
}

}  // namespace

void DrawSelectionFrame(World& w, GlSink& gl) {
    gl.BindTexture(w.FrameTexture);
    const int64_t fx = w.FrameX;
    const int64_t fz = w.FrameZ;
    const int64_t size = w.FrameSize;
    if (size <= 0) return;
    // Only the cells whose four nodes lie in the grid are drawn. The loops are
    // cut to those cells, so a frame far larger than the grid costs no more
    // than one that covers it; the order of the cells drawn stays the same.
    const int64_t iFirst = std::max<int64_t>(0, -fx);
    const int64_t iLast = std::min<int64_t>(size - 1, kGridSize - 2 - fx);
    const int64_t jFirst = std::max<int64_t>(0, -fz);
    const int64_t jLast = std::min<int64_t>(size - 1, kGridSize - 2 - fz);
    for (int64_t i = iFirst; i <= iLast; ++i) {
        for (int64_t j = jFirst; j <= jLast; ++j) {
            const int64_t a = fx + i;
            const int64_t b = fz + j;
            if (!InGrid(a, b) || !InGrid(a + 1, b + 1)) continue;
            gl.Begin(Prim::Polygon);
            gl.Normal3f(w.NormalX, w.NormalY, w.NormalZ);
            gl.TexCoord2f(1, 0);
            FrameVertex(w, gl, a, b);
            gl.TexCoord2f(1, 1);
            FrameVertex(w, gl, a, b + 1);
            gl.TexCoord2f(0, 1);
            FrameVertex(w, gl, a + 1, b + 1);
            gl.TexCoord2f(0, 0);
            FrameVertex(w, gl, a + 1, b);
            gl.End();
        }
    }
}

}  // namespace ts
