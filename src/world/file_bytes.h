#pragma once
// Reading a whole file by its name. A name is bytes: it goes to the system
// exactly as the list or definition file holds it, never converted to or from
// any text encoding, so a name written in any code page opens the file whose
// name has those bytes. (names.h says how a name is shown and searched as text.)

#include <string>

namespace ts {

// The bytes of the file named `name` (relative to the working directory).
// Throws FileError naming the file: "is a folder, not a file", "cannot be
// opened" (with the system's reason where it gives one) or "cannot be read".
// A name holding a zero byte names no file and cannot be opened.
std::string ReadFileBytes(const std::string& name);

}  // namespace ts
