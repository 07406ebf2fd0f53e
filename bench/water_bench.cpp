// Cost of one water sweep (the 150 x 150 flow steps of a frame) in the two
// candidate real types of the water grids, against two references on the same
// data: a loop that only reads the depths a dry sweep must test, and a plain
// loop that applies the 16 pair rules straight as the flow rule reads them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "sim/water.h"
#include "support/literal_flow.h"

namespace ts {
namespace {

template <class Real>
struct Field {
    Grid<int32_t> height{};
    Grid<Real> depth{};
    Grid<Real> level{};
};

enum class Terrain { Dry, WetFlat, WetRough };

// Dry: no water at all. WetFlat: level ground, every node 5..100 deep.
// WetRough: heights -30..30 with walls of 900 and pits of -1200, every node
// 0.2..100 deep, so the pair rule's cases come in no predictable order.
template <class Real>
std::unique_ptr<Field<Real>> MakeField(Terrain t) {
    auto f = std::make_unique<Field<Real>>();
    std::mt19937 rng(99);
    std::uniform_int_distribution<int32_t> gentle(-30, 30), kind(0, 19);
    std::uniform_real_distribution<double> deep(5.0, 100.0), any(0.2, 100.0);
    for (int x = 0; x <= 160; ++x) {
        for (int z = 0; z <= 160; ++z) {
            if (t == Terrain::Dry) continue;
            if (t == Terrain::WetFlat) {
                f->depth[x][z] = static_cast<Real>(deep(rng));
            } else {
                const int k = kind(rng);
                f->height[x][z] = k == 0 ? 900 : k == 1 ? -1200 : gentle(rng);
                f->depth[x][z] = static_cast<Real>(any(rng));
            }
        }
    }
    return f;
}

// Puts back the water of the swept nodes 0..152 so that every timed sweep
// starts from the same data.
template <class Real>
void Restore(Field<Real>& f, const Field<Real>& from) {
    for (int x = 0; x <= 152; ++x) {
        std::memcpy(f.depth[x].data(), from.depth[x].data(), 153 * sizeof(Real));
        std::memcpy(f.level[x].data(), from.level[x].data(), 153 * sizeof(Real));
    }
}

// Reference: the pair rule as it reads, on the grids in place, both levels
// written for every pair.
template <class Real>
void LiteralSweep(Field<Real>& f) {
    test::LiteralSweep(f.height, f.depth, f.level);
}

template <class Real>
void RunSweeps(benchmark::State& state, Terrain t, void (*sweep)(Field<Real>&)) {
    auto f = MakeField<Real>(t);
    const auto start = MakeField<Real>(t);
    for (auto _ : state) {
        state.PauseTiming();
        Restore(*f, *start);
        state.ResumeTiming();
        sweep(*f);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFlowCells * kFlowCells,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Real>
void Step(Field<Real>& f) {
    FlowSweepOf(f.height, f.depth, f.level);
}

// The step on a dry field.
template <class Real>
void BM_SweepDry(benchmark::State& state) {
    RunSweeps<Real>(state, Terrain::Dry, Step<Real>);
}

// Reference for the dry sweep: read the four depths of every block in the
// sweep's order and fold them into one value, nothing else.
template <class Real>
void BM_ReadDepthsDry(benchmark::State& state) {
    const auto f = MakeField<Real>(Terrain::Dry);
    for (auto _ : state) {
        Real top = 0;
        for (int32_t z = 1; z <= kFlowCells; ++z) {
            for (int32_t x = 1; x <= kFlowCells; ++x) {
                const Real m = std::max(std::max(f->depth[x][z], f->depth[x][z + 1]),
                                        std::max(f->depth[x + 1][z], f->depth[x + 1][z + 1]));
                top = std::max(top, m);
            }
        }
        benchmark::DoNotOptimize(top);
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFlowCells * kFlowCells,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Real>
void BM_SweepWetFlat(benchmark::State& state) {
    RunSweeps<Real>(state, Terrain::WetFlat, Step<Real>);
}
template <class Real>
void BM_ReferenceWetFlat(benchmark::State& state) {
    RunSweeps<Real>(state, Terrain::WetFlat, LiteralSweep<Real>);
}
template <class Real>
void BM_SweepWetRough(benchmark::State& state) {
    RunSweeps<Real>(state, Terrain::WetRough, Step<Real>);
}
template <class Real>
void BM_ReferenceWetRough(benchmark::State& state) {
    RunSweeps<Real>(state, Terrain::WetRough, LiteralSweep<Real>);
}

// The program's own path: the 22,500 calls of RaschetHHidro on the World.
void BM_WorldSweep(benchmark::State& state, Terrain t) {
    auto w = std::make_unique<World>();
    const auto start = MakeField<WaterReal>(t);
    w->HeightMap = start->height;
    for (auto _ : state) {
        state.PauseTiming();
        for (int x = 0; x <= 152; ++x) {
            std::memcpy(w->WaterDepth[x].data(), start->depth[x].data(), 153 * sizeof(WaterReal));
            std::memcpy(w->WaterLevel[x].data(), start->level[x].data(), 153 * sizeof(WaterReal));
        }
        state.ResumeTiming();
        FlowSweep(*w);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFlowCells * kFlowCells,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_TEMPLATE(BM_SweepDry, double);
BENCHMARK_TEMPLATE(BM_ReadDepthsDry, double);
BENCHMARK_TEMPLATE(BM_SweepWetFlat, double);
BENCHMARK_TEMPLATE(BM_ReferenceWetFlat, double);
BENCHMARK_TEMPLATE(BM_SweepWetRough, double);
BENCHMARK_TEMPLATE(BM_ReferenceWetRough, double);
BENCHMARK_TEMPLATE(BM_SweepDry, long double);
BENCHMARK_TEMPLATE(BM_ReadDepthsDry, long double);
BENCHMARK_TEMPLATE(BM_SweepWetFlat, long double);
BENCHMARK_TEMPLATE(BM_ReferenceWetFlat, long double);
BENCHMARK_TEMPLATE(BM_SweepWetRough, long double);
BENCHMARK_TEMPLATE(BM_ReferenceWetRough, long double);
BENCHMARK_CAPTURE(BM_WorldSweep, Dry, Terrain::Dry);
BENCHMARK_CAPTURE(BM_WorldSweep, WetRough, Terrain::WetRough);

}  // namespace
}  // namespace ts
