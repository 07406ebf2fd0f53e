#include <gtest/gtest.h>

#include <limits>

#include "fake_host.h"
#include "input/frame_edit.h"
#include "render/recording_gl.h"
#include "support/test_support.h"

namespace ts {
namespace {

class FrameEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ApplyStartValues(*w);
        w->HeightMap[10][10] = 0;  // the start values' raised node would blur the sums
    }

    int64_t HeightSum() const {
        int64_t s = 0;
        for (const auto& row : w->HeightMap)
            for (int32_t h : row) s += h;
        return s;
    }
    WaterReal WaterSum() const {
        WaterReal s = 0;
        for (const auto& row : w->WaterDepth)
            for (WaterReal d : row) s += d;
        return s;
    }

    std::unique_ptr<World> w = test::NewWorld();
};

TEST_F(FrameEditTest, RaiseLowerAndPourTouchTheSixteenNodesOfSize3) {
    redactramk(*w, 2);
    EXPECT_EQ(HeightSum(), 16);
    for (int x = 20; x <= 23; ++x)
        for (int z = 0; z <= 3; ++z) EXPECT_EQ(w->HeightMap[x][z], 1) << x << "," << z;
    redactramk(*w, 3);
    redactramk(*w, 3);
    EXPECT_EQ(HeightSum(), -16);
    EXPECT_EQ(w->HeightMap[23][3], -1);
    EXPECT_EQ(w->HeightMap[24][3], 0);
    EXPECT_EQ(w->HeightMap[23][4], 0);

    redactramk(*w, 5);
    EXPECT_EQ(WaterSum(), 800);
    EXPECT_EQ(w->WaterDepth[20][0], 50);
    EXPECT_EQ(w->WaterDepth[23][3], 50);
}

TEST_F(FrameEditTest, SizeZeroIsOneNodeAndNegativeSizesNone) {
    w->FrameSize = 0;
    w->FrameX = 7;
    w->FrameZ = 9;
    redactramk(*w, 2);
    redactramk(*w, 5);
    EXPECT_EQ(w->HeightMap[7][9], 1);
    EXPECT_EQ(HeightSum(), 1);
    EXPECT_EQ(w->WaterDepth[7][9], 50);
    EXPECT_EQ(WaterSum(), 50);

    for (int32_t size : {-1, -2, std::numeric_limits<int32_t>::min()}) {
        w->FrameSize = size;
        redactramk(*w, 2);
        redactramk(*w, 3);
        redactramk(*w, 3);
        redactramk(*w, 5);
        EXPECT_EQ(HeightSum(), 1) << size;
        EXPECT_EQ(WaterSum(), 50) << size;
    }
}

TEST_F(FrameEditTest, ModesWithoutATaskChangeNothing) {
    w->HeightMap[21][1] = 5;
    w->WaterDepth[22][2] = 3;
    auto heights = std::make_unique<Grid<int32_t>>(w->HeightMap);
    auto water = std::make_unique<Grid<WaterReal>>(w->WaterDepth);
    auto objects = std::make_unique<Grid<int32_t>>(w->CellObject);
    for (int mode = 0; mode <= 255; ++mode) {
        if (mode == 1 || mode == 2 || mode == 3 || mode == 5) continue;
        redactramk(*w, static_cast<uint8_t>(mode));
    }
    // Mode 1 draws only; without a sink it draws nothing.
    redactramk(*w, 1);
    EXPECT_TRUE(*heights == w->HeightMap);
    EXPECT_TRUE(*water == w->WaterDepth);
    EXPECT_TRUE(*objects == w->CellObject);
}

TEST_F(FrameEditTest, ModeOneDrawsTheFrameThroughTheSink) {
    RecordingGl gl;
    auto heights = std::make_unique<Grid<int32_t>>(w->HeightMap);
    redactramk(*w, 1, &gl);
    EXPECT_EQ(gl.Count(GlOp::Begin), 9u);
    EXPECT_EQ(gl.Count(GlOp::Vertex), 36u);
    EXPECT_TRUE(*heights == w->HeightMap);
    gl.Clear();
    redactramk(*w, 2, &gl);  // editing modes draw nothing
    EXPECT_EQ(gl.Count(GlOp::Begin), 0u);
}

TEST_F(FrameEditTest, NodesOutsideTheGridAreSkipped) {
    struct Case {
        int32_t x, z, size;
        int64_t nodes;  // nodes of the frame inside the grid
    } cases[] = {
        {-2, 0, 3, 2 * 4},
        {510, 510, 3, 2 * 2},
        {511, 511, 0, 1},
        {512, 0, 3, 0},
        {-4, 0, 3, 0},
        {0, -100, 600, 512 * 501},
        {-1000, -1000, 5000, 512 * 512},
        {-1000, -1000, std::numeric_limits<int32_t>::max(), 512 * 512},
        {std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max(), 0},
        {std::numeric_limits<int32_t>::min(), 0, std::numeric_limits<int32_t>::max(), 0},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.z << " size " << c.size);
        auto fresh = test::NewWorld();
        w.swap(fresh);
        w->FrameX = c.x;
        w->FrameZ = c.z;
        w->FrameSize = c.size;
        redactramk(*w, 2);
        redactramk(*w, 5);
        EXPECT_EQ(HeightSum(), c.nodes);
        EXPECT_EQ(WaterSum(), 50.0 * static_cast<double>(c.nodes));
        redactramk(*w, 3);
        EXPECT_EQ(HeightSum(), 0);
    }
}

TEST_F(FrameEditTest, HeightsWrapInsteadOfOverflowing) {
    w->FrameSize = 0;
    w->FrameX = 20;
    w->HeightMap[20][0] = std::numeric_limits<int32_t>::max();
    redactramk(*w, 2);
    EXPECT_EQ(w->HeightMap[20][0], std::numeric_limits<int32_t>::min());
    redactramk(*w, 3);
    EXPECT_EQ(w->HeightMap[20][0], std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace ts
