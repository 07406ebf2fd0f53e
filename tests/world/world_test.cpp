#include <gtest/gtest.h>

#include <limits>

#include "support/test_support.h"
#include "world/bounds.h"
#include "world/errors.h"
#include "world/rounding.h"

namespace ts {
namespace {

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        Extended in;
        int32_t out;
    } cases[] = {{2.5L, 2},  {3.5L, 4},   {-2.5L, -2}, {30.5L, 30}, {31.5L, 32},
                 {2.49L, 2}, {2.51L, 3},  {0.0L, 0},   {-0.5L, 0},  {-1.5L, -2},
                 {1e30L, std::numeric_limits<int32_t>::max()},
                 {-1e30L, std::numeric_limits<int32_t>::min()}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << static_cast<double>(c.in);
}

TEST(Bounds, OnlyIndicesInsideTheGridPass) {
    EXPECT_TRUE(InGrid(0, 0));
    EXPECT_TRUE(InGrid(511, 511));
    EXPECT_FALSE(InGrid(512, 0));
    EXPECT_FALSE(InGrid(0, -1));
    EXPECT_FALSE(InGrid(-1, 511));
    EXPECT_FALSE(InGrid(int64_t{1} << 40, 3));
}

TEST(StartValues, AppliedInTheOrderOfTheCreationSequence) {
    auto w = test::NewWorld();
    w->CellObject[1][1] = 7;
    w->CellObject[0][0] = 9;  // outside the cleared range: kept
    ApplyCreateStartValues(*w);
    EXPECT_EQ(w->CamX, 300);
    EXPECT_EQ(w->CamY, -10);
    EXPECT_EQ(w->CamZ, 300);
    EXPECT_EQ(w->NormalX, -1.0f);
    EXPECT_EQ(w->HeightMap[10][10], 4);
    EXPECT_EQ(w->CellObject[1][1], 0);
    EXPECT_EQ(w->CellObject[0][0], 9);
    EXPECT_EQ(w->CellObject[15][15], 3);
    EXPECT_EQ(w->CamStep, 2);
    EXPECT_EQ(w->FrameX, 0);  // applied later, by the one-time part
    ApplyOneTimeStartValues(*w);
    EXPECT_EQ(w->FrameX, 20);
    EXPECT_EQ(w->FrameZ, 0);
    EXPECT_EQ(w->FrameSize, 3);
}

TEST(FileErrorText, NamesTheFile) {
    FileError e("texturi/ramka1.bmp", "file not found");
    EXPECT_STREQ(e.what(), "\"texturi/ramka1.bmp\": file not found");
}

}  // namespace
}  // namespace ts
