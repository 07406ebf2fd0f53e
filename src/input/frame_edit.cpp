#include "input/frame_edit.h"

#include <algorithm>

#include "input/wrap.h"
#include "render/selection_frame.h"
#include "world/bounds.h"

namespace ts {

namespace {

// Visits every node (FrameX + i, FrameZ + j), i and j in 0..FrameSize, that lies
// in the grid. The loops run only over the part of the frame that meets the
// grid, so a frame far larger than the grid costs no more than the grid.
template <class F>
void ForEachFrameNode(const World& w, F&& visit) {
    const int64_t fx = w.FrameX, fz = w.FrameZ, size = w.FrameSize;
    if (size < 0) return;
    const int64_t iFrom = std::max<int64_t>(0, -fx);
    const int64_t iTo = std::min<int64_t>(size, kGridSize - 1 - fx);
    const int64_t jFrom = std::max<int64_t>(0, -fz);
    const int64_t jTo = std::min<int64_t>(size, kGridSize - 1 - fz);
    for (int64_t i = iFrom; i <= iTo; ++i) {
        for (int64_t j = jFrom; j <= jTo; ++j) {
            const int64_t x = fx + i, z = fz + j;
            if (!InGrid(x, z)) continue;
            visit(static_cast<size_t>(x), static_cast<size_t>(z));
        }
    }
}

}  // namespace

void redactramk(World& w, uint8_t mode, GlSink* gl) {
    switch (mode) {
        case 1:
            if (gl != nullptr) DrawSelectionFrame(w, *gl);
            break;
        case 2:
            ForEachFrameNode(w, [&](size_t x, size_t z) { input_detail::AddTo(w.HeightMap[x][z], 1); });
            break;
        case 3:
            ForEachFrameNode(w, [&](size_t x, size_t z) { input_detail::AddTo(w.HeightMap[x][z], -1); });
            break;
        case 5:
            ForEachFrameNode(w, [&](size_t x, size_t z) { w.WaterDepth[x][z] += 50; });
            break;
        default:  // 0, 4 and 6..255: nothing
            break;
    }
}

}  // namespace ts
