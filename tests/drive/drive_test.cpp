// The core driven without a window by long seeded random sequences of what a
// user and the clock do: any of the 65536 key codes, mouse moves and buttons at
// any position and window width (0 and 1 included), the label, panel and menu
// clicks, timer ticks, paints, resizes, saves and loads. After every step:
// - the water changed only as the step may change it: a pour adds exactly 50
//   to the nodes under the frame, a clear empties the field's corner, a paint
//   moves water but keeps its total (within the water tests' 1e-14), no depth
//   is negative, and every other step leaves both water grids bit for bit;
// - after a save, the file loads back into a second world as the same field.
// Run under the sanitizers (scripts/test), no step may reach outside a grid or
// table. A failure names its seed and step for replay.
//
// Environment: TS_DRIVE_SEED (first seed), TS_DRIVE_RUNS (seeds, one after
// another), TS_DRIVE_STEPS (steps per seed); scripts/drive sets them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "input/keyboard.h"
#include "input/mouse.h"
#include "persist/field_file.h"
#include "render/bmp_header.h"
#include "render/recording_gl.h"
#include "render/scene.h"
#include "shell/frame_clock.h"
#include "shell/startup.h"
#include "sim/water.h"
#include "support/test_support.h"
#include "world/errors.h"
#include "world/file_bytes.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(TS_SOURCE_DIR) / "data";

uint64_t EnvOr(const char* name, uint64_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : fallback;
}

// Bitmaps of the size their header gives, in one colour: the start-up
// sequence reads the real bundled files without a decoder.
class HeaderSizedBitmaps final : public BitmapLoader {
public:
    Bitmap Load(const std::string& path) override {
        const std::string bytes = ReadFileBytes(path, kBitmapFileKind);
        BmpLayout l;
        const std::string problem =
            BitmapHeaderProblem(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &l);
        if (!problem.empty()) throw FileError(path, "not a valid bitmap: " + problem);
        return test::SolidBitmap(l.Width, l.Height, 0x808080);
    }
};

class NoSplash final : public StartupHost {
public:
    void DestroySplash() override {}
};

struct Water {
    std::unique_ptr<Grid<WaterReal>> depth = std::make_unique<Grid<WaterReal>>();
    std::unique_ptr<Grid<WaterReal>> level = std::make_unique<Grid<WaterReal>>();
    void Take(const World& w) {
        *depth = w.WaterDepth;
        *level = w.WaterLevel;
    }
};

long double TotalDepth(const Grid<WaterReal>& d) {
    long double sum = 0;
    for (const auto& row : d)
        for (const WaterReal v : row) sum += v;
    return sum;
}

class Driver final : public InputHost {
public:
    Driver(uint64_t seed, const fs::path& folder) : rng_(seed), qw_((folder / "qw").string()) {
        w_ = test::NewWorld();
        probe_ = test::NewWorld();
        HeaderSizedBitmaps bitmaps;
        NoSplash splash;
        ApplyCameraStartValues(*w_);
        FormCreateScene(*w_, null_, bitmaps, splash);
        // The second world knows the same objects, as a later run of the program would.
        for (size_t i = 0; i < w_->ObjectTable.size(); ++i) probe_->ObjectTable[i].Name = w_->ObjectTable[i].Name;
    }

    // Steps taken so far, by kind.
    std::map<std::string, uint64_t> counts;

    // One random step; returns what failed, or nothing.
    std::string Step() {
        before_.Take(*w_);
        const uint32_t pick = Uniform(0, 999);
        if (pick < 400) return Key(RandomKey());
        if (pick < 550) {
            width_ = RandomWidth();
            const int32_t x = RandomX();
            FormMouseMove(*w_, x, width_);
            return Unchanged("move to " + std::to_string(x) + " in width " + std::to_string(width_));
        }
        if (pick < 600) {
            const auto button = static_cast<MouseButton>(Uniform(0, 3));
            FormMouseDown(*w_, button);
            return Unchanged("button " + std::to_string(static_cast<int>(button)));
        }
        if (pick < 630) {
            if (Uniform(0, 1) == 0) PM1_S_T_V_V_CentrClick(*w_); else PM1_S_T_V_V_KrayClick(*w_);
            return Unchanged("rotation item");
        }
        if (pick < 680) {
            if (Uniform(0, 1) == 0) Label1Click(*w_); else Label2Click(*w_);
            interval_ = Uniform(0, 1) == 0 ? Label5Interval(interval_) : Label6Interval(interval_);
            return Unchanged("label click");
        }
        if (pick < 700) {
            ClearAllWater(*w_);
            return Cleared();
        }
        if (pick < 780) {
            Timer1GroundFollow(*w_);
            Timer1AnimationStep(*w_);
            if (Uniform(0, 49) == 0) Timer2Caption(*w_);
            return Unchanged("Timer1 tick");
        }
        if (pick < 860) {
            if (Timer3Timer(*w_, width_)) FormMouseMove(*w_, width_ / 2, width_);
            return Unchanged("Timer3 tick in width " + std::to_string(width_));
        }
        if (pick < 960) {
            // Mostly the null sink; now and then the recording one, whose
            // record is dropped again.
            if (Uniform(0, 9) == 0) {
                PaintScene(*w_, recording_);
                recording_.Clear();
            } else {
                PaintScene(*w_, null_);
            }
            return Painted();
        }
        if (pick < 985) {
            FormResizeScene(Uniform(0, 1) == 0 ? static_cast<GlSink&>(null_) : recording_, RandomWidth(),
                            static_cast<int32_t>(Uniform(0, 2000)));
            recording_.Clear();
            return Unchanged("resize");
        }
        if (pick < 993) return SaveAndCheck();
        return LoadBack();
    }

    // InputHost: the main window's side of the key handler.
    void CloseMainWindow() override {}
    void SetPanel1Caption(const std::string&) override {}
    void SetLabel3Caption(const std::string&) override {}
    void RotateView(float, float, float, float) override {}
    void ShowPanel2(bool) override {}
    bool SaveField() override { return SaveAndCheck().empty(); }
    bool LoadField() override { return LoadBack().empty(); }

private:
    uint32_t Uniform(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_); }

    uint16_t RandomKey() {
        // Half the time a key with a row of its own (the frame keys and the
        // water key more often), otherwise any code at all.
        static constexpr uint16_t kRows[] = {27, 87, 83, 65, 68, 82, 70, 81, 69, 84, 71, 90, 88, 192,
                                             49, 50, 51, 52, 53, 38, 40, 37, 39, 111, 106, 107, 109,
                                             36, 105, 12, 48, 57, 57, 57, 38, 40, 106, 111};
        if (Uniform(0, 1) == 0) return kRows[Uniform(0, std::size(kRows) - 1)];
        uint16_t key = static_cast<uint16_t>(Uniform(0, 65535));
        // The save and load keys write and read the disk: rarer than others.
        while ((key == 221 || key == 219) && Uniform(0, 19) != 0) key = static_cast<uint16_t>(Uniform(0, 65535));
        return key;
    }

    int32_t RandomWidth() {
        switch (Uniform(0, 5)) {
            case 0: return static_cast<int32_t>(Uniform(0, 1));
            case 1: return static_cast<int32_t>(Uniform(2, 100));
            case 2: return 1920;
            case 3: return INT32_MAX;
            default: return static_cast<int32_t>(Uniform(0, 5000));
        }
    }

    int32_t RandomX() {
        switch (Uniform(0, 3)) {
            case 0: return static_cast<int32_t>(Uniform(0, UINT32_MAX));  // anywhere, negative too
            case 1: return static_cast<int32_t>(Uniform(0, 3)) - 1;
            default: return static_cast<int32_t>(Uniform(0, static_cast<uint32_t>(width_ < 0 ? 0 : width_))) - 5;
        }
    }

    static std::string Mismatch(const std::string& step, const std::string& what) { return step + ": " + what; }

    // Both water grids as before the step.
    std::string Unchanged(const std::string& step) {
        if (step.rfind("key", 0) != 0) ++counts[step.substr(0, step.find(' '))];
        if (std::memcmp(w_->WaterDepth.data(), before_.depth->data(), sizeof(Grid<WaterReal>)) != 0 ||
            std::memcmp(w_->WaterLevel.data(), before_.level->data(), sizeof(Grid<WaterReal>)) != 0)
            return Mismatch(step, "the water changed");
        return {};
    }

    std::string Key(uint16_t key) {
        ++counts[key == 57 ? "pour key" : "key"];
        const std::string step = "key " + std::to_string(key);
        FormKeyDown(*w_, key, *this);
        if (!failure_.empty()) return Mismatch(step, failure_);
        if (key != 57) return Unchanged(step);
        // The pour: exactly 50 more on every node under the frame that lies
        // in the grid, nothing anywhere else.
        const int64_t fx = w_->FrameX, fz = w_->FrameZ, size = w_->FrameSize;
        for (int64_t x = 0; x < kGridSize; ++x)
            for (int64_t z = 0; z < kGridSize; ++z) {
                const bool under = size >= 0 && x - fx >= 0 && x - fx <= size && z - fz >= 0 && z - fz <= size;
                const auto ux = static_cast<size_t>(x), uz = static_cast<size_t>(z);
                const WaterReal was = (*before_.depth)[ux][uz];
                if (w_->WaterDepth[ux][uz] != (under ? was + 50 : was))
                    return Mismatch(step, "depth at " + std::to_string(x) + ", " + std::to_string(z) + " is " +
                                              std::to_string(w_->WaterDepth[ux][uz]) + " after " +
                                              std::to_string(was) + (under ? " under the frame" : " off the frame"));
            }
        if (std::memcmp(w_->WaterLevel.data(), before_.level->data(), sizeof(Grid<WaterReal>)) != 0)
            return Mismatch(step, "the pour changed a level");
        return {};
    }

    std::string Cleared() {
        ++counts["clear"];
        for (size_t x = 0; x < static_cast<size_t>(kGridSize); ++x)
            for (size_t z = 0; z < static_cast<size_t>(kGridSize); ++z) {
                const bool corner = x < 200 && z < 200;
                if (w_->WaterDepth[x][z] != (corner ? 0 : (*before_.depth)[x][z]) ||
                    w_->WaterLevel[x][z] != (corner ? 0 : (*before_.level)[x][z]))
                    return Mismatch("clear", "water at " + std::to_string(x) + ", " + std::to_string(z));
            }
        return {};
    }

    std::string Painted() {
        ++counts["paint"];
        const long double was = TotalDepth(*before_.depth);
        const long double now = TotalDepth(w_->WaterDepth);
        const long double tolerance = 1e-14L * was + 1e-9L;
        if (std::fabs(now - was) > tolerance)
            return Mismatch("paint", "the water's total went from " + std::to_string(static_cast<double>(was)) +
                                         " to " + std::to_string(static_cast<double>(now)));
        for (const auto& row : w_->WaterDepth)
            for (const WaterReal d : row)
                if (!(d >= 0)) return Mismatch("paint", "a depth of " + std::to_string(d));
        return {};
    }

    // Saves, loads the file into the second world and compares: the heights
    // of nodes 0..200 exactly, each cell as the first entry of its name.
    std::string SaveAndCheck() {
        try {
            ts::SaveField(*w_, {}, qw_);
            ts::LoadField(*probe_, qw_);
        } catch (const FileError& e) {
            return failure_ = Mismatch("save", e.what());
        }
        for (size_t x = 0; x <= 200; ++x)
            for (size_t z = 0; z <= 200; ++z)
                if (probe_->HeightMap[x][z] != w_->HeightMap[x][z])
                    return failure_ = Mismatch("save", "height " + std::to_string(x) + ", " + std::to_string(z) +
                                                           " came back otherwise");
        for (size_t x = 0; x < 200; ++x)
            for (size_t z = 0; z < 200; ++z)
                if (probe_->CellObject[x][z] != ExpectedBack(w_->CellObject[x][z]))
                    return failure_ = Mismatch("save", "cell " + std::to_string(x) + ", " + std::to_string(z) + " (" +
                                                           std::to_string(w_->CellObject[x][z]) + ") came back as " +
                                                           std::to_string(probe_->CellObject[x][z]));
        if (Unchanged("save") != "") return failure_ = Unchanged("save");
        return {};
    }

    // What object number a saved cell comes back as: the first entry with its
    // name cut to 20 bytes (1000 for none); a number off the table saves no name.
    int32_t ExpectedBack(int32_t number) const {
        const std::string name = number >= 0 && number < kObjectEntries
                                     ? w_->ObjectTable[static_cast<size_t>(number)].Name.substr(0, 20)
                                     : std::string();
        for (int32_t i = 0; i < kObjectEntries; ++i)
            if (w_->ObjectTable[static_cast<size_t>(i)].Name == name) return i;
        return kObjectEntries - 1;
    }

    // Loads the last saved file (if any) into the world: the water stays.
    std::string LoadBack() {
        if (!fs::exists(qw_)) return Unchanged("load");
        try {
            ts::LoadField(*w_, qw_);
        } catch (const FileError& e) {
            return failure_ = Mismatch("load", e.what());
        }
        return Unchanged("load");
    }

    std::mt19937_64 rng_;
    std::string qw_;
    std::unique_ptr<World> w_, probe_;
    NullGl null_;
    RecordingGl recording_;
    Water before_;
    int32_t width_ = 1920;
    uint32_t interval_ = 20;
    std::string failure_;  // set by a save or load the key handler asked for
};

TEST(RandomDrive, EveryStepKeepsTheWaterAndEverySaveLoadsBack) {
    const uint64_t first = EnvOr("TS_DRIVE_SEED", 1);
    const uint64_t runs = EnvOr("TS_DRIVE_RUNS", 2);
    const uint64_t steps = EnvOr("TS_DRIVE_STEPS", 500);
    test::TempDir folder;
    std::map<std::string, uint64_t> totals;
    const fs::path previous = fs::current_path();
    fs::current_path(kData);  // the program's working directory: its bundled files
    for (uint64_t seed = first; seed < first + runs; ++seed) {
        Driver d(seed, folder.path());
        for (uint64_t step = 1; step <= steps; ++step) {
            const std::string failure = d.Step();
            if (step == steps || !failure.empty())
                for (const auto& [kind, n] : d.counts) totals[kind] += n;
            if (!failure.empty()) {
                ADD_FAILURE() << "seed " << seed << ", step " << step << ": " << failure
                              << "\nreplay: TS_DRIVE_SEED=" << seed << " TS_DRIVE_RUNS=1 TS_DRIVE_STEPS=" << step
                              << " " << ::testing::internal::GetArgvs()[0];
                break;
            }
        }
    }
    fs::current_path(previous);
    std::string summary;
    for (const auto& [kind, n] : totals) summary += (summary.empty() ? "" : ", ") + kind + " " + std::to_string(n);
    std::cout << "seeds " << first << ".." << first + runs - 1 << ", " << steps << " steps each: " << summary << "\n";
    RecordProperty("seeds", std::to_string(first) + ".." + std::to_string(first + runs - 1));
    RecordProperty("steps_per_seed", std::to_string(steps));
}

}  // namespace
}  // namespace ts
