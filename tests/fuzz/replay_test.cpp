// Every seed and every input that ever found a fault, run again through the
// checks of its fuzz target (fuzz/checks): the readers keep their invariants
// on them in every build, with no fuzzer needed.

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

// The files of fuzz/<kind>/<target>/, sorted.
std::vector<fs::path> Inputs(const std::string& kind, const std::string& target) {
    std::vector<fs::path> files;
    const fs::path folder = kFuzz / kind / target;
    if (fs::is_directory(folder))
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

void Replay(const fuzz::Target& t, const fs::path& file) {
    SCOPED_TRACE(file.string());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    try {
        t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const fuzz::Broken& e) {
        ADD_FAILURE() << t.name << ": " << e.what();
    }
}

TEST(FuzzReplay, EverySeedKeepsItsReadersInvariants) {
    for (const fuzz::Target& t : fuzz::CoreTargets()) {
        const auto files = Inputs("corpus", t.name);
        EXPECT_FALSE(files.empty()) << "no seeds for " << t.name;
        for (const auto& f : files) Replay(t, f);
    }
}

TEST(FuzzReplay, EveryInputThatFoundAFaultStaysMended) {
    for (const fuzz::Target& t : fuzz::CoreTargets())
        for (const auto& f : Inputs("regressions", t.name)) Replay(t, f);
}

}  // namespace
}  // namespace ts
