// The frame clock's rules: ground follow, the animation cycle, the FPS text,
// the camera-step labels and the repaint interval arithmetic.

#include <gtest/gtest.h>

#include <limits>

#include "shell/frame_clock.h"
#include "support/test_support.h"

namespace ts {
namespace {

TEST(GroundFollow, SetsTheEyeOneCellAboveTheGroundAndWater) {
    struct Case {
        const char* what;
        uint8_t orbit;
        Extended camX, camZ;
        int32_t camCellX, camCellZ;
        int32_t nodeX;    // the node column the camera rounds to
        int32_t height;   // at (nodeX, camZ / 10)
        WaterReal water;  // at the camera cell of the last paint
        Extended expected;
    } cases[] = {
        {"flat ground", 1, 300, 300, 30, 30, 30, 0, 0, -10},
        {"height 40", 1, 300, 300, 30, 30, 30, 40, 0, -50},
        {"water on the camera cell", 1, 300, 300, 30, 30, 30, 40, 2.5, -52.5L},
        {"30.5 rounds to 30", 1, 305, 300, 30, 30, 30, 40, 0, -50},
        {"31.5 rounds to 32", 1, 315, 300, 32, 30, 32, 40, 0, -50},
        {"lowest height, no overflow", 1, 300, 300, 30, 30, 30,
         std::numeric_limits<int32_t>::min(), 0, 2147483638.0L},
        {"mode 0 never touches CamY", 0, 300, 300, 30, 30, 30, 40, 0, -7},
        {"camera node outside the grid", 1, -100, 300, 30, 30, -10, 40, 0, -7},
        {"camera node beyond 511", 1, 300, 5120, 30, 30, 30, 40, 0, -7},
        {"camera cell outside the grid", 1, 300, 300, 30, 600, 30, 40, 0, -7},
    };
    for (const auto& c : cases) {
        auto w = test::NewWorld();
        w->OrbitMode = c.orbit;
        w->CamX = c.camX;
        w->CamZ = c.camZ;
        w->CamY = -7;
        w->CamCellX = c.camCellX;
        w->CamCellZ = c.camCellZ;
        const auto b = static_cast<int32_t>(c.camZ / 10);
        auto set = [](auto& grid, int32_t x, int32_t z, auto v) {
            if (x >= 0 && x < kGridSize && z >= 0 && z < kGridSize)
                grid[static_cast<size_t>(x)][static_cast<size_t>(z)] = v;
        };
        // The neighbouring nodes are far higher, so a wrong rounding shows.
        for (int32_t x = c.nodeX - 1; x <= c.nodeX + 1; ++x) set(w->HeightMap, x, b, 999);
        set(w->HeightMap, c.nodeX, b, c.height);
        set(w->WaterLevel, c.camCellX, c.camCellZ, c.water);
        Timer1GroundFollow(*w);
        EXPECT_EQ(w->CamY, c.expected) << c.what;
        Timer1GroundFollow(*w);  // every tick gives the same
        EXPECT_EQ(w->CamY, c.expected) << c.what;
    }
}

TEST(AnimationStep, Cycles361TicksWith360Included) {
    auto w = test::NewWorld();
    for (int i = 0; i < 360; ++i) Timer1AnimationStep(*w);
    EXPECT_EQ(w->AnimAngle, 360);
    Timer1AnimationStep(*w);
    EXPECT_EQ(w->AnimAngle, 0);
    Timer1AnimationStep(*w);
    EXPECT_EQ(w->AnimAngle, 1);
}

TEST(FpsCaption, ShowsTheFramesAndResetsTheCount) {
    auto w = test::NewWorld();
    EXPECT_EQ(Timer2Caption(*w), "реал. FPS=0");
    w->FrameCount = 27;
    EXPECT_EQ(Timer2Caption(*w), "реал. FPS=27");
    EXPECT_EQ(w->FrameCount, 0);
    EXPECT_EQ(Timer2Caption(*w), "реал. FPS=0");
}

TEST(StepLabels, EachShowsTheValueOfItsOwnClick) {
    auto w = test::NewWorld();
    w->CamStep = 2;
    EXPECT_EQ(Label1Click(*w), "1");
    EXPECT_EQ(w->CamStep, 1);
    EXPECT_EQ(Label2Click(*w), "2");
    EXPECT_EQ(w->CamStep, 2);
    w->CamStep = 0;
    EXPECT_EQ(Label1Click(*w), "-1");
    // No bounds: the 32-bit step wraps rather than overflowing.
    w->CamStep = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(Label1Click(*w), "2147483647");
    EXPECT_EQ(Label2Click(*w), "-2147483648");
}

TEST(IntervalLabels, WorkModulo2To32) {
    uint32_t interval = 20;
    interval = Label6Interval(interval);
    EXPECT_EQ(interval, 10u);
    interval = Label6Interval(interval);
    EXPECT_EQ(interval, 0u);  // stops the timer
    interval = Label6Interval(interval);
    EXPECT_EQ(interval, 4294967286u);
    interval = Label5Interval(interval);
    EXPECT_EQ(interval, 0u);
    interval = Label5Interval(interval);
    EXPECT_EQ(interval, 10u);
}

}  // namespace
}  // namespace ts
