// Entry point of the GUI tests of the GL sinks: one QGuiApplication for all
// tests (an X display is needed: run under Xvfb), then every registered test.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "support/test_support.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (ts::test::ListingTestsOnly()) return RUN_ALL_TESTS();
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
