// The field file "qw".

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checks.h"
#include "persist/field_file.h"
#include "world/errors.h"

namespace ts::fuzz {

namespace {

struct FieldState {
    std::unique_ptr<World> w = std::make_unique<World>();
    std::vector<uint8_t> valid;              // a complete file SaveField wrote
    std::vector<std::pair<std::string, int32_t>> first;  // each distinct name with its first entry 0..1000
    std::unique_ptr<Grid<int32_t>> heights = std::make_unique<Grid<int32_t>>();
    std::unique_ptr<Grid<int32_t>> objects = std::make_unique<Grid<int32_t>>();
    std::unique_ptr<Grid<int32_t>> expected = std::make_unique<Grid<int32_t>>();
};

// A table with repeated, long and late names, a field using them, and the
// file that field saves to.
FieldState& State() {
    static const std::unique_ptr<FieldState> s = [] {
        auto st = std::make_unique<FieldState>();
        World& w = *st->w;
        const char* names[] = {"dom.txt", "dom.txt", "derevo.txt", "kamen.txt", "koster.txt",
                               "a_name_longer_than_twenty.txt", "derevo.txt"};
        for (size_t i = 0; i < std::size(names); ++i) w.ObjectTable[i + 1].Name = names[i];
        w.ObjectTable[998].Name = "late.txt";
        w.ObjectTable[1000].Name = "last.txt";
        for (int32_t i = 0; i < kObjectEntries; ++i) {
            const std::string& name = w.ObjectTable[static_cast<size_t>(i)].Name;
            bool known = false;
            for (const auto& f : st->first) known = known || f.first == name;
            if (!known) st->first.emplace_back(name, i);
        }
        const int32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 998, 1000};
        for (int x = 0; x < kGridSize; ++x)
            for (int z = 0; z < kGridSize; ++z) {
                w.HeightMap[static_cast<size_t>(x)][static_cast<size_t>(z)] = (x * 7919 - z * 104729) ^ (x * z);
                w.CellObject[static_cast<size_t>(x)][static_cast<size_t>(z)] =
                    kinds[static_cast<size_t>(x * 3 + z) % std::size(kinds)];
            }
        const std::string path = Scratch() + "/base-qw";
        SaveField(w, {}, path);
        std::FILE* f = std::fopen(path.c_str(), "rb");
        TS_FUZZ_EXPECT(f != nullptr, "cannot read the saved field back");
        st->valid.resize(kFieldFileSize);
        const size_t n = std::fread(st->valid.data(), 1, st->valid.size(), f);
        std::fclose(f);
        TS_FUZZ_EXPECT(n == kFieldFileSize, "the saved field has the wrong length");
        return st;
    }();
    return *s;
}

int32_t Int32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The file the input stands for. Byte 0 chooses: bit 0 set, the rest of the
// input is the whole file; otherwise bytes 1..4 are an offset into a valid
// file, the rest of the input is written over it there, and bit 1 cuts the
// file after it, bit 2 appends it instead.
std::vector<uint8_t> FileFor(const uint8_t* data, size_t size, const std::vector<uint8_t>& valid) {
    if (size < 5 || (data[0] & 1) != 0)
        return size == 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>(data + 1, data + size);
    const size_t offset = static_cast<uint32_t>(Int32At(data + 1)) % (valid.size() + 1);
    const uint8_t* patch = data + 5;
    const size_t length = size - 5;
    std::vector<uint8_t> file = valid;
    if ((data[0] & 4) != 0) {
        file.insert(file.end(), patch, patch + length);
        return file;
    }
    if (offset + length > file.size()) file.resize(offset + length);
    std::memcpy(file.data() + offset, patch, length);
    if ((data[0] & 2) != 0) file.resize(offset + length);
    return file;
}

// The first entry named by `length` bytes at `name`, 1000 when none is.
// Compared byte by byte here: the fuzzer's hook on memcmp would cost more than
// the comparison.
int32_t FirstEntry(const std::vector<std::pair<std::string, int32_t>>& first, const uint8_t* name, size_t length) {
    for (const auto& [text, entry] : first) {
        if (text.size() != length) continue;
        size_t i = 0;
        while (i < length && static_cast<uint8_t>(text[i]) == name[i]) ++i;
        if (i == length) return entry;
    }
    return kObjectEntries - 1;
}

// Equal grids, compared word by word for the same reason.
bool SameGrid(const Grid<int32_t>& a, const Grid<int32_t>& b) {
    for (size_t x = 0; x < a.size(); ++x)
        for (size_t z = 0; z < a[x].size(); ++z)
            if (a[x][z] != b[x][z]) return false;
    return true;
}

}  // namespace

void RunFieldFile(const uint8_t* data, size_t size) {
    FieldState& s = State();
    World& w = *s.w;
    const std::vector<uint8_t> file = FileFor(data, size, s.valid);
    const std::string path = Scratch() + "/qw";
    WriteFile(path, file.data(), file.size());

    // What the file must give, by the record rules taken literally: records
    // 1..40000 in order, each setting its four nodes; names by first entry.
    bool valid = file.size() >= kFieldFileSize;
    *s.heights = w.HeightMap;
    *s.objects = w.CellObject;
    *s.expected = w.HeightMap;
    std::vector<int32_t> cells;
    if (valid) {
        cells.reserve(kFieldCells * kFieldCells);
        for (size_t x = 0; x < static_cast<size_t>(kFieldCells) && valid; ++x)
            for (size_t z = 0; z < static_cast<size_t>(kFieldCells); ++z) {
                const uint8_t* rec = file.data() + kFieldRecordSize * (1 + x * kFieldCells + z);
                (*s.expected)[x][z] = Int32At(rec);
                (*s.expected)[x + 1][z] = Int32At(rec + 4);
                (*s.expected)[x + 1][z + 1] = Int32At(rec + 8);
                (*s.expected)[x][z + 1] = Int32At(rec + 12);
                const uint8_t length = rec[17];
                if (length > 20) {
                    valid = false;
                    break;
                }
                cells.push_back(FirstEntry(s.first, rec + 18, length));
            }
    }

    bool loaded = true;
    try {
        LoadField(w, path);
    } catch (const FileError& e) {
        loaded = false;
        TS_FUZZ_EXPECT(e.file() == path, "the error names " + e.file());
        TS_FUZZ_EXPECT(!e.reason().empty(), "an error without a reason");
        CheckMessage(e.what());
    }
    TS_FUZZ_EXPECT(loaded == valid, loaded ? "a broken field file was taken" : "a complete field file was refused");
    if (!loaded) {
        TS_FUZZ_EXPECT(SameGrid(w.HeightMap, *s.heights), "a refused file changed HeightMap");
        TS_FUZZ_EXPECT(SameGrid(w.CellObject, *s.objects), "a refused file changed CellObject");
        return;
    }
    TS_FUZZ_EXPECT(SameGrid(w.HeightMap, *s.expected), "HeightMap is not what the records say");
    // The covered cells by name, every other cell as it was.
    constexpr size_t kCells = kFieldCells;
    for (size_t x = 0; x < static_cast<size_t>(kGridSize); ++x)
        for (size_t z = 0; z < static_cast<size_t>(kGridSize); ++z) {
            const bool covered = x < kCells && z < kCells;
            const int32_t want = covered ? cells[x * kCells + z] : (*s.objects)[x][z];
            TS_FUZZ_EXPECT(w.CellObject[x][z] == want, "CellObject[" + std::to_string(x) + "][" + std::to_string(z) +
                                                           "] is " + std::to_string(w.CellObject[x][z]) + ", not " +
                                                           std::to_string(want));
        }
}

}  // namespace ts::fuzz
