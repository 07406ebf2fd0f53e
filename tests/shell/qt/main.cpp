// Entry point of the GUI tests of the shell: the program's own surface format
// (compatibility profile 2.1, 24-bit depth, double-buffered RGBA, shared
// contexts) and its own application object, so that errors thrown by handlers
// are reported the way the program reports them; then every registered test.

#include <gtest/gtest.h>

#include "shell/qt/application.h"
#include "support/test_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (ts::test::ListingTestsOnly()) return RUN_ALL_TESTS();
    ts::SetProgramSurfaceFormat();
    ts::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
