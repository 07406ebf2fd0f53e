#include "persist/field_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "persist/field_file_detail.h"
#include "world/errors.h"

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

// The whole file as it goes to disk: record 0 zero, then the 40000 cells.
std::vector<uint8_t> EncodeField(const World& w, const std::function<void(int)>& progress) {
    std::vector<uint8_t> buffer(kFieldFileSize, 0);
    uint8_t* rec = buffer.data() + kFieldRecordSize;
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

// Creates a new file next to `path`, never one that exists already.
Fd CreateTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0;; ++attempt) {
        temporary = folder + "." + name + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return Fd(fd);
        const int error = errno;
        if (error != EEXIST || attempt >= 100) throw FileError(path, Reason("cannot be created", error));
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

}  // namespace

void SaveField(const World& w, const std::function<void(int)>& progress, const std::string& path) {
    const std::vector<uint8_t> buffer = EncodeField(w, progress);

    std::string temporary;
    Fd fd = CreateTemporary(path, temporary);
    try {
        // The new file keeps the permissions of the one it replaces.
        struct stat old {};
        if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            (void)::fchmod(fd.get(), old.st_mode & 07777);
        WriteAll(fd.get(), buffer.data(), buffer.size(), path);
        if (detail::FieldSaveOps().fsync(fd.get()) != 0)
            throw FileError(path, Reason("cannot be written to disk", errno));
        if (::close(fd.release()) != 0) throw FileError(path, Reason("cannot be written", errno));
        if (detail::FieldSaveOps().rename(temporary.c_str(), path.c_str()) != 0)
            throw FileError(path, Reason("cannot be replaced", errno));
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(path);
}

void LoadField(World& w, const std::string& path) {
    // The whole file is read and checked before the field changes.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(path, Reason("cannot be opened", errno));
    std::vector<uint8_t> buffer(kFieldFileSize);
    size_t have = 0;
    while (have < buffer.size()) {
        const ssize_t n = ::read(fd.get(), buffer.data() + have, buffer.size() - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, Reason("cannot be read", errno));
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    if (have < kFieldFileSize)
        throw FileError(path, "is too short: " + std::to_string(have) + " bytes, a field takes " +
                                  std::to_string(kFieldFileSize));
    for (size_t r = 1; r <= static_cast<size_t>(kFieldCells * kFieldCells); ++r) {
        const unsigned length = buffer[r * kFieldRecordSize + kNameLengthByte];
        if (length > kMaxName)
            throw FileError(path, "record " + std::to_string(r) + " has a name length of " +
                                      std::to_string(length) + ", at most 20 fit");
    }

    // The first entry 0..1000 that bears each name.
    std::unordered_map<std::string_view, int32_t> first;
    first.reserve(64);
    for (int32_t i = 0; i < kObjectEntries; ++i)
        first.emplace(w.ObjectTable[static_cast<size_t>(i)].Name, i);

    const uint8_t* rec = buffer.data() + kFieldRecordSize;
    std::string_view lastName;
    int32_t lastNumber = -1;
    for (size_t x = 0; x < static_cast<size_t>(kFieldCells); ++x) {
        for (size_t z = 0; z < static_cast<size_t>(kFieldCells); ++z, rec += kFieldRecordSize) {
            // Every inner node is set by four records; the last one wins.
            w.HeightMap[x][z] = GetInt32(rec + 0);
            w.HeightMap[x + 1][z] = GetInt32(rec + 4);
            w.HeightMap[x + 1][z + 1] = GetInt32(rec + 8);
            w.HeightMap[x][z + 1] = GetInt32(rec + 12);
            const std::string_view name(reinterpret_cast<const char*>(rec + kNameBytes),
                                        rec[kNameLengthByte]);
            if (lastNumber < 0 || name != lastName) {
                const auto it = first.find(name);
                lastNumber = it == first.end() ? kObjectEntries - 1 : it->second;
                lastName = name;
            }
            w.CellObject[x][z] = lastNumber;
        }
    }
}

int32_t FindObjectByName(const World& w, const std::string& text) {
    for (int32_t i = 0; i < kObjectEntries - 1; ++i)
        if (w.ObjectTable[static_cast<size_t>(i)].Name == text) return i;
    return -1;
}

}  // namespace ts
