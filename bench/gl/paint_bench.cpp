// One real paint on llvmpipe at 1280 x 1024 into an offscreen framebuffer:
// the scene pass plus glFinish, through the direct sink and through the
// batching sink, in one run. Needs an X display: run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/bench/terrain-bench-gl
// The figures are wall-clock times (llvmpipe rasterises on its own threads).

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <GL/gl.h>

#include <cstdio>
#include <memory>

#include "render/qt/offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/direct_gl.h"
#include "render/scene.h"
#include "support/scene_worlds.h"

namespace {

constexpr int kWidth = 1280, kHeight = 1024;

ts::World* g_start = nullptr;      // the start view
ts::World* g_populated = nullptr;  // 200 object cells, 20 flames, 20 meshes in view

template <class Sink>
void BM_Paint(benchmark::State& state, ts::World* world) {
    Sink sink;
    ts::PaintScene(*world, sink);  // warm-up: first-use costs of the driver and the sink
    glFinish();
    for (auto _ : state) {
        ts::PaintScene(*world, sink);
        glFinish();
    }
    if constexpr (std::is_same_v<Sink, ts::BatchingGl>) {
        sink.ResetStats();
        ts::PaintScene(*world, sink);
        glFinish();
        state.counters["draws"] = static_cast<double>(sink.stats().drawCalls);
        state.counters["verts"] = static_cast<double>(sink.stats().verticesDrawn);
        state.counters["culled"] = static_cast<double>(sink.stats().primitivesCulled);
    }
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the paint");
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    ts::offscreen::Context context;
    if (!context.Create()) {
        std::fprintf(stderr, "no OpenGL context (is there an X display?)\n");
        return 1;
    }
    auto fbo = ts::offscreen::Framebuffer(kWidth, kHeight);
    std::printf("GL_RENDERER: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    auto start = ts::scenes::StartView();
    {
        ts::DirectGl gl;
        ts::scenes::PatternLoader loader;
        ts::offscreen::StartUpState(*start, gl, loader, kWidth, kHeight);
        ts::scenes::UploadObjectTextures(*start, gl, loader);
    }
    auto populated = std::make_unique<ts::World>(*start);
    populated->PolygonPool.clear();  // the copy's entries point into the original's pool
    for (auto& e : populated->ObjectTable) e.Head = e.Tail = e.Cursor = nullptr;
    ts::scenes::PopulateInView(*populated);
    g_start = start.get();
    g_populated = populated.get();

    benchmark::RegisterBenchmark("Paint/StartView/DirectGl", BM_Paint<ts::DirectGl>, g_start)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Paint/StartView/BatchingGl", BM_Paint<ts::BatchingGl>, g_start)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Paint/Objects/DirectGl", BM_Paint<ts::DirectGl>, g_populated)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("Paint/Objects/BatchingGl", BM_Paint<ts::BatchingGl>, g_populated)
        ->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
