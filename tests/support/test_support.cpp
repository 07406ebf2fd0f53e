#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "world/errors.h"

namespace ts::test {

bool ListingTestsOnly() { return GTEST_FLAG_GET(list_tests); }

std::unique_ptr<World> NewWorld() { return std::make_unique<World>(); }

void ApplyStartValues(World& w) {
    ApplyCreateStartValues(w);
    ApplyOneTimeStartValues(w);
}

Bitmap SolidBitmap(int32_t width, int32_t height, uint32_t rgb) {
    Bitmap b;
    b.Width = width;
    b.Height = height;
    b.Rgb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), rgb);
    return b;
}

Bitmap MemoryBitmapLoader::Load(const std::string& path) {
    ++loads[path];
    auto it = files.find(path);
    if (it == files.end()) throw FileError(path, "file not found");
    return it->second;
}

TempDir::TempDir(bool enter) {
    std::random_device rd;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("ts-test-" + std::to_string(rd()) + std::to_string(rd()));
        if (std::filesystem::create_directory(path_)) break;
    }
    if (enter) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        entered_ = true;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    if (entered_) std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& text) const {
    const auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
    return p;
}

}  // namespace ts::test
