#pragma once
// The field file "qw": 40-byte records, record 0 unused, records 1..40000 the
// cells (x outer, z inner) with four node heights and the object's name.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "world/world.h"

namespace ts {

inline constexpr const char* kFieldFile = "qw";
inline constexpr int kFieldCells = 200;
inline constexpr size_t kFieldRecordSize = 40;
inline constexpr size_t kFieldFileSize = kFieldRecordSize * (1 + kFieldCells * kFieldCells);

struct FieldRecord {
    int32_t Heights[4] = {0, 0, 0, 0};
    uint8_t NameLength = 0;
    std::array<uint8_t, 20> Name{};
};

// Writes the whole field. `progress` (when set) is called with x after the
// 200 records of each x. The file is replaced only once every record has been
// written and flushed; on failure the previous file stays as it was.
// Throws FileError naming the file and the reason.
void SaveField(const World& w, const std::function<void(int)>& progress = {},
               const std::string& path = kFieldFile);

// Reads the whole field. The file is read and checked first; HeightMap and
// CellObject change only when it is complete and well-formed.
// Throws FileError naming the file and the reason.
void LoadField(World& w, const std::string& path = kFieldFile);

// A cell's object name as the file stores it: its length (0..20) and bytes.
struct FieldName {
    uint8_t Length = 0;
    std::array<char, 20> Bytes{};
    std::string_view View() const { return {Bytes.data(), Length}; }
};

// What a field file holds, as stored, read without an object table: the node
// heights [0..200][0..200] and the names of the cells [0..199][0..199].
struct FieldContents {
    std::array<std::array<int32_t, kFieldCells + 1>, kFieldCells + 1> Heights{};  // [x][z]
    std::array<std::array<FieldName, kFieldCells>, kFieldCells> Names{};         // [x][z]
};

// Reads a field file as stored. A file of any size other than a field's is
// an error, as is a name longer than 20 bytes. Throws FileError naming the
// file and the reason.
std::unique_ptr<FieldContents> ReadFieldContents(const std::string& path);

// Writes `field` as a field file, by the same steps as SaveField: the file is
// replaced only once complete. Throws FileError naming the file and the reason.
void WriteFieldContents(const FieldContents& field, const std::string& path);

// The object search: the first entry 0..999 whose name is one of the byte
// spellings of the typed `text` (UTF-8) by the names rule (NameSearch in
// world/names.h), compared byte for byte; -1 when none is.
int32_t FindObjectByName(const World& w, const std::string& text);

}  // namespace ts
