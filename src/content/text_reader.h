#pragma once
// Reading of the content files: the whole file in memory, read line by line
// (LF or CR LF; CR alone in a file without any LF, as old Mac OS editors
// wrote) or number by number, with the line number kept for messages. Used by
// the object library and the mesh file only. Every step is linear in what it
// passes over, so a line or token of any length costs its length once.

#include <cstdint>
#include <string>
#include <string_view>

#include "world/file_bytes.h"
#include "world/world.h"

namespace ts::content {

// The size bounds of the content files. A list names at most 999 files of at
// most 4096 bytes each (the system's longest path), about 4 MB; the bundled
// definition files are about 2 kB and the mesh, 3000 vertices and 3001
// triangles of three numbers each, about 0.3 MB. 16 MB is far above any of
// them and small enough to read at once.
inline constexpr FileKind kListFileKind{"the list file", 16'000'000};
inline constexpr FileKind kDefinitionFileKind{"a definition file", 16'000'000};
inline constexpr FileKind kMeshFileKind{"the mesh file", 16'000'000};

class TextReader {
public:
    // Reads the file `file` (relative to the working directory), a `kind` of
    // file. Throws FileError naming the file when it cannot be opened or read
    // (ReadFileBytes), or when it is UTF-16 text (it starts with a byte order
    // mark), which no reader of these files takes. A UTF-8 byte order mark at
    // the start is skipped: line 1 begins after it.
    TextReader(const std::string& file, const FileKind& kind);

    // Throws FileError when line 1 holds a zero byte: no text file does, and
    // such a line would read as some other line without a word.
    void RefuseZeroByteInLine1() const;

    const std::string& file() const { return file_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Number (from 1) of the line the read position is on.
    int32_t Line() const { return line_; }

    // The next whole line without its line end; false at the end of the file.
    bool ReadLine(std::string& line);
    // Moves past the rest of the current line and its line end.
    void SkipRestOfLine();
    // Skips blanks, tabs, line ends and other control bytes (codes 0..32);
    // false when the file ends first.
    bool SkipBlanks();
    // The run of bytes above 32 at the read position, consumed. Empty at the
    // end of the file or at a blank.
    std::string_view Token();

private:
    std::string file_;
    std::string data_;
    size_t pos_ = 0;
    int32_t line_ = 1;
};

// A real: optional sign, digits with an optional "." and fraction (at least
// one digit in all), optional exponent (e or E, optional sign, digits).
// Nothing else is accepted, not even a blank. False when invalid or out of range.
bool ParseReal(std::string_view text, Extended& value);

// A decimal integer with an optional sign that fits 32 bits.
bool ParseInt(std::string_view text, int32_t& value);

}  // namespace ts::content
