#pragma once
// Helpers shared by the tests: a World on the heap, an in-memory bitmap
// loader, and a temporary working folder.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "render/bitmap.h"
#include "world/world.h"

namespace ts::test {

// True when the test program was only asked to list its tests (as test
// discovery does): a GUI test program then needs no display and creates no
// application object.
bool ListingTestsOnly();

// A zeroed World (as at process start); it is too large for the stack.
std::unique_ptr<World> NewWorld();

// The start values of the main window's creation and of the one-time scene
// creation applied: camera (300, -10, 300), CamStep 2, Yaw 0, the frame at
// (20, 0) of size 3, the house on (15, 15).
void ApplyStartValues(World& w);

// Bitmap of the given size filled with one colour (0xRRGGBB).
Bitmap SolidBitmap(int32_t width, int32_t height, uint32_t rgb);

// Loader that serves bitmaps registered by path; any other path fails with
// FileError, like a missing file.
class MemoryBitmapLoader final : public BitmapLoader {
public:
    std::map<std::string, Bitmap> files;
    std::map<std::string, int> loads;  // how often each path was asked for
    Bitmap Load(const std::string& path) override;
};

// A fresh folder under the system's temporary folder, removed with the object.
// With `enter` set, it is also the working directory while the object lives.
class TempDir {
public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes `text` to the file `name` inside the folder and returns its path.
    std::filesystem::path Write(const std::string& name, const std::string& text) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

}  // namespace ts::test
