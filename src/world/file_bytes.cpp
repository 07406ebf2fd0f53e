#include "world/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "world/errors.h"

namespace ts {

std::string ReadFileBytes(const std::string& name) {
    // The C library would stop at a zero byte and open another file.
    if (name.find('\0') != std::string::npos)
        throw FileError(name, "cannot be opened: a file name cannot hold a zero byte");
    // On this system a std::string path is handed over byte for byte.
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec)) throw FileError(name, "is a folder, not a file");
    errno = 0;
    std::ifstream in(name, std::ios::binary);
    if (!in.is_open()) {
        const int error = errno;
        throw FileError(name, error != 0 ? std::string("cannot be opened: ") + std::strerror(error)
                                         : std::string("cannot be opened"));
    }
    std::string bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    if (in.bad()) throw FileError(name, "cannot be read");
    return bytes;
}

}  // namespace ts
