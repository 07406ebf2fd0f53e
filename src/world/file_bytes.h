#pragma once
// Reading a file by its name. A name is bytes: it goes to the system
// exactly as the list or definition file holds it, never converted to or from
// any text encoding, so a name written in any code page opens the file whose
// name has those bytes. (names.h says how a name is shown and searched as text.)
//
// Only a regular file is read (links followed). A FIFO, a socket or a device
// is refused before it is opened, so that opening cannot wait for a writer or
// wake a device, and the file is opened without blocking and checked again
// once open, in case the name was replaced in between. Every kind of file
// has a size bound (FileKind), checked by the file's size and by the read
// itself, so a file that grows while it is read is refused too.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ts {

// A kind of file and the most bytes the program reads of it. The message of
// an oversize file names both: "is 3.1 GB; a definition file is at most 16 MB".
struct FileKind {
    const char* what;   // "a definition file"
    uint64_t maxBytes;  // a round decimal figure, so that the message gives it exactly
};

// A regular file opened for reading. Throws FileError naming the file:
// "is a folder, not a file", "is not a regular file (a FIFO)" (a socket, a
// character device, a block device), "cannot be opened" (with the system's
// reason where it gives one). A name holding a zero byte names no file and
// cannot be opened.
class RegularFile {
public:
    explicit RegularFile(const std::string& name);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // The size the file had when it was opened.
    uint64_t Size() const { return size_; }
    // Reads into `buffer` until `n` bytes are read or the file ends; returns
    // how many were read. Throws FileError "cannot be read".
    size_t Read(void* buffer, size_t n);

private:
    std::string name_;
    int fd_ = -1;
    uint64_t size_ = 0;
};

// The bytes of the file named `name` (relative to the working directory), a
// regular file of at most kind.maxBytes bytes. Throws FileError as
// RegularFile does, and "is 3.1 GB; <kind> is at most 16 MB" (or "grew past
// 16 MB while it was read; ...": the read, not the size at the open, decides).
std::string ReadFileBytes(const std::string& name, const FileKind& kind);

// Why a file of this mode (stat's st_mode, links followed) is not read:
// "is a folder, not a file", "is not a regular file (a FIFO)" (a socket, a
// character device, a block device); empty for a regular file. For readers
// that hand a name to a library which opens it itself.
std::string NotRegular(unsigned mode);

// A byte count as a message gives it: "812 bytes", "3.1 GB" (decimal units,
// one decimal, rounded up, so a size above a bound never reads as the bound).
std::string ByteCountText(uint64_t bytes);

}  // namespace ts
