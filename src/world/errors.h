#pragma once
// The error that every file reader raises: a missing, unreadable or malformed
// file. Its text names the file and is what the user sees in a message box:
// always UTF-8, the name shown by the rule of names.h (ShownName: escaped
// where it cannot be shown, and at most kShownChars characters of it, cut
// from the middle so that its last component stays).

#include <stdexcept>
#include <string>

namespace ts {

class FileError : public std::runtime_error {
public:
    FileError(const std::string& file, const std::string& reason);
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

}  // namespace ts
