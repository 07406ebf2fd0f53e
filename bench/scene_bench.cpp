// CPU side of one paint through the GL seam with a sink that drops every call:
// the scene pass with its per-cell flow step, without any driver work.

#include <benchmark/benchmark.h>

#include "support/scene_worlds.h"
#include "render/recording_gl.h"
#include "render/scene.h"

namespace {

std::unique_ptr<ts::World> Prepared(bool populated) {
    auto w = ts::scenes::StartView();
    ts::NullGl gl;
    ts::scenes::PatternLoader loader;
    ts::BmpTexture(*w, gl, loader);
    if (populated) {
        ts::scenes::UploadObjectTextures(*w, gl, loader);
        ts::scenes::PopulateInView(*w);
    }
    return w;
}

void BM_PaintScene_StartView(benchmark::State& state) {
    auto w = Prepared(false);
    ts::NullGl gl;
    for (auto _ : state) {
        ts::PaintScene(*w, gl);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintScene_StartView)->Unit(benchmark::kMicrosecond);

// 200 object cells, 20 flame cells and 20 mesh cells in view.
void BM_PaintScene_ObjectsFlamesMeshes(benchmark::State& state) {
    auto w = Prepared(true);
    ts::NullGl gl;
    for (auto _ : state) {
        ts::PaintScene(*w, gl);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintScene_ObjectsFlamesMeshes)->Unit(benchmark::kMicrosecond);

// The same two frames with water standing on hills, so that the flow step
// does real work in every cell it reaches.
void BM_PaintScene_HillsWithWater(benchmark::State& state) {
    auto w = Prepared(false);
    ts::scenes::Hills(*w);
    ts::NullGl gl;
    for (auto _ : state) {
        ts::PaintScene(*w, gl);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PaintScene_HillsWithWater)->Unit(benchmark::kMicrosecond);

}  // namespace
