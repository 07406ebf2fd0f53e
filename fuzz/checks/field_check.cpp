// The field file "qw".

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "persist/field_file.h"
#include "world/errors.h"

namespace ts::fuzz {

namespace {

struct FieldState {
    std::unique_ptr<World> w = std::make_unique<World>();
    std::vector<uint8_t> valid;              // a complete file SaveField wrote
    std::map<std::string, int32_t, std::less<>> first;  // each name's first entry 0..1000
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
        for (int32_t i = kObjectEntries - 1; i >= 0; --i) st->first[w.ObjectTable[static_cast<size_t>(i)].Name] = i;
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
                const auto found = s.first.find(std::string_view(reinterpret_cast<const char*>(rec + 18), length));
                cells.push_back(found == s.first.end() ? kObjectEntries - 1 : found->second);
            }
    }

    bool loaded = true;
    try {
        LoadField(w, path);
    } catch (const FileError& e) {
        loaded = false;
        TS_FUZZ_EXPECT(e.file() == path, "the error names " + e.file());
        TS_FUZZ_EXPECT(!e.reason().empty(), "an error without a reason");
    }
    TS_FUZZ_EXPECT(loaded == valid, loaded ? "a broken field file was taken" : "a complete field file was refused");
    if (!loaded) {
        TS_FUZZ_EXPECT(std::memcmp(w.HeightMap.data(), s.heights->data(), sizeof(Grid<int32_t>)) == 0,
               "a refused file changed HeightMap");
        TS_FUZZ_EXPECT(std::memcmp(w.CellObject.data(), s.objects->data(), sizeof(Grid<int32_t>)) == 0,
               "a refused file changed CellObject");
        return;
    }
    TS_FUZZ_EXPECT(std::memcmp(w.HeightMap.data(), s.expected->data(), sizeof(Grid<int32_t>)) == 0,
           "HeightMap is not what the records say");
    // The covered cells by name, every other cell as it was.
    constexpr size_t kCells = kFieldCells;
    for (size_t x = 0; x < static_cast<size_t>(kGridSize); ++x) {
        const auto& row = w.CellObject[x];
        const auto& before = (*s.objects)[x];
        const size_t from = x < kCells ? kCells : 0;
        if (x < kCells)
            TS_FUZZ_EXPECT(std::memcmp(row.data(), cells.data() + x * kCells, kCells * sizeof(int32_t)) == 0,
                           "CellObject[" + std::to_string(x) + "] is not what the names say");
        TS_FUZZ_EXPECT(std::memcmp(row.data() + from, before.data() + from, (row.size() - from) * sizeof(int32_t)) == 0,
                       "CellObject[" + std::to_string(x) + "] changed beyond the field");
    }
}

}  // namespace ts::fuzz
