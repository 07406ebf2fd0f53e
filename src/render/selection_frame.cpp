#include "render/selection_frame.h"

#include <algorithm>

#include "world/bounds.h"

namespace ts {

namespace {

// The vertex rule of a frame node: (a - CamX/10, h/10 + CamY/10 + 0.1,
// b - CamZ/10), each part summed in extended precision and narrowed. The x
// and z parts of a row or column are worked out once; heights repeat from
// node to node (a levelled field), so the last height's y is kept.
class FrameVertices {
public:
    explicit FrameVertices(const World& w)
        : w_(w), camX_(w.CamX / 10), camY_(w.CamY / 10), camZ_(w.CamZ / 10) {}

    float X(int64_t a) const { return static_cast<float>(static_cast<Extended>(a) - camX_); }
    float Z(int64_t b) const { return static_cast<float>(static_cast<Extended>(b) - camZ_); }
    float Y(int64_t a, int64_t b) {
        const int32_t h = w_.HeightMap[static_cast<size_t>(a)][static_cast<size_t>(b)];
        if (!haveLast_ || h != lastH_) {
            lastY_ = static_cast<float>(static_cast<Extended>(h) / 10 + camY_ + 0.1L);
            lastH_ = h;
            haveLast_ = true;
        }
        return lastY_;
    }

private:
    const World& w_;
    const Extended camX_, camY_, camZ_;
    bool haveLast_ = false;
    int32_t lastH_ = 0;
    float lastY_ = 0;
};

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
    FrameVertices v(w);
    float zs[kGridSize + 1];
    for (int64_t j = jFirst; j <= jLast + 1; ++j) zs[j - jFirst] = v.Z(fz + j);
    for (int64_t i = iFirst; i <= iLast; ++i) {
        const int64_t a = fx + i;
        const float x0 = v.X(a), x1 = v.X(a + 1);
        for (int64_t j = jFirst; j <= jLast; ++j) {
            const int64_t b = fz + j;
            if (!InGrid(a, b) || !InGrid(a + 1, b + 1)) continue;
            const float z0 = zs[j - jFirst], z1 = zs[j - jFirst + 1];
            gl.Begin(Prim::Polygon);
            gl.Normal3f(w.NormalX, w.NormalY, w.NormalZ);
            gl.TexCoord2f(1, 0);
            gl.Vertex3f(x0, v.Y(a, b), z0);
            gl.TexCoord2f(1, 1);
            gl.Vertex3f(x0, v.Y(a, b + 1), z1);
            gl.TexCoord2f(0, 1);
            gl.Vertex3f(x1, v.Y(a + 1, b + 1), z1);
            gl.TexCoord2f(0, 0);
            gl.Vertex3f(x1, v.Y(a + 1, b), z0);
            gl.End();
        }
    }
}

}  // namespace ts
