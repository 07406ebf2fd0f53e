#include <gtest/gtest.h>

#include "input/mouse.h"
#include "support/test_support.h"

namespace ts {
namespace {

TEST(MouseEdgeTurn, NetChangeAcrossAWindow1000Wide) {
    // a = 10, b = 20, c = 33, d = 50
    struct Case {
        int32_t x, turn;
    } cases[] = {{0, -7},   {5, -7},   {10, -7},  {11, -4},  {15, -4},  {20, -4}, {21, -2},
                 {25, -2},  {33, -2},  {34, -1},  {40, -1},  {50, -1},  {51, 0},  {500, 0},
                 {949, 0},  {950, 1},  {960, 1},  {966, 1},  {967, 2},  {975, 2}, {979, 2},
                 {980, 4},  {985, 4},  {989, 4},  {990, 7},  {995, 7},  {1000, 7}, {-50, -7},
                 {5000, 7}};
    auto w = test::NewWorld();
    for (const auto& c : cases) {
        w->Yaw = 100;
        FormMouseMove(*w, c.x, 1000);
        EXPECT_EQ(w->Yaw, 100 + c.turn) << "x " << c.x;
        EXPECT_EQ(w->MouseX, c.x);
    }
}

TEST(MouseEdgeTurn, NarrowWindowsFollowTheEightTests) {
    struct Case {
        int32_t x, width, turn;
    } cases[] = {{0, 10, -7}, {5, 10, 0}, {10, 10, 7}, {0, 0, 0}, {1, 0, 7}, {-1, 0, -7}, {1, 40, -2}};
    auto w = test::NewWorld();
    for (const auto& c : cases) {
        w->Yaw = 0;
        FormMouseMove(*w, c.x, c.width);
        EXPECT_EQ(w->Yaw, c.turn) << "x " << c.x << " width " << c.width;
    }
}

TEST(MouseEdgeTurn, NoWrapAndNoTurnInCentreMode) {
    auto w = test::NewWorld();
    w->Yaw = 358;
    FormMouseMove(*w, 999, 1000);
    EXPECT_EQ(w->Yaw, 365);  // only the key handler wraps
    w->OrbitMode = 1;
    FormMouseMove(*w, 0, 1000);
    EXPECT_EQ(w->Yaw, 365);
    EXPECT_EQ(w->MouseX, 0);
}

TEST(MouseCentreTurn, HalfADegreePerPixelCutTowardZero) {
    struct Case {
        int32_t mouseX, width, turn;
    } cases[] = {{503, 1000, 1}, {501, 1000, 0}, {497, 1000, -1}, {500, 1000, 0},
                 {504, 1001, 2}, {0, 1000, -250}, {1000, 1000, 250}};
    auto w = test::NewWorld();
    w->OrbitMode = 1;
    for (const auto& c : cases) {
        w->Yaw = 10;
        w->MouseX = c.mouseX;
        EXPECT_TRUE(Timer3Timer(*w, c.width));
        EXPECT_EQ(w->Yaw, 10 + c.turn) << c.mouseX << " of " << c.width;
    }
}

TEST(MouseCentreTurn, EdgeModeTickDoesNothing) {
    auto w = test::NewWorld();
    w->MouseX = 900;
    w->Yaw = 4;
    EXPECT_FALSE(Timer3Timer(*w, 1000));
    EXPECT_EQ(w->Yaw, 4);
}

TEST(MouseButtons, RightAndMiddleLeaveCentreModeLeftDoesNot) {
    auto w = test::NewWorld();
    PM1_S_T_V_V_CentrClick(*w);
    EXPECT_EQ(w->OrbitMode, 1);
    w->Yaw = 33;
    FormMouseDown(*w, MouseButton::Left);
    FormMouseDown(*w, MouseButton::Other);
    EXPECT_EQ(w->OrbitMode, 1);
    EXPECT_EQ(w->Yaw, 33);
    FormMouseDown(*w, MouseButton::Right);
    EXPECT_EQ(w->OrbitMode, 0);
    PM1_S_T_V_V_CentrClick(*w);
    FormMouseDown(*w, MouseButton::Middle);
    EXPECT_EQ(w->OrbitMode, 0);
    PM1_S_T_V_V_CentrClick(*w);
    PM1_S_T_V_V_KrayClick(*w);
    EXPECT_EQ(w->OrbitMode, 0);
    EXPECT_EQ(w->Yaw, 33);
}

}  // namespace
}  // namespace ts
