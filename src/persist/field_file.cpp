#include "persist/field_file.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "persist/replace_file.h"
#include "world/errors.h"
#include "world/file_bytes.h"
#include "world/names.h"

namespace ts {

namespace {

constexpr size_t kNameLengthByte = 17;
constexpr size_t kNameBytes = 18;
constexpr size_t kMaxName = 20;

void PutInt32(uint8_t* p, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

// The name a cell's object number stands for. A number outside the table has
// no name (no key or load produces one; the table must not be read past).
const std::string& CellName(const World& w, int32_t number) {
    static const std::string none;
    if (number < 0 || number >= kObjectEntries) return none;
    return w.ObjectTable[static_cast<size_t>(number)].Name;
}

// File contents in memory. Page-aligned: the kernel copies between the page
// cache and a buffer many times slower when the two are misaligned.
struct alignas(4096) FileBytes {
    std::array<uint8_t, kFieldFileSize> bytes;
};

// The whole file as it goes to disk: record 0 zero, then the 40000 cells.
// height(a, b) gives node (a, b); name(x, z, record) puts the cell's name
// into the record (its length byte and name bytes are zero until then).
template <class Height, class Name>
std::unique_ptr<FileBytes> EncodeField(Height&& height, Name&& name,
                                       const std::function<void(int)>& progress) {
    auto buffer = std::make_unique<FileBytes>();  // zeroed
    uint8_t* rec = buffer->bytes.data() + kFieldRecordSize;
    for (int x = 0; x < kFieldCells; ++x) {
        for (int z = 0; z < kFieldCells; ++z, rec += kFieldRecordSize) {
            PutInt32(rec + 0, height(x, z));
            PutInt32(rec + 4, height(x + 1, z));
            PutInt32(rec + 8, height(x + 1, z + 1));
            PutInt32(rec + 12, height(x, z + 1));
            name(x, z, rec);
        }
        if (progress) progress(x);
    }
    return buffer;
}

void PutName(uint8_t* rec, const char* name, size_t length) {
    rec[kNameLengthByte] = static_cast<uint8_t>(length);
    if (length != 0) std::memcpy(rec + kNameBytes, name, length);
}

[[noreturn]] void NameTooLong(const std::string& path, const uint8_t* file, const uint8_t* rec) {
    const auto r = static_cast<size_t>(rec - file) / kFieldRecordSize;
    throw FileError(path, "record " + std::to_string(r) + " has a name length of " +
                              std::to_string(rec[kNameLengthByte]) + ", at most 20 fit");
}

// Reads the first kFieldFileSize bytes of `path` (a longer file is read as
// far as a field goes); with `exact` set, a file of another size is an error.
// Only a regular file is read (RegularFile): a FIFO, a socket or a device
// named "qw", or linked to from it, is refused before any read.
void ReadFieldBytes(const std::string& path, uint8_t* bytes, bool exact) {
    RegularFile file(path);
    if (exact && file.Size() != kFieldFileSize)
        throw FileError(path, "is not a field file: " + std::to_string(file.Size()) +
                                  " bytes, a field file has " + std::to_string(kFieldFileSize));
    const size_t have = file.Read(bytes, kFieldFileSize);
    if (have < kFieldFileSize)
        throw FileError(path, "is too short: " + std::to_string(have) + " bytes, a field takes " +
                                  std::to_string(kFieldFileSize));
}

// Decodes the node heights of a whole file into heights[x][z] (x, z 0..200)
// and hands every record to cell(x, z, record), x outer, z inner.
//
// Every inner node is set by four records, in the order x outer, z inner,
// and the last of them wins: node (a, b) keeps Heights[0] of record (a, b),
// node (200, b) Heights[1] of record (199, b), node (a, 200) Heights[3] of
// record (a, 199) and node (200, 200) Heights[2] of record (199, 199).
// Only those last values are taken.
template <class Heights, class Cell>
void DecodeField(const uint8_t* bytes, Heights& heights, Cell&& cell) {
    constexpr int kLast = kFieldCells - 1;
    const uint8_t* rec = bytes + kFieldRecordSize;
    for (int x = 0; x <= kLast; ++x) {
        auto& column = heights[static_cast<size_t>(x)];
        for (int z = 0; z <= kLast; ++z, rec += kFieldRecordSize) {
            column[static_cast<size_t>(z)] = GetInt32(rec + 0);
            cell(x, z, rec);
        }
        const uint8_t* end = rec - kFieldRecordSize;  // record (x, 199)
        column[kLast + 1] = GetInt32(end + 12);
    }
    auto& edge = heights[kLast + 1];
    const uint8_t* column = bytes + kFieldRecordSize * (1 + static_cast<size_t>(kFieldCells * kLast));
    for (size_t z = 0; z <= kLast; ++z, column += kFieldRecordSize) edge[z] = GetInt32(column + 4);
    edge[kLast + 1] = GetInt32(column - kFieldRecordSize + 8);
}

// The number of the first entry 0..1000 that bears a record's name, 1000
// when none does; a name length above 20 is an error of the file. The number
// follows from the record's length byte and its 20 name bytes alone, so those
// 21 bytes, taken as three words (bytes 17..24, 25..32 and 30..37), are the
// key of a small cache. A key the cache does not hold is resolved among the
// distinct names met so far (the bytes after the name cleared) and, for a
// name not met yet, in the table; a field holds few distinct names.
class NameResolver {
public:
    NameResolver(const World& w, const std::string& path, const uint8_t* file)
        : w_(w), path_(path), file_(file) {
        for (Slot& slot : slots_) slot = {kNoRecord, -1};
    }

    int32_t operator()(const uint8_t* rec) {
        const Key key = KeyOf(rec + kNameLengthByte);
        const Slot& slot = slots_[SlotOf(key)];
        if (((slot.key.w0 ^ key.w0) | (slot.key.w1 ^ key.w1) | (slot.key.w2 ^ key.w2)) == 0)
            return slot.number;
        return Miss(rec, key);
    }

private:
    struct Key {
        uint64_t w0, w1, w2;
        bool operator==(const Key&) const = default;
    };
    struct Slot {
        Key key;
        int32_t number;
    };
    // A key no record gives, whatever its bytes: the second and the third
    // word both hold byte 30, here 0 in one and 1 in the other. (Any value of
    // the length byte can turn up in a broken file, so the sentinel must not
    // rest on it.)
    static constexpr Key kNoRecord = {0, 0, 1};

    // `p` points at the length byte, followed by the 20 name bytes.
    static Key KeyOf(const uint8_t* p) {
        Key key;
        std::memcpy(&key.w0, p, 8);
        std::memcpy(&key.w1, p + 8, 8);
        std::memcpy(&key.w2, p + 13, 8);
        return key;
    }

    static size_t SlotOf(const Key& key) {
        return ((key.w0 ^ key.w1 ^ key.w2) * 0x9E3779B97F4A7C15ull) >> 58;
    }

    [[gnu::noinline]] int32_t Miss(const uint8_t* rec, const Key& key) {
        const unsigned length = rec[kNameLengthByte];
        if (length > kMaxName) NameTooLong(path_, file_, rec);
        uint8_t bare[1 + kMaxName] = {};
        std::memcpy(bare, rec + kNameLengthByte, 1 + length);
        const Key name = KeyOf(bare);
        int32_t number = -1;
        for (const Slot& met : met_)
            if (met.key == name) number = met.number;
        if (number < 0) {
            number = FirstEntryNamed(std::string_view(reinterpret_cast<const char*>(bare + 1), length));
            met_.push_back({name, number});
        }
        slots_[SlotOf(key)] = {key, number};
        return number;
    }

    int32_t FirstEntryNamed(std::string_view name) const {
        for (int32_t i = 0; i < kObjectEntries; ++i) {
            const std::string& entry = w_.ObjectTable[static_cast<size_t>(i)].Name;
            if (entry.size() == name.size() && std::string_view(entry) == name) return i;
        }
        return kObjectEntries - 1;
    }

    const World& w_;
    const std::string& path_;
    const uint8_t* file_;
    Slot slots_[64];
    std::vector<Slot> met_;  // the distinct names resolved, bytes after the name cleared
};

}  // namespace

void SaveField(const World& w, const std::function<void(int)>& progress, const std::string& path) {
    const std::unique_ptr<FileBytes> buffer = EncodeField(
        [&](int x, int z) { return w.HeightMap[static_cast<size_t>(x)][static_cast<size_t>(z)]; },
        [&](int x, int z, uint8_t* rec) {
            const std::string& name =
                CellName(w, w.CellObject[static_cast<size_t>(x)][static_cast<size_t>(z)]);
            PutName(rec, name.data(), name.size() < kMaxName ? name.size() : kMaxName);
        },
        progress);
    ReplaceFile(path, buffer->bytes.data(), kFieldFileSize);
}

void LoadField(World& w, const std::string& path) {
    // The file is read whole, then decoded and checked into a staging copy of
    // the covered corner; only a complete, well-formed field reaches the
    // world. The buffers are kept for the next load: fresh ones would cost as
    // much as the reading.
    struct Staging {
        FileBytes file;
        int32_t heights[kFieldCells + 1][kFieldCells + 1];
        int32_t cells[kFieldCells][kFieldCells];
    };
    static const std::unique_ptr<Staging> staging = std::make_unique<Staging>();
    uint8_t* const bytes = staging->file.bytes.data();
    ReadFieldBytes(path, bytes, false);

    NameResolver resolve(w, path, bytes);
    int32_t(&cells)[kFieldCells][kFieldCells] = staging->cells;
    DecodeField(bytes, staging->heights,
                [&](int x, int z, const uint8_t* rec) { cells[x][z] = resolve(rec); });

    for (size_t x = 0; x <= static_cast<size_t>(kFieldCells); ++x)
        std::memcpy(w.HeightMap[x].data(), staging->heights[x], sizeof staging->heights[x]);
    for (size_t x = 0; x < static_cast<size_t>(kFieldCells); ++x)
        std::memcpy(w.CellObject[x].data(), staging->cells[x], sizeof staging->cells[x]);
}

std::unique_ptr<FieldContents> ReadFieldContents(const std::string& path) {
    const auto file = std::make_unique<FileBytes>();
    const uint8_t* const bytes = file->bytes.data();
    ReadFieldBytes(path, file->bytes.data(), true);
    auto field = std::make_unique<FieldContents>();
    DecodeField(bytes, field->Heights, [&](int x, int z, const uint8_t* rec) {
        const uint8_t length = rec[kNameLengthByte];
        if (length > kMaxName) NameTooLong(path, bytes, rec);
        FieldName& name = field->Names[static_cast<size_t>(x)][static_cast<size_t>(z)];
        name.Length = length;
        std::memcpy(name.Bytes.data(), rec + kNameBytes, length);
    });
    return field;
}

void WriteFieldContents(const FieldContents& field, const std::string& path) {
    const std::unique_ptr<FileBytes> buffer = EncodeField(
        [&](int x, int z) { return field.Heights[static_cast<size_t>(x)][static_cast<size_t>(z)]; },
        [&](int x, int z, uint8_t* rec) {
            const FieldName& name = field.Names[static_cast<size_t>(x)][static_cast<size_t>(z)];
            PutName(rec, name.Bytes.data(), name.Length < kMaxName ? name.Length : kMaxName);
        },
        {});
    ReplaceFile(path, buffer->bytes.data(), kFieldFileSize);
}

int32_t FindObjectByName(const World& w, const std::string& text) {
    const NameSearch search(text);
    for (int32_t i = 0; i < kObjectEntries - 1; ++i)
        if (search.Finds(w.ObjectTable[static_cast<size_t>(i)].Name)) return i;
    return -1;
}

}  // namespace ts
