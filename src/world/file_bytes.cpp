#include "world/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "world/errors.h"

namespace ts {

namespace {

std::string SystemReason(const char* what, int error) {
    return error != 0 ? std::string(what) + ": " + std::strerror(error) : std::string(what);
}

}  // namespace

std::string NotRegular(unsigned mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "is a folder, not a file";
    const char* kind = S_ISFIFO(mode)  ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "of another kind";
    return std::string("is not a regular file (") + kind + ")";
}

namespace {

std::string TooLarge(uint64_t bytes, const FileKind& kind) {
    return "is " + ByteCountText(bytes) + "; " + kind.what + " is at most " + ByteCountText(kind.maxBytes);
}

std::string GrewTooLarge(const FileKind& kind) {
    return "grew past " + ByteCountText(kind.maxBytes) + " while it was read; " + kind.what +
           " is at most " + ByteCountText(kind.maxBytes);
}

}  // namespace

RegularFile::RegularFile(const std::string& name) : name_(name) {
    // The C library would stop at a zero byte and open another file.
    if (name.find('\0') != std::string::npos)
        throw FileError(name, "cannot be opened: a file name cannot hold a zero byte");
    // On this system a std::string path is handed over byte for byte.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) throw FileError(name, SystemReason("cannot be opened", errno));
    if (std::string why = NotRegular(info.st_mode); !why.empty()) throw FileError(name, why);
    // O_NONBLOCK: should the name have become a FIFO since, the open does
    // not wait for a writer.
    fd_ = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) throw FileError(name, SystemReason("cannot be opened", errno));
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        throw FileError(name, SystemReason("cannot be opened", error));
    }
    if (std::string why = NotRegular(info.st_mode); !why.empty()) {
        ::close(fd_);
        throw FileError(name, why);
    }
    // A regular file: reads wait for the disk as reads should.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    size_ = static_cast<uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

size_t RegularFile::Read(void* buffer, size_t n) {
    auto* out = static_cast<char*>(buffer);
    size_t have = 0;
    while (have < n) {
        const ssize_t got = ::read(fd_, out + have, n - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw FileError(name_, SystemReason("cannot be read", errno));
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
    }
    return have;
}

std::string ReadFileBytes(const std::string& name, const FileKind& kind) {
    RegularFile file(name);
    if (file.Size() > kind.maxBytes) throw FileError(name, TooLarge(file.Size(), kind));
    // The size is only what the file had when it was opened: one byte more
    // is asked for, and a file that grew is read on in steps up to the bound.
    std::string bytes(static_cast<size_t>(file.Size()) + 1, '\0');
    size_t have = file.Read(bytes.data(), bytes.size());
    while (have == bytes.size()) {
        if (have > kind.maxBytes) throw FileError(name, GrewTooLarge(kind));
        const size_t more = have < (1u << 20) ? (1u << 20) : have;
        bytes.resize(static_cast<size_t>(std::min<uint64_t>(have + more, kind.maxBytes + 1)));
        have += file.Read(bytes.data() + have, bytes.size() - have);
    }
    // The buffer never exceeds the bound by more than the one byte that told.
    bytes.resize(have);
    return bytes;
}

std::string ByteCountText(uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    uint64_t scale = 1000;
    int unit = 0;
    while (unit < 5 && bytes / scale >= 1000) {
        scale *= 1000;
        ++unit;
    }
    // Tenths of the unit, rounded up.
    const uint64_t tenths = bytes / (scale / 10) + (bytes % (scale / 10) != 0 ? 1 : 0);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + " " + kUnits[unit];
}

}  // namespace ts
