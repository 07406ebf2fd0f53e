// One real paint on llvmpipe at 1920 x 1080 into an offscreen framebuffer:
// the scene pass plus glFinish, for three scenes, through the direct sink, the
// batching sink with only its view-volume test ("Batching"), and the batching
// sink with every rule that leaves out what cannot change a pixel ("Fast"),
// in one run. Needs an X display: run under Xvfb, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" build/bench/terrain-bench-gl
// and on two cores:
//   LP_NUM_THREADS=2 taskset -c 0,1 xvfb-run -a ... build/bench/terrain-bench-gl
// "Time" is wall-clock time, "CPU" the CPU time of the whole process, the
// scene pass and llvmpipe's rasterising threads together: on a loaded
// machine the CPU time is the steadier figure. With TS_BENCH_CPU=thread the
// CPU column is the painting thread's alone.
// The size can be changed with TS_BENCH_SIZE=WIDTHxHEIGHT.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "render/qt/offscreen_gl.h"
#include "render/gl/batching_gl.h"
#include "render/gl/direct_gl.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "support/scene_worlds.h"

namespace {

int g_width = 1920, g_height = 1080;

enum class SinkKind { Direct, Batching, Fast };

void BM_Paint(benchmark::State& state, ts::World* world, SinkKind kind) {
    ts::DirectGl direct;
    ts::BatchingGl batching(ts::BatchingGl::kViewVolume);
    ts::BatchingGl fast;
    ts::GlSink& sink = kind == SinkKind::Direct     ? static_cast<ts::GlSink&>(direct)
                       : kind == SinkKind::Batching ? static_cast<ts::GlSink&>(batching)
                                                    : static_cast<ts::GlSink&>(fast);
    ts::PaintScene(*world, sink);  // warm-up: first-use costs of the driver and the sink
    glFinish();
    for (auto _ : state) {
        ts::PaintScene(*world, sink);
        glFinish();
    }
    if (kind != SinkKind::Direct) {
        ts::BatchingGl& b = kind == SinkKind::Batching ? batching : fast;
        b.ResetStats();
        ts::PaintScene(*world, b);
        glFinish();
        state.counters["draws"] = static_cast<double>(b.stats().drawCalls);
        state.counters["verts"] = static_cast<double>(b.stats().verticesDrawn);
        state.counters["culled"] = static_cast<double>(b.stats().primitivesCulled);
        state.counters["hidden"] = static_cast<double>(b.stats().primitivesHidden);
    }
    if (glGetError() != GL_NO_ERROR) state.SkipWithError("GL error during the paint");
}

// A copy of `base` with its own object table (the copy's entries would point
// into the original's pool).
std::unique_ptr<ts::World> CopyWithoutObjects(const ts::World& base) {
    auto w = std::make_unique<ts::World>(base);
    w->PolygonPool.clear();
    for (auto& e : w->ObjectTable) e.Head = e.Tail = e.Cursor = nullptr;
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* size = std::getenv("TS_BENCH_SIZE")) {
        std::sscanf(size, "%dx%d", &g_width, &g_height);
    }
    QGuiApplication app(argc, argv);
    ts::offscreen::Context context;
    if (!context.Create()) {
        std::fprintf(stderr, "no OpenGL context (is there an X display?)\n");
        return 1;
    }
    auto fbo = ts::offscreen::Framebuffer(g_width, g_height);
    std::printf("GL_RENDERER: %s, %d x %d\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), g_width, g_height);

    auto start = ts::scenes::StartView();
    {
        ts::DirectGl gl;
        ts::scenes::PatternLoader loader;
        ts::offscreen::StartUpState(*start, gl, loader, g_width, g_height);
        ts::scenes::UploadObjectTextures(*start, gl, loader);
    }
    // The flooded field: the water has had some frames to spread.
    auto flooded = CopyWithoutObjects(*start);
    ts::scenes::FloodedFrame(*flooded);
    {
        ts::NullGl idle;
        for (int i = 0; i < 20; ++i) ts::PaintScene(*flooded, idle);
    }
    auto busy = CopyWithoutObjects(*start);
    ts::scenes::PopulateInView(*busy);

    // TS_BENCH_CPU=thread: the CPU column is the painting thread's alone (the
    // scene pass, the sink and the driver's work on that thread).
    const char* cpu = std::getenv("TS_BENCH_CPU");
    const bool processCpu = cpu == nullptr || std::string(cpu) != "thread";

    struct Entry {
        const char* name;
        ts::World* world;
    };
    const Entry scenes[] = {{"StartView", start.get()},
                            {"Flooded", flooded.get()},
                            {"Busy", busy.get()}};
    const std::pair<const char*, SinkKind> sinks[] = {{"DirectGl", SinkKind::Direct},
                                                      {"Batching", SinkKind::Batching},
                                                      {"Fast", SinkKind::Fast}};
    for (const Entry& scene : scenes) {
        for (const auto& [sinkName, kind] : sinks) {
            const std::string name = std::string("Paint/") + scene.name + "/" + sinkName;
            auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Paint, scene.world, kind)
                          ->Unit(benchmark::kMillisecond)
                          ->UseRealTime();
            if (processCpu) b->MeasureProcessCPUTime();
        }
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
