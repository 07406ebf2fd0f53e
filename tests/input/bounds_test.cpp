// Long random runs of the key handler against a plain model of what each key
// may write. A write that lands outside the grids, or in the wrong row of one
// (an index past 511 aliases the next row), shows as a difference from the
// model; the sanitizer build catches any access outside the World as well.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fake_host.h"
#include "input/keyboard.h"
#include "input/vk.h"
#include "support/test_support.h"
#include "world/rounding.h"

namespace ts {
namespace {

struct Model {
    std::unique_ptr<World> w = test::NewWorld();
    int64_t frameX = 20, frameZ = 0, frameSize = 3;
    int64_t cellWrites = 0, cellSkips = 0, frameNodesInside = 0, frameNodesOutside = 0;

    // Applies the grid effect of `key`, given the camera after the key.
    void Apply(uint16_t key, const World& real) {
        switch (key) {
            case vk::Up: ++frameZ; break;
            case vk::Down: --frameZ; break;
            case vk::Left: ++frameX; break;
            case vk::Right: --frameX; break;
            case vk::Divide: --frameSize; break;
            case vk::Multiply: ++frameSize; break;
            case vk::Add: Frame(+1, 0); break;
            case vk::Subtract: Frame(-1, 0); break;
            case '9': Frame(0, 50); break;
            case vk::Grave: Cell(real, [&](int x, int z) { w->HeightMap[x][z] = RoundHalfEven(-real.CamY); }); break;
            case '1': case '2': case '3': case '4': case '5':
                Cell(real, [&](int x, int z) { w->CellObject[x][z] = key - '0'; });
                break;
            case vk::Numpad9: case vk::Clear:
                Cell(real, [&](int x, int z) { w->CellObject[x][z] = 4; });
                break;
            case '0': Cell(real, [&](int x, int z) { w->CellObject[x][z] = real.SelectedObject; }); break;
            default: break;
        }
    }

    template <class F>
    void Cell(const World& real, F write) {
        const long double cx = std::nearbyint(real.CamX / 10), cz = std::nearbyint(real.CamZ / 10);
        if (cx >= 0 && cx <= 511 && cz >= 0 && cz <= 511) {
            ++cellWrites;
            write(static_cast<int>(cx), static_cast<int>(cz));
        } else {
            ++cellSkips;
        }
    }

    // Every grid node is tested for membership in the frame.
    void Frame(int32_t dh, WaterReal water) {
        if (frameSize < 0) return;
        const int64_t inside = [&] {
            int64_t n = 0;
            for (int x = 0; x < kGridSize; ++x) {
                if (x < frameX || x > frameX + frameSize) continue;
                for (int z = 0; z < kGridSize; ++z) {
                    if (z < frameZ || z > frameZ + frameSize) continue;
                    w->HeightMap[x][z] += dh;
                    w->WaterDepth[x][z] += water;
                    ++n;
                }
            }
            return n;
        }();
        frameNodesInside += inside;
        frameNodesOutside += (frameSize + 1) * (frameSize + 1) - inside;
    }
};

struct Weighted {
    uint16_t key;
    int weight;
};

void RunKeys(uint32_t seed, const std::vector<Weighted>& keys, int presses, Model& model) {
    std::mt19937 rng(seed);
    std::vector<int> weights;
    for (const auto& k : keys) weights.push_back(k.weight);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    const int32_t steps[] = {2, 37, 500, -400, 6000, 0};
    std::uniform_int_distribution<size_t> pickStep(0, std::size(steps) - 1);

    auto w = test::NewWorld();
    test::ApplyStartValues(*w);
    w->CamX = w->CamZ = 2560;
    test::FakeHost host;
    for (int n = 0; n < presses; ++n) {
        if (n % 97 == 0) w->CamStep = steps[pickStep(rng)];  // the step labels
        if (n % 211 == 0) w->SelectedObject = static_cast<int32_t>(rng() % 1001);
        const uint16_t key = keys[pick(rng)].key;
        FormKeyDown(*w, key, host);
        model.Apply(key, *w);
        if (n % 500 == 499 || n == presses - 1) {
            ASSERT_TRUE(model.w->HeightMap == w->HeightMap) << "after press " << n;
            ASSERT_TRUE(model.w->CellObject == w->CellObject) << "after press " << n;
            ASSERT_TRUE(model.w->WaterDepth == w->WaterDepth) << "after press " << n;
            ASSERT_TRUE(model.w->WaterLevel == w->WaterLevel) << "after press " << n;
            ASSERT_EQ(w->FrameX, model.frameX);
            ASSERT_EQ(w->FrameZ, model.frameZ);
            ASSERT_EQ(w->FrameSize, model.frameSize);
        }
    }
}

const std::vector<Weighted> kMixedKeys = {
    {'W', 6}, {'S', 6}, {'A', 6}, {'D', 6}, {'R', 2}, {'F', 2}, {'Q', 3}, {'E', 3},
    {vk::Grave, 3}, {'1', 1}, {'2', 1}, {'3', 1}, {'4', 1}, {'5', 1}, {vk::Numpad9, 1},
    {vk::Clear, 1}, {'0', 1}, {vk::Up, 3}, {vk::Down, 3}, {vk::Left, 3}, {vk::Right, 3},
    {vk::Divide, 2}, {vk::Multiply, 2}, {vk::Add, 1}, {vk::Subtract, 1}, {'9', 1}, {vk::Home, 1},
};

TEST(InputBounds, LongMixedRunsWriteOnlyInsideTheGrids) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        Model model;
        test::ApplyStartValues(*model.w);
        RunKeys(seed, kMixedKeys, 6000, model);
        // The run went both inside and outside the grid.
        EXPECT_GT(model.cellWrites, 0);
        EXPECT_GT(model.cellSkips, 0);
        EXPECT_GT(model.frameNodesInside, 0);
    }
}

TEST(InputBounds, FrameGrowsFarPastTheGridAndWandersNegative) {
    // Mostly growth and moves toward negative positions, with edits between.
    const std::vector<Weighted> keys = {
        {vk::Multiply, 12}, {vk::Divide, 2}, {vk::Right, 6}, {vk::Down, 6}, {vk::Left, 3},
        {vk::Up, 3}, {vk::Add, 1}, {vk::Subtract, 1}, {'9', 1},
    };
    Model model;
    test::ApplyStartValues(*model.w);
    RunKeys(7, keys, 5000, model);
    EXPECT_GT(model.frameSize, 1000);
    EXPECT_LT(model.frameX, 0);
    EXPECT_LT(model.frameZ, 0);
    EXPECT_GT(model.frameNodesInside, 0);
    EXPECT_GT(model.frameNodesOutside, 0);
}

}  // namespace
}  // namespace ts
