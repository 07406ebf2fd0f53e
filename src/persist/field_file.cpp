#include "persist/field_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "persist/field_file_detail.h"
#include "world/errors.h"
#include "world/names.h"

namespace ts {

namespace detail {

FieldSaveCalls& FieldSaveOps() {
    static FieldSaveCalls calls{::write, ::fsync, ::rename};
    return calls;
}

}  // namespace detail

namespace {

constexpr size_t kNameLengthByte = 17;
constexpr size_t kNameBytes = 18;
constexpr size_t kMaxName = 20;

std::string Reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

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
std::unique_ptr<FileBytes> EncodeField(const World& w, const std::function<void(int)>& progress) {
    auto buffer = std::make_unique<FileBytes>();  // zeroed
    uint8_t* rec = buffer->bytes.data() + kFieldRecordSize;
    for (int x = 0; x < kFieldCells; ++x) {
        const auto& col = w.HeightMap[static_cast<size_t>(x)];
        const auto& next = w.HeightMap[static_cast<size_t>(x) + 1];
        const auto& cells = w.CellObject[static_cast<size_t>(x)];
        for (int z = 0; z < kFieldCells; ++z, rec += kFieldRecordSize) {
            const auto zi = static_cast<size_t>(z);
            PutInt32(rec + 0, col[zi]);
            PutInt32(rec + 4, next[zi]);
            PutInt32(rec + 8, next[zi + 1]);
            PutInt32(rec + 12, col[zi + 1]);
            const std::string& name = CellName(w, cells[zi]);
            const size_t length = name.size() < kMaxName ? name.size() : kMaxName;
            rec[kNameLengthByte] = static_cast<uint8_t>(length);
            if (length != 0) std::memcpy(rec + kNameBytes, name.data(), length);
        }
        if (progress) progress(x);
    }
    return buffer;
}

// A file descriptor closed when it goes out of scope (unless released).
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a save replaces: `path` itself or, when it is a symbolic link, the
// file the chain of links ends at (which need not exist yet), so that the link
// stays and its target gets the new field. A target relative to its link is
// taken from the link's folder.
std::string ReplacedFile(const std::string& path) {
    std::string file = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            throw FileError(path, Reason("cannot be replaced: its link cannot be read",
                                         n < 0 ? errno : ENAMETOOLONG));
        target.resize(static_cast<size_t>(n));
        const auto slash = file.rfind('/');
        file = target.front() == '/' || slash == std::string::npos ? target
                                                                    : file.substr(0, slash + 1) + target;
    }
    throw FileError(path, Reason("cannot be replaced", ELOOP));
}

// Creates a new file next to `beside`, never one that exists already; errors
// name `path`.
Fd CreateTemporary(const std::string& beside, const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const auto slash = beside.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? beside : beside.substr(slash + 1);
    for (int attempt = 0;; ++attempt) {
        temporary = folder + "." + name + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return Fd(fd);
        const int error = errno;
        if (error != EEXIST || attempt >= 100)
            throw FileError(path, Reason("cannot be created", error));
    }
}

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    auto& ops = detail::FieldSaveOps();
    while (size > 0) {
        const ssize_t n = ops.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, Reason("cannot be written", errno));
        }
        if (n == 0) throw FileError(path, "cannot be written: no space was taken");
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Makes the rename itself durable; a folder that cannot be synced is no error.
void SyncFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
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
        if (length > kMaxName) {
            const auto r = static_cast<size_t>(rec - file_) / kFieldRecordSize;
            throw FileError(path_, "record " + std::to_string(r) + " has a name length of " +
                                       std::to_string(length) + ", at most 20 fit");
        }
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
    const std::unique_ptr<FileBytes> buffer = EncodeField(w, progress);

    // Messages name `path`, the name the user knows; the new file goes beside
    // the file it replaces.
    const std::string target = ReplacedFile(path);
    std::string temporary;
    Fd fd = CreateTemporary(target, path, temporary);
    try {
        // The new file keeps the permissions of the one it replaces.
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            (void)::fchmod(fd.get(), old.st_mode & 07777);
        WriteAll(fd.get(), buffer->bytes.data(), kFieldFileSize, path);
        if (detail::FieldSaveOps().fsync(fd.get()) != 0)
            throw FileError(path, Reason("cannot be written to disk", errno));
        if (::close(fd.release()) != 0) throw FileError(path, Reason("cannot be written", errno));
        if (detail::FieldSaveOps().rename(temporary.c_str(), target.c_str()) != 0)
            throw FileError(path, Reason("cannot be replaced", errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(target);
}

void LoadField(World& w, const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(path, Reason("cannot be opened", errno));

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

    size_t have = 0;  // a longer file is read as far as a field goes
    while (have < kFieldFileSize) {
        const ssize_t n = ::read(fd.get(), bytes + have, kFieldFileSize - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, Reason("cannot be read", errno));
        }
        if (n == 0)
            throw FileError(path, "is too short: " + std::to_string(have) +
                                      " bytes, a field takes " + std::to_string(kFieldFileSize));
        have += static_cast<size_t>(n);
    }

    // Every inner node is set by four records, in the order x outer, z inner,
    // and the last of them wins: node (a, b) keeps Heights[0] of record (a, b),
    // node (200, b) Heights[1] of record (199, b), node (a, 200) Heights[3] of
    // record (a, 199) and node (200, 200) Heights[2] of record (199, 199).
    // Only those last values are taken.
    constexpr int kLast = kFieldCells - 1;
    NameResolver resolve(w, path, bytes);
    const uint8_t* rec = bytes + kFieldRecordSize;
    for (int x = 0; x <= kLast; ++x) {
        int32_t* heights = staging->heights[x];
        int32_t* cells = staging->cells[x];
        for (int z = 0; z <= kLast; ++z, rec += kFieldRecordSize) {
            heights[z] = GetInt32(rec + 0);
            cells[z] = resolve(rec);
        }
        const uint8_t* end = rec - kFieldRecordSize;  // record (x, 199)
        heights[kLast + 1] = GetInt32(end + 12);
    }
    const uint8_t* column = bytes + kFieldRecordSize * (1 + static_cast<size_t>(kFieldCells * kLast));
    for (int z = 0; z <= kLast; ++z, column += kFieldRecordSize)
        staging->heights[kLast + 1][z] = GetInt32(column + 4);
    staging->heights[kLast + 1][kLast + 1] = GetInt32(column - kFieldRecordSize + 8);

    for (size_t x = 0; x <= static_cast<size_t>(kFieldCells); ++x)
        std::memcpy(w.HeightMap[x].data(), staging->heights[x], sizeof staging->heights[x]);
    for (size_t x = 0; x < static_cast<size_t>(kFieldCells); ++x)
        std::memcpy(w.CellObject[x].data(), staging->cells[x], sizeof staging->cells[x]);
}

int32_t FindObjectByName(const World& w, const std::string& text) {
    const NameSearch search(text);
    for (int32_t i = 0; i < kObjectEntries - 1; ++i)
        if (search.Finds(w.ObjectTable[static_cast<size_t>(i)].Name)) return i;
    return -1;
}

}  // namespace ts
