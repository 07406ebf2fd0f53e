#pragma once
// Reading of the content files: the whole file in memory, read line by line
// (LF or CR LF) or number by number, with the line number kept for messages.
// Used by the object library and the mesh file only.

#include <cstdint>
#include <string>
#include <string_view>

#include "world/world.h"

namespace ts::content {

class TextReader {
public:
    // Reads the file `file` (relative to the working directory). Throws
    // FileError naming the file when it cannot be opened or read.
    explicit TextReader(const std::string& file);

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
