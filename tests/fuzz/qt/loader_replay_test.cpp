// The bitmap loader's seeds and fault-finding inputs, run again through its
// fuzz target's checks (Qt's decoder included).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks/checks.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

const fs::path kFuzz = fs::path(TS_SOURCE_DIR) / "fuzz";

TEST(FuzzReplay, BitmapLoaderKeepsItsInvariantsOnEverySeedAndRegression) {
    int seen = 0;
    // The loader's fuzz target shares the header target's bitmap files.
    for (const char* folder : {"corpus/bitmap_header", "regressions/bitmap_header"}) {
        if (!fs::is_directory(kFuzz / folder)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(kFuzz / folder)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            SCOPED_TRACE(f.string());
            std::ifstream in(f, std::ios::binary);
            const std::string bytes(std::istreambuf_iterator<char>(in), {});
            try {
                fuzz::RunBitmapLoader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            } catch (const fuzz::Broken& e) {
                ADD_FAILURE() << e.what();
            }
            ++seen;
        }
    }
    EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace ts

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
