#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "fake_host.h"
#include "input/keyboard.h"
#include "input/vk.h"
#include "support/test_support.h"

namespace ts {
namespace {

using test::FakeHost;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { test::ApplyStartValues(*w); }
    void Press(uint16_t key) { FormKeyDown(*w, key, host); }

    std::unique_ptr<World> w = test::NewWorld();
    FakeHost host;
};

TEST(CoordText, ScientificFormRoundedTo15DigitsAndCut) {
    struct Case {
        Extended value;
        const char* full;
        const char* cut;
    } cases[] = {
        {300, " 3.00000000000000E+0002", " 3.0000000"},
        {-10, "-1.00000000000000E+0001", "-1.0000000"},
        {298, " 2.98000000000000E+0002", " 2.9800000"},
        {12.5L, " 1.25000000000000E+0001", " 1.2500000"},
        {0.125L, " 1.25000000000000E-0001", " 1.2500000"},
        {0, " 0.00000000000000E+0000", " 0.0000000"},
        {-0.0L, " 0.00000000000000E+0000", " 0.0000000"},
        {-123456.789L, "-1.23456789000000E+0005", "-1.2345678"},  // the cut does not round
        {19.99999999L, " 1.99999999900000E+0001", " 1.9999999"},
        {1e-5L, " 1.00000000000000E-0005", " 1.0000000"},
        {-2.5e300L, "-2.50000000000000E+0300", "-2.5000000"},
        {1.5e4000L, " 1.50000000000000E+4000", " 1.5000000"},
        {123456789012345678.0L, " 1.23456789012346E+0017", " 1.2345678"},
        // Rounding at the 15th digit carries through every digit.
        {9.999999999999999L, " 1.00000000000000E+0001", " 1.0000000"},
        {1.99999999999999999L, " 2.00000000000000E+0000", " 2.0000000"},
        {-9.9999999999999999L, "-1.00000000000000E+0001", "-1.0000000"},
        {0.99999999999999999L, " 1.00000000000000E+0000", " 1.0000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.value));
        EXPECT_EQ(ScientificText(c.value), c.full);
        EXPECT_EQ(ScientificText(c.value).size(), 23u);
        EXPECT_EQ(CoordText(c.value), c.cut);
    }
}

TEST_F(KeyboardTest, StatusLineOfTheDefaultCamera) {
    EXPECT_EQ(StatusLine(*w), "px= 3.0000000 py=-1.0000000 pz= 3.0000000");
}

TEST_F(KeyboardTest, WalkAtYawZeroFromTheDefaultCamera) {
    Press('W');
    EXPECT_EQ(w->CamZ, 298);
    EXPECT_EQ(w->CamX, 300);
    EXPECT_EQ(w->CamY, -10);
    EXPECT_EQ(host.label3, "px= 3.0000000 py=-1.0000000 pz= 2.9800000");
    EXPECT_EQ(host.panel1, "87");
}

TEST_F(KeyboardTest, MoveKeysFollowTheYawAndScaleWithTheStep) {
    struct Case {
        uint16_t key;
        int32_t yaw, step;
        Extended dx, dz;
    } cases[] = {
        {'W', 0, 2, 0, -2},  {'S', 0, 2, 0, 2},   {'A', 0, 2, -2, 0},  {'D', 0, 2, 2, 0},
        {'W', 90, 2, 2, 0},  {'S', 90, 2, -2, 0}, {'A', 90, 2, 0, -2}, {'D', 90, 2, 0, 2},
        {'W', 0, 0, 0, 0},   {'D', 90, 0, 0, 0},
        {'W', 0, -1, 0, 1},  {'S', 0, -1, 0, -1}, {'A', 0, -1, 1, 0},  {'D', 0, -1, -1, 0},
        {'W', 90, -1, -1, 0}, {'A', 90, -1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " yaw " << c.yaw << " step " << c.step);
        test::ApplyStartValues(*w);
        w->Yaw = c.yaw;
        w->CamStep = c.step;
        Press(c.key);
        EXPECT_NEAR(static_cast<double>(w->CamX - 300), static_cast<double>(c.dx), 1e-12);
        EXPECT_NEAR(static_cast<double>(w->CamZ - 300), static_cast<double>(c.dz), 1e-12);
        EXPECT_EQ(w->CamY, -10);
        EXPECT_EQ(w->Yaw, c.yaw);
        EXPECT_DOUBLE_EQ(w->YawRad, c.yaw * std::numbers::pi / 180);
    }
}

TEST_F(KeyboardTest, AtYaw90TheCrossAxisMovesOnlyByTheCosineRoundingError) {
    w->Yaw = 90;
    Press('W');
    EXPECT_EQ(w->CamX, 302);
    // cos of the double nearest pi/2 is about 6.1e-17, not 0.
    EXPECT_NE(w->CamZ, 300);
    EXPECT_NEAR(static_cast<double>(w->CamZ - 300), 0.0, 1e-15);
    EXPECT_EQ(w->YawRad, std::numbers::pi / 2);
}

TEST_F(KeyboardTest, ClimbAndTurnKeys) {
    for (int32_t step : {2, 0, -1, 7}) {
        SCOPED_TRACE(step);
        test::ApplyStartValues(*w);
        w->CamStep = step;
        Press('R');
        EXPECT_EQ(w->CamY, -10 + step);
        Press('F');
        Press('F');
        EXPECT_EQ(w->CamY, -10 - step);
        // Q and E turn by one degree whatever the step.
        Press('Q');
        Press('Q');
        EXPECT_EQ(w->Yaw, 2);
        Press('E');
        EXPECT_EQ(w->Yaw, 1);
        EXPECT_EQ(w->CamX, 300);
        EXPECT_EQ(w->CamZ, 300);
    }
}

TEST_F(KeyboardTest, RollAndPitchRotateTheViewByTheStep) {
    w->CamStep = 3;
    for (uint16_t key : {'T', 'G', 'Z', 'X'}) Press(key);
    w->CamStep = 0;
    Press('T');
    const std::vector<test::Rotation> expected = {
        {3, 0, 0, 1}, {-3, 0, 0, 1}, {3, 1, 0, 0}, {-3, 1, 0, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(host.rotations, expected);
    EXPECT_EQ(w->CamY, -10);
    EXPECT_EQ(w->Yaw, 0);
}

TEST_F(KeyboardTest, YawWrapsToZeroBeyond360Only) {
    struct Case {
        int32_t before, after;
    } cases[] = {{360, 360}, {361, 0}, {-360, -360}, {-361, 0}, {1000, 0}, {-1000, 0}, {0, 0}};
    for (const auto& c : cases) {
        w->Yaw = c.before;
        Press('P');
        EXPECT_EQ(w->Yaw, c.after) << c.before;
    }
    w->Yaw = 360;
    Press('Q');  // 361, then wrapped in the same call
    EXPECT_EQ(w->Yaw, 0);
}

TEST_F(KeyboardTest, KeyWithoutARowShowsItsCodeAndRebuildsTheStatusLine) {
    // P, and a key that has no code at all (0).
    for (const uint16_t key : {uint16_t{'P'}, uint16_t{0}}) {
        SCOPED_TRACE(key);
        host = FakeHost();
        w->CamX = 12.5L;
        w->Yaw = 1000;
        w->LastKey = 87;
        Press(key);
        EXPECT_EQ(host.panel1, std::to_string(key));
        EXPECT_EQ(w->LastKey, key);
        EXPECT_EQ(host.label3, "px= 1.2500000 py=-1.0000000 pz= 3.0000000");
        EXPECT_EQ(w->Yaw, 0);
        EXPECT_EQ(host.closes, 0);
        const std::vector<std::string> expected = {
            "panel1 " + std::to_string(key), "label3 px= 1.2500000 py=-1.0000000 pz= 3.0000000"};
        EXPECT_EQ(host.events, expected);
    }
}

TEST_F(KeyboardTest, EscClosesAndTheSequenceStillRuns) {
    w->Yaw = 500;
    Press(vk::Escape);
    EXPECT_EQ(host.closes, 1);
    ASSERT_EQ(host.events.size(), 3u);
    EXPECT_EQ(host.events[0], "close");
    EXPECT_EQ(host.events[1], "panel1 27");
    EXPECT_EQ(host.events[2].rfind("label3 px=", 0), 0u);
    EXPECT_EQ(w->Yaw, 0);
}

TEST_F(KeyboardTest, NoOtherKeyCloses) {
    for (uint32_t key = 0; key <= 0xFFFF; ++key)
        if (key != vk::Escape) FormKeyDown(*w, static_cast<uint16_t>(key), host);
    EXPECT_EQ(host.closes, 0);
}

TEST_F(KeyboardTest, FrameKeysChangeOneValueByOne) {
    struct Case {
        uint16_t key;
        int32_t dx, dz, dsize;
    } cases[] = {{vk::Up, 0, 1, 0},       {vk::Down, 0, -1, 0},    {vk::Left, 1, 0, 0},
                 {vk::Right, -1, 0, 0},   {vk::Divide, 0, 0, -1},  {vk::Multiply, 0, 0, 1}};
    for (const auto& c : cases) {
        test::ApplyStartValues(*w);
        w->FrameZ = 0;
        Press(c.key);
        EXPECT_EQ(w->FrameX, 20 + c.dx) << c.key;
        EXPECT_EQ(w->FrameZ, 0 + c.dz) << c.key;
        EXPECT_EQ(w->FrameSize, 3 + c.dsize) << c.key;
        EXPECT_EQ(w->HeightMap[20][0], 0) << c.key;
    }
}

TEST_F(KeyboardTest, SaveAndLoadShowPanel2AroundTheCallEvenWhenTheyFail) {
    for (bool ok : {true, false}) {
        for (uint16_t key : {vk::CloseBracket, vk::OpenBracket}) {
            SCOPED_TRACE(testing::Message() << "key " << key << " ok " << ok);
            host.events.clear();
            host.saveResult = host.loadResult = ok;
            w->Yaw = 400;
            Press(key);
            const std::vector<std::string> expected = {
                "panel1 " + std::to_string(key), "panel2 on",
                key == vk::CloseBracket ? "save" : "load", "panel2 off",
                "label3 px= 3.0000000 py=-1.0000000 pz= 3.0000000"};
            EXPECT_EQ(host.events, expected);
            EXPECT_EQ(w->Yaw, 0);
        }
    }
}

// --- Editing keys on the camera cell -------------------------------------

TEST_F(KeyboardTest, DefaultCameraCellIs30And30) {
    Press('3');
    EXPECT_EQ(w->CamCellX, 30);
    EXPECT_EQ(w->CamCellZ, 30);
    EXPECT_EQ(w->CellObject[30][30], 3);
    Press(vk::Grave);
    EXPECT_EQ(w->HeightMap[30][30], 10);
    w->CamY = -12.5L;  // eye height 12.5 rounds to 12
    Press(vk::Grave);
    EXPECT_EQ(w->HeightMap[30][30], 12);
    w->CamY = 40;  // eye below zero: the ground sinks
    Press(vk::Grave);
    EXPECT_EQ(w->HeightMap[30][30], -40);
}

TEST_F(KeyboardTest, ObjectKeysPutTheirNumberOnTheCameraCell) {
    struct Case {
        uint16_t key;
        int32_t object;
    } cases[] = {{'1', 1}, {'2', 2}, {'3', 3}, {'4', 4}, {'5', 5}, {vk::Numpad9, 4}, {vk::Clear, 4}};
    for (const auto& c : cases) {
        w->CellObject[30][30] = 99;
        Press(c.key);
        EXPECT_EQ(w->CellObject[30][30], c.object) << c.key;
    }
}

TEST_F(KeyboardTest, CameraCellRoundsHalvesToEven) {
    struct Case {
        Extended camX;
        int32_t cellX;
    } cases[] = {{25, 2}, {35, 4}, {24.9L, 2}, {25.1L, 3}, {0, 0}, {-4, 0}, {5110, 511}};
    for (const auto& c : cases) {
        w->CamX = c.camX;
        w->CellObject[static_cast<size_t>(c.cellX)][30] = 0;
        Press('2');
        EXPECT_EQ(w->CamCellX, c.cellX) << static_cast<double>(c.camX);
        EXPECT_EQ(w->CellObject[static_cast<size_t>(c.cellX)][30], 2) << static_cast<double>(c.camX);
    }
}

TEST_F(KeyboardTest, CameraCellKeysOutsideTheGridDoNothing) {
    struct Case {
        Extended camX, camZ;
    } cases[] = {{-25, 300}, {-6, 300}, {5115, 300}, {300, 5125}, {300, -1e30L}, {1e30L, 1e30L}};
    auto heights = std::make_unique<Grid<int32_t>>(w->HeightMap);
    auto objects = std::make_unique<Grid<int32_t>>(w->CellObject);
    auto water = std::make_unique<Grid<WaterReal>>(w->WaterDepth);
    w->SelectedObject = 7;
    for (const auto& c : cases) {
        w->CamX = c.camX;
        w->CamZ = c.camZ;
        for (uint16_t key : {vk::Grave, uint16_t{'1'}, uint16_t{'5'}, vk::Numpad9, vk::Clear, uint16_t{'0'}})
            Press(key);
    }
    EXPECT_TRUE(*heights == w->HeightMap);
    EXPECT_TRUE(*objects == w->CellObject);
    EXPECT_TRUE(*water == w->WaterDepth);
    EXPECT_EQ(w->CamCellX, std::numeric_limits<int32_t>::max());  // the cell is still worked out
}

TEST_F(KeyboardTest, ZeroPutsTheSelectedObject) {
    w->CellObject[30][30] = 3;
    Press('0');  // no search yet: SelectedObject 0 empties the cell
    EXPECT_EQ(w->CellObject[30][30], 0);
    w->SelectedObject = 1000;
    Press('0');
    EXPECT_EQ(w->CellObject[30][30], 1000);
}

TEST_F(KeyboardTest, NinePoursUnderTheFrameNotTheCamera) {
    w->CamX = 1234;
    w->CamZ = 567;
    Press('9');
    EXPECT_EQ(w->CamCellX, 123);
    EXPECT_EQ(w->CamCellZ, 57);  // 56.7
    WaterReal total = 0;
    for (const auto& row : w->WaterDepth)
        for (WaterReal d : row) total += d;
    EXPECT_EQ(total, 800);
    for (int x = 20; x <= 23; ++x)
        for (int z = 0; z <= 3; ++z) EXPECT_EQ(w->WaterDepth[x][z], 50) << x << "," << z;
    EXPECT_EQ(w->WaterDepth[123][57], 0);
    EXPECT_EQ(w->CellObject[123][57], 0);
}

TEST_F(KeyboardTest, KeypadPlusThenMinusRestoresTheGround) {
    w->HeightMap[21][2] = -7;
    w->HeightMap[23][3] = 100;
    auto before = std::make_unique<Grid<int32_t>>(w->HeightMap);
    Press(vk::Add);
    EXPECT_EQ(w->HeightMap[21][2], -6);
    EXPECT_EQ(w->HeightMap[23][3], 101);
    EXPECT_EQ(w->HeightMap[24][3], 0);
    Press(vk::Subtract);
    EXPECT_TRUE(*before == w->HeightMap);
    Press(vk::Home);  // mode 4: nothing
    EXPECT_TRUE(*before == w->HeightMap);
}

}  // namespace
}  // namespace ts
