#pragma once
// Files that are not what a reader may read, made under a given name: a FIFO,
// a socket, a character device and a link to one, a folder, and sparse files
// larger than a bound (they take no disk space). Each comes with a piece of
// the reason the reader must give. A reader that blocked on the FIFO or read
// /dev/zero on would hang the test: ctest's timeout then fails it.

#include <cstdint>
#include <string>
#include <vector>

namespace ts::test {

// While it lives, the process is ended by SIGALRM (and the test fails) should
// it take longer than `seconds`: a reader that waits on a FIFO or reads a
// device without end fails its test rather than hanging the test run.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 60);
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

struct HostileFile {
    std::string what;    // for the test's trace
    std::string reason;  // a part of the FileError's reason
};

// Makes `name` (relative to the working directory) into the hostile file of
// case `index` of HostileCases(), replacing what was there.
void MakeHostileFile(const std::string& name, size_t index, uint64_t sparseBytes);

// The cases MakeHostileFile knows, for a reader whose bound is below
// `sparseBytes`; `tooLarge` is the reason part of the sparse file.
std::vector<HostileFile> HostileCases(const std::string& tooLarge);

}  // namespace ts::test
