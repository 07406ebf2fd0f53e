#pragma once
// The readers of outside input, each run on one input with its invariants
// checked afterwards. The fuzzers (fuzz/fuzz_main.cpp, built with clang and
// libFuzzer) and the replay tests (tests/fuzz, the normal build) call the same
// functions. A broken invariant throws Broken; the reader's own FileError is
// an expected outcome and is checked, not passed on.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace ts::fuzz {

struct Broken : std::logic_error {
    using std::logic_error::logic_error;
};

[[noreturn]] void Fail(const std::string& what);

// Throws Broken with `what` when `ok` is false; `what` is only built then.
#define TS_FUZZ_EXPECT(ok, what)              \
    do {                                      \
        if (!(ok)) ::ts::fuzz::Fail(what);    \
    } while (0)

// The input is the list file; a few definition files lie beside it.
void RunListFile(const uint8_t* data, size_t size);
// The input is one definition file, loaded into two entries.
void RunDefinitionFile(const uint8_t* data, size_t size);
// The input is the mesh file.
void RunMeshFile(const uint8_t* data, size_t size);
// The input is a field file "qw": raw, or changes to a valid one (see there).
void RunFieldFile(const uint8_t* data, size_t size);
// The input is the georeference beside a field file.
void RunFieldPlace(const uint8_t* data, size_t size);
// The input is a bitmap file, given to the header check.
void RunBitmapHeader(const uint8_t* data, size_t size);
// The input describes a decoded bitmap and a conversion size and alpha.
void RunPixelRule(const uint8_t* data, size_t size);
// The input is a bitmap file, given to the program's loader (Qt); only in
// ts_fuzz_checks_qt.
void RunBitmapLoader(const uint8_t* data, size_t size);

struct Target {
    const char* name;  // also the folder of its corpus and regression inputs
    void (*run)(const uint8_t*, size_t);
};

// The targets that need no Qt.
const std::vector<Target>& CoreTargets();

// A folder of its own under the system's temporary folder, made on first use
// and kept for the process: the readers' files are written there.
const std::string& Scratch();

// What holds for the text of every reader's error: valid UTF-8 without a
// control character (a zero byte would cut it where it is shown) and short
// enough for a message box, whatever the file holds.
void CheckMessage(const std::string& text);

// Writes `size` bytes to the file `path`.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);

}  // namespace ts::fuzz
