// Saving and loading the full field file beside the plain I/O of the same
// 1600040 bytes: one write with the save's durability steps (sync, rename,
// folder sync) and one read.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "persist/field_file.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

// A scattered object (kinds 1..6) on about `percent` of the cells.
int32_t ObjectAt(int x, int z, int percent) {
    const uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(z) * 19349663u;
    const uint32_t mixed = (h ^ (h >> 13)) * 0x5bd1e995u;
    return (mixed >> 8) % 100 < static_cast<uint32_t>(percent) ? static_cast<int32_t>(1 + (mixed >> 4) % 6) : 0;
}

struct Setup {
    fs::path folder;
    std::unique_ptr<ts::World> world = std::make_unique<ts::World>();
    // Page-aligned buffers: the kernel's copy is many times slower when a
    // buffer and the page cache are misaligned.
    struct alignas(4096) Bytes {
        uint8_t data[ts::kFieldFileSize];
    };
    std::unique_ptr<Bytes> bytes = std::make_unique<Bytes>();

    Setup() {
        std::string pattern = (fs::temp_directory_path() / "ts-field-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        const char* names[] = {"dom.txt", "dom.txt", "derevo.txt", "kamen.txt", "koster.txt",
                               "a_name_longer_than_twenty.txt"};
        std::memset(bytes->data, 0x5A, sizeof bytes->data);
        for (size_t i = 0; i < std::size(names); ++i) world->ObjectTable[i + 1].Name = names[i];
        for (int x = 0; x < ts::kGridSize; ++x)
            for (int z = 0; z < ts::kGridSize; ++z) {
                world->HeightMap[x][z] = (x * 37 + z * 11) % 400 - 200;
                world->CellObject[x][z] = ObjectAt(x, z, 5);
            }
    }
    ~Setup() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Setup& S() {
    static Setup s;
    return s;
}

void BM_SaveField(benchmark::State& state) {
    const std::string path = (S().folder / "qw").string();
    for (auto _ : state) ts::SaveField(*S().world, {}, path);
}
BENCHMARK(BM_SaveField)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainDurableWrite(benchmark::State& state) {
    const std::string path = (S().folder / "plain").string();
    const std::string temporary = path + ".new";
    const std::string folder = S().folder.string();
    for (auto _ : state) {
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            state.SkipWithError("open failed");
            break;
        }
        const ssize_t n = ::write(fd, S().bytes->data, ts::kFieldFileSize);
        if (n != static_cast<ssize_t>(ts::kFieldFileSize)) {
            state.SkipWithError("short write");
            break;
        }
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.c_str(), path.c_str());
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(dir);
        ::close(dir);
    }
}
BENCHMARK(BM_PlainDurableWrite)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The argument is the share of cells with an object, in percent: a field
// holds a few objects; at 100 the name changes at almost every record.
void BM_LoadField(benchmark::State& state) {
    const std::string path = (S().folder / "qw").string();
    auto target = std::make_unique<ts::World>();
    *target = *S().world;
    const int percent = static_cast<int>(state.range(0));
    for (int x = 0; x < 200; ++x)
        for (int z = 0; z < 200; ++z) target->CellObject[x][z] = ObjectAt(x, z, percent);
    ts::SaveField(*target, {}, path);
    for (auto _ : state) {
        ts::LoadField(*target, path);
        benchmark::DoNotOptimize(target->HeightMap[0][0]);
    }
}
BENCHMARK(BM_LoadField)->Arg(5)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainRead(benchmark::State& state) {
    const std::string path = (S().folder / "qw").string();
    ts::SaveField(*S().world, {}, path);
    uint8_t* const buffer = S().bytes->data;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = ::read(fd, buffer, ts::kFieldFileSize);
        ::close(fd);
        if (n != static_cast<ssize_t>(ts::kFieldFileSize)) {
            state.SkipWithError("short read");
            break;
        }
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_PlainRead)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
