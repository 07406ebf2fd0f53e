#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "sim/water.h"
#include "support/literal_flow.h"
#include "support/test_support.h"

// Every allocation of this test program is counted, so that a test can show
// that the flow step makes none.
namespace {
long long g_allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes the free() of a replaced operator delete for a mismatch with new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace ts {
namespace {

constexpr int32_t kX = 40, kZ = 60;  // the block of the single-call cases

// The step written out literally (support/literal_flow.h): the program's step
// must give the same bits.
void LiteralStep(World& w, int32_t x, int32_t z) {
    test::LiteralStep(w.HeightMap, w.WaterDepth, w.WaterLevel, x, z);
}

// Total water over the whole grid, summed in extended precision.
long double TotalDepth(const World& w) {
    long double sum = 0;
    for (const auto& row : w.WaterDepth)
        for (WaterReal d : row) sum += d;
    return sum;
}

// A random field over nodes 0..160: gentle terrain with steep walls and deep
// pits, dry nodes, thin films and deep water.
void RandomField(World& w, std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> gentle(-30, 30), kind(0, 19);
    std::uniform_real_distribution<double> film(0.0, 0.1), deep(0.0, 120.0);
    for (int x = 0; x <= 160; ++x) {
        for (int z = 0; z <= 160; ++z) {
            const int k = kind(rng);
            w.HeightMap[x][z] = k == 0 ? 900 : k == 1 ? -1200 : gentle(rng);
            const int wk = kind(rng);
            w.WaterDepth[x][z] = static_cast<WaterReal>(wk < 6 ? 0.0 : wk < 9 ? film(rng) : deep(rng));
            w.WaterLevel[x][z] = 0;
        }
    }
}

struct Node {
    int dx, dz;  // offset from the block's node (kX, kZ)
    int32_t height;
    long double depth;
};

struct Expect {
    int dx, dz;
    long double depth, level;
};

struct StepCase {
    std::string name;
    std::vector<Node> before;  // nodes not listed: height 0, depth 0
    std::vector<Expect> after;
    int ulps;  // 0: every bit; otherwise the allowed distance in units of the last place
};

bool Near(WaterReal got, long double want, int ulps) {
    const auto w = static_cast<WaterReal>(want);
    if (ulps == 0) return got == w;
    const WaterReal tol = static_cast<WaterReal>(ulps) * std::numeric_limits<WaterReal>::epsilon() *
                          std::max<WaterReal>(std::fabs(w), 1);
    return std::fabs(got - w) <= tol;
}

TEST(RaschetHHidro, OneCallGivesTheNumbersOfTheFlowRule) {
    const std::vector<StepCase> cases = {
        {"flat ground, 40 on (x, z)",
         {{0, 0, 0, 40}},
         {{0, 0, 10.46875L, 10.46875L},
          {0, 1, 10.234375L, 10.234375L},
          {1, 0, 9.6484375L, 9.6484375L},
          {1, 1, 9.6484375L, 9.6484375L}},
         0},
        // Nodes (x+1, z) and (x+1, z+1) are walls at 1000 that take no water,
        // so only the pair (x, z) / (x, z+1) moves anything.
        {"4 on the higher node of a 10-step moves down whole",
         {{0, 0, 0, 0}, {0, 1, 10, 4}, {1, 0, 1000, 0}, {1, 1, 1000, 0}},
         {{0, 0, 4, 4}, {0, 1, 0, 999.7L}, {1, 0, 0, 999.7L}, {1, 1, 0, 999.7L}},
         0},
        {"30 on the higher node of a 10-step levels at 20",
         {{0, 0, 0, 0}, {0, 1, 10, 30}, {1, 0, 1000, 0}, {1, 1, 1000, 0}},
         {{0, 0, 20, 20}, {0, 1, 10, 20}, {1, 0, 0, 999.7L}, {1, 1, 0, 999.7L}},
         0},
        {"the lower node first in the pair: 30 on the higher (x, z)",
         {{0, 0, 10, 30}, {0, 1, 0, 0}, {1, 0, 1000, 0}, {1, 1, 1000, 0}},
         {{0, 0, 10, 20}, {0, 1, 20, 20}, {1, 0, 0, 999.7L}, {1, 1, 0, 999.7L}},
         0},
        {"thin dry films take their level from (x+1, z+1)",
         {{1, 1, 20, 0.2L}},
         {{0, 0, 0.075L, 19.775L},
          {0, 1, 0.0625L, 19.7625L},
          {1, 0, 0.0625L, 19.7625L},
          {1, 1, 0, 19.7L}},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = test::NewWorld();
        for (const auto& n : c.before) {
            w->HeightMap[kX + n.dx][kZ + n.dz] = n.height;
            w->WaterDepth[kX + n.dx][kZ + n.dz] = static_cast<WaterReal>(n.depth);
        }
        RaschetHHidro(*w, kX, kZ, 1.0L);
        for (const auto& e : c.after) {
            const WaterReal d = w->WaterDepth[kX + e.dx][kZ + e.dz];
            const WaterReal l = w->WaterLevel[kX + e.dx][kZ + e.dz];
            EXPECT_TRUE(Near(d, e.depth, c.ulps))
                << "depth at +" << e.dx << ",+" << e.dz << ": " << static_cast<double>(d);
            EXPECT_TRUE(Near(l, e.level, c.ulps))
                << "level at +" << e.dx << ",+" << e.dz << ": " << static_cast<double>(l);
        }
    }
}

TEST(RaschetHHidro, ABlockAtMostAtTheDryThresholdIsLeftAlone) {
    auto w = test::NewWorld();
    const int32_t heights[2][2] = {{0, 30}, {-20, 7}};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            w->HeightMap[kX + i][kZ + j] = heights[i][j];
            w->WaterDepth[kX + i][kZ + j] = i == j ? DryThreshold : 0.05;
            w->WaterLevel[kX + i][kZ + j] = 123.0 + i * 2 + j;
        }
    }
    const auto before = *w;
    RaschetHHidro(*w, kX, kZ, 1.0L);
    EXPECT_EQ(0, std::memcmp(&before.WaterDepth, &w->WaterDepth, sizeof w->WaterDepth));
    EXPECT_EQ(0, std::memcmp(&before.WaterLevel, &w->WaterLevel, sizeof w->WaterLevel));

    // Just above the threshold the block runs: the water goes down to -20.
    w->WaterDepth[kX][kZ + 1] = std::nextafter(DryThreshold, WaterReal(1));
    RaschetHHidro(*w, kX, kZ, 1.0L);
    EXPECT_NE(w->WaterDepth[kX][kZ + 1], std::nextafter(DryThreshold, WaterReal(1)));
    EXPECT_GT(w->WaterDepth[kX + 1][kZ], 0.05);
    EXPECT_EQ(w->WaterLevel[kX + 1][kZ], -20 + w->WaterDepth[kX + 1][kZ]);
}

TEST(RaschetHHidro, GivesTheBitsOfTheLiteralRuleOverManySweeps) {
    std::mt19937 rng(4711);
    auto fast = test::NewWorld();
    auto literal = test::NewWorld();
    for (int field = 0; field < 3; ++field) {
        RandomField(*fast, rng);
        *literal = *fast;
        for (int sweep = 0; sweep < 20; ++sweep) {
            FlowSweep(*fast);
            for (int32_t z = 1; z <= 150; ++z)
                for (int32_t x = 1; x <= 150; ++x) LiteralStep(*literal, x, z);
            ASSERT_EQ(0, std::memcmp(&fast->WaterDepth, &literal->WaterDepth, sizeof fast->WaterDepth))
                << "field " << field << ", sweep " << sweep;
            ASSERT_EQ(0, std::memcmp(&fast->WaterLevel, &literal->WaterLevel, sizeof fast->WaterLevel))
                << "field " << field << ", sweep " << sweep;
        }
    }
}

// Over many sweeps of random fields the water neither grows nor shrinks beyond
// the rounding of the pair rule, no depth goes negative, and every node that
// holds more than the dry threshold shows its own height plus its depth.
TEST(FlowSweep, KeepsTheWaterAndNoDepthGoesNegative) {
    constexpr long double kMaxRelativeError = 1e-14L;
    std::mt19937 rng(20240604);
    auto w = test::NewWorld();
    long double worst = 0;
    for (int field = 0; field < 4; ++field) {
        RandomField(*w, rng);
        const long double start = TotalDepth(*w);
        ASSERT_GT(start, 0);
        for (int sweep = 0; sweep < 250; ++sweep) {
            FlowSweep(*w);
            if (sweep % 25 != 24) continue;
            worst = std::max(worst, std::fabs(TotalDepth(*w) - start) / start);
            for (int x = 0; x < kGridSize; ++x) {
                for (int z = 0; z < kGridSize; ++z) {
                    const WaterReal d = w->WaterDepth[x][z];
                    ASSERT_GE(d, 0) << x << "," << z;
                    if (x >= 1 && x <= 151 && z >= 1 && z <= 151 && d > DryThreshold) {
                        ASSERT_EQ(w->WaterLevel[x][z], static_cast<WaterReal>(w->HeightMap[x][z]) + d)
                            << x << "," << z;
                    }
                }
            }
        }
    }
    EXPECT_LE(worst, kMaxRelativeError);
    char text[32];
    std::snprintf(text, sizeof text, "%.3Lg", worst);
    RecordProperty("worst_relative_mass_error", text);
}

TEST(FlowSweep, AllocatesNothing) {
    std::mt19937 rng(7);
    auto w = test::NewWorld();
    RandomField(*w, rng);
    const long long before = g_allocations;
    for (int i = 0; i < 3; ++i) FlowSweep(*w);
    ClearAllWater(*w);
    FlowSweep(*w);
    EXPECT_EQ(g_allocations, before);
    auto probe = std::make_unique<int>(1);  // the counter itself does count
    EXPECT_EQ(g_allocations, before + 1);
}

TEST(FlowSweep, NodesOutsideTheSweptRangeNeverMove) {
    auto w = test::NewWorld();
    const int32_t kept[][2] = {{0, 40}, {40, 0}, {0, 0}, {152, 40}, {40, 152}, {152, 152}, {300, 7}};
    for (const auto& n : kept) {
        w->WaterDepth[n[0]][n[1]] = 50;
        w->HeightMap[n[0]][n[1]] = 10;
    }
    // Wet neighbours inside the range, lower, so that water would run away.
    const int32_t inside[][2] = {{1, 40}, {40, 1}, {151, 40}, {40, 151}, {151, 151}};
    for (const auto& n : inside) w->WaterDepth[n[0]][n[1]] = 50;
    for (int i = 0; i < 10; ++i) FlowSweep(*w);
    for (const auto& n : kept) {
        EXPECT_EQ(w->WaterDepth[n[0]][n[1]], 50) << n[0] << "," << n[1];
        EXPECT_EQ(w->WaterLevel[n[0]][n[1]], 0) << n[0] << "," << n[1];
    }
    EXPECT_NE(w->WaterDepth[151][151], 50);  // the edge of the range does move
    EXPECT_GT(w->WaterDepth[150][150], 0);
}

TEST(RaschetHHidro, ABlockReachingOutsideTheGridIsSkipped) {
    auto w = test::NewWorld();
    w->WaterDepth[510][510] = 50;
    w->WaterDepth[511][511] = 50;
    w->WaterDepth[0][0] = 50;
    const auto before = *w;
    const int32_t outside[][2] = {{511, 3}, {3, 511}, {-1, 0}, {0, -1}, {511, 511},
                                  {std::numeric_limits<int32_t>::min(), 0}};
    for (const auto& c : outside) RaschetHHidro(*w, c[0], c[1], 1.0L);
    EXPECT_EQ(0, std::memcmp(&before.WaterDepth, &w->WaterDepth, sizeof w->WaterDepth));
    EXPECT_EQ(0, std::memcmp(&before.WaterLevel, &w->WaterLevel, sizeof w->WaterLevel));
    RaschetHHidro(*w, 510, 510, 1.0L);  // the last block inside the grid runs
    EXPECT_GT(w->WaterDepth[510][511], 20);
    EXPECT_EQ(w->WaterLevel[511][510], w->WaterDepth[511][510]);
}

// Smallest and largest x and z of the nodes that hold any water.
struct Extent {
    int minX = kGridSize, maxX = -1, minZ = kGridSize, maxZ = -1;
};
Extent WetExtent(const World& w) {
    Extent e;
    for (int x = 0; x < kGridSize; ++x) {
        for (int z = 0; z < kGridSize; ++z) {
            if (w.WaterDepth[x][z] > 0) {
                e.minX = std::min(e.minX, x);
                e.maxX = std::max(e.maxX, x);
                e.minZ = std::min(e.minZ, z);
                e.maxZ = std::max(e.maxZ, z);
            }
        }
    }
    return e;
}

// The sweep runs x fastest, both increasing, over blocks that share nodes:
// water taken into a node is carried on by the next call towards larger x and
// larger z, while towards smaller z it gets one node per sweep. Towards smaller
// x it also gets one node per row of calls; as each node row is in the blocks
// of two rows of calls, that is two nodes in the row of the source and one more
// for every row further up in z.
TEST(FlowSweep, WaterRunsFarTowardsLargerIndicesAndOneNodeBackPerRowOfCalls) {
    constexpr int X = 75, Z = 75;
    for (WaterReal poured : {50.0, 1000.0, 1e6}) {
        SCOPED_TRACE(static_cast<double>(poured));
        auto w = test::NewWorld();
        w->WaterDepth[X][Z] = poured;
        FlowSweep(*w);
        const Extent e = WetExtent(*w);
        EXPECT_GE(e.maxX, X + 8);
        EXPECT_GE(e.maxZ, Z + 5);
        EXPECT_EQ(e.minZ, Z - 1);
        for (int z = Z - 1; z < kGridSize; ++z) {
            const int back = z == Z - 1 ? 1 : 2 + (z - Z);
            for (int x = 0; x < X - back; ++x)
                ASSERT_EQ(w->WaterDepth[x][z], 0) << x << "," << z;
        }
        EXPECT_GT(w->WaterDepth[X - 1][Z - 1], 0);
        EXPECT_GT(w->WaterDepth[X - 2][Z], 0);
    }
    // Sweep after sweep the front towards smaller z moves one node, while the
    // front towards larger x and z runs many.
    auto w = test::NewWorld();
    w->WaterDepth[X][Z] = 1e6;
    for (int sweep = 1; sweep <= 6; ++sweep) {
        FlowSweep(*w);
        const Extent e = WetExtent(*w);
        EXPECT_EQ(e.minZ, Z - sweep) << "sweep " << sweep;
        EXPECT_GE(e.maxZ - Z, 4 * sweep) << "sweep " << sweep;
        EXPECT_GE(e.maxX - X, 4 * sweep) << "sweep " << sweep;
    }
}

TEST(ClearAllWater, ClearsTheCornerOf200NodesAndKeepsTheRest) {
    auto w = test::NewWorld();
    for (int x = 0; x < kGridSize; ++x) {
        for (int z = 0; z < kGridSize; ++z) {
            w->WaterDepth[x][z] = 7.5;
            w->WaterLevel[x][z] = -3.25;
            w->HeightMap[x][z] = 12;
        }
    }
    ClearAllWater(*w);
    for (int x = 0; x < kGridSize; ++x) {
        for (int z = 0; z < kGridSize; ++z) {
            const bool inside = x < 200 && z < 200;
            ASSERT_EQ(w->WaterDepth[x][z], inside ? 0 : 7.5) << x << "," << z;
            ASSERT_EQ(w->WaterLevel[x][z], inside ? 0 : -3.25) << x << "," << z;
        }
    }
    // The next sweep finds nothing to do there: the levels stay exactly 0.
    FlowSweep(*w);
    for (int x = 0; x < 200; ++x)
        for (int z = 0; z < 200; ++z) ASSERT_EQ(w->WaterLevel[x][z], 0) << x << "," << z;
}

}  // namespace
}  // namespace ts
