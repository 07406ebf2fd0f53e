// Bringing a window's frame into the screen's available area: unchanged where
// it lies inside, moved in as little as needed where it does not, and its
// top-left on the screen where it is larger than the screen.

#include "widgets/screen_fit.h"

#include <gtest/gtest.h>

namespace ts {
namespace {

TEST(FitInside, MovesTheFrameInAsLittleAsNeeded) {
    // The file window (570 x 576 inside, designed at 593, 383) under a frame
    // of 4 px sides, 31 px title bar and 4 px bottom, on a 1920 x 1080 screen
    // at scales 1, 1.5 and 2 (1920 x 1080, 1280 x 720, 960 x 540 logical).
    const ScreenRect full{0, 0, 1920, 1080}, at15{0, 0, 1280, 720}, at2{0, 0, 960, 540};
    const struct {
        const char* what;
        ScreenPoint wanted;
        int width, height;
        ScreenRect area;
        ScreenPoint fitted;
    } cases[] = {
        {"inside: unchanged", {593, 383}, 578, 611, full, {593, 383}},
        {"touching the right and bottom edges: unchanged", {1342, 469}, 578, 611, full, {1342, 469}},
        {"below the bottom: up by what overhangs", {593, 383}, 575, 601, at15, {593, 119}},
        {"past the right: left by what overhangs", {900, 100}, 578, 300, at15, {702, 100}},
        {"taller than the screen: top at the top, left as needed", {593, 383}, 574, 599, at2,
         {386, 0}},
        {"wider and taller: top-left at the area's", {593, 383}, 1200, 700, at2, {0, 0}},
        {"exactly the area's size: at its top-left", {7, 9}, 960, 540, at2, {0, 0}},
        {"above and left of the screen: in to its edges", {-5, -5}, 640, 480, full, {0, 0}},
        // A desktop panel above and one on the left: the area starts after them.
        {"under a top panel: below it", {100, 0}, 400, 300, ScreenRect{0, 30, 1280, 994},
         {100, 30}},
        {"under a left panel: right of it", {-20, 200}, 400, 300, ScreenRect{48, 0, 1232, 1024},
         {48, 200}},
        {"taller than an area below a panel: at the panel's edge", {100, 500}, 400, 1100,
         ScreenRect{0, 30, 1280, 994}, {100, 30}},
        {"second screen to the right: within it", {1900, 10}, 640, 480,
         ScreenRect{1920, 0, 1280, 1024}, {1920, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenPoint got = FitInside(c.wanted, c.width, c.height, c.area);
        EXPECT_EQ(got.x, c.fitted.x);
        EXPECT_EQ(got.y, c.fitted.y);
    }
}

// Wherever it was wanted, a frame that fits ends wholly inside the area, and
// one that does not has its top-left inside it.
TEST(FitInside, EndsInsideOrWithItsTopLeftOnTheScreen) {
    const ScreenRect area{10, 20, 800, 600};
    for (int wx = -900; wx <= 1800; wx += 150)
        for (int wy = -700; wy <= 1400; wy += 140)
            for (const int w : {1, 300, 799, 800, 801, 2000})
                for (const int h : {1, 250, 599, 600, 601, 1500}) {
                    const ScreenPoint p = FitInside({wx, wy}, w, h, area);
                    SCOPED_TRACE(testing::Message() << wx << "," << wy << " " << w << "x" << h);
                    ASSERT_GE(p.x, area.x);
                    ASSERT_GE(p.y, area.y);
                    if (w <= area.width) {
                        ASSERT_LE(p.x + w, area.x + area.width);
                    } else {
                        ASSERT_EQ(p.x, area.x);
                    }
                    if (h <= area.height) {
                        ASSERT_LE(p.y + h, area.y + area.height);
                    } else {
                        ASSERT_EQ(p.y, area.y);
                    }
                    // Inside already: not moved.
                    if (wx >= area.x && wx + w <= area.x + area.width) {
                        ASSERT_EQ(p.x, wx);
                    }
                    if (wy >= area.y && wy + h <= area.y + area.height) {
                        ASSERT_EQ(p.y, wy);
                    }
                }
}

}  // namespace
}  // namespace ts
