#pragma once
// The field file "qw": 40-byte records, record 0 unused, records 1..40000 the
// cells (x outer, z inner) with four node heights and the object's name.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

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

// The object search: the first entry 0..999 whose name is one of the byte
// spellings of the typed `text` (UTF-8) by the names rule (NameSearch in
// world/names.h), compared byte for byte; -1 when none is.
int32_t FindObjectByName(const World& w, const std::string& text);

}  // namespace ts
