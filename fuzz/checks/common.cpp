#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "checks.h"
#include "world/names.h"

namespace ts::fuzz {

void Fail(const std::string& what) { throw Broken(what); }

const std::vector<Target>& CoreTargets() {
    static const std::vector<Target> targets = {
        {"list", RunListFile},          {"definition", RunDefinitionFile},
        {"mesh", RunMeshFile},          {"field", RunFieldFile},
        {"bitmap_header", RunBitmapHeader}, {"pixel_rule", RunPixelRule},
        {"field_place", RunFieldPlace},
    };
    return targets;
}

namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        path = (std::filesystem::temp_directory_path() / "ts-fuzz-XXXXXX").string();
        if (::mkdtemp(path.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& Scratch() {
    static const ScratchFolder folder;
    return folder.path;
}

void CheckMessage(const std::string& text) {
    TS_FUZZ_EXPECT(IsUtf8(text), "a message that is not UTF-8: " + text);
    size_t chars = 0;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        TS_FUZZ_EXPECT(b >= 0x20 && b != 0x7F, "a message holding the control byte " + std::to_string(b));
        if ((b & 0xC0) != 0x80) ++chars;
    }
    // A name and two quoted pieces of a file at most, and the words round them.
    TS_FUZZ_EXPECT(chars <= 400, "a message of " + std::to_string(chars) + " characters");
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    TS_FUZZ_EXPECT(f != nullptr, "cannot create " + path);
    const size_t n = size == 0 ? 0 : std::fwrite(data, 1, size, f);
    const bool closed = std::fclose(f) == 0;
    TS_FUZZ_EXPECT(n == size && closed, "cannot write " + path);
}

}  // namespace ts::fuzz
