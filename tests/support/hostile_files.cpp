#include "support/hostile_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ts::test {

namespace {

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + ": " + std::strerror(errno));
}

void MakeSocket(const std::string& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    Check(fd >= 0, "socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    Check(name.size() < sizeof address.sun_path, "socket name too long");
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the socket file stays
    Check(bound, "bind");
}

}  // namespace

HangGuard::HangGuard(unsigned seconds) { ::alarm(seconds); }

HangGuard::~HangGuard() { ::alarm(0); }

std::vector<HostileFile> HostileCases(const std::string& tooLarge) {
    return {
        {"a FIFO", "is not a regular file (a FIFO)"},
        {"a socket", "is not a regular file (a socket)"},
        {"a link to /dev/zero", "is not a regular file (a character device)"},
        {"a link to a link to /dev/zero", "is not a regular file (a character device)"},
        {"a link to a link to a FIFO", "is not a regular file (a FIFO)"},
        {"a folder", "is a folder, not a file"},
        {"a sparse file above the bound", tooLarge},
        {"a link to itself", "cannot be opened: Too many levels of symbolic links"},
    };
}

void MakeHostileFile(const std::string& name, size_t index, uint64_t sparseBytes) {
    std::error_code ec;
    std::filesystem::remove_all(name, ec);
    switch (index) {
    case 0:
        Check(::mkfifo(name.c_str(), 0600) == 0, "mkfifo");
        break;
    case 1:
        MakeSocket(name);
        break;
    case 2:
    case 3:
        // A link to /dev/zero; case 3 through a second link.
        if (index == 2) {
            Check(::symlink("/dev/zero", name.c_str()) == 0, "symlink");
        } else {
            std::filesystem::remove(name + ".link", ec);
            Check(::symlink("/dev/zero", (name + ".link").c_str()) == 0, "symlink");
            Check(::symlink(std::filesystem::path(name + ".link").filename().c_str(), name.c_str()) == 0,
                  "symlink");
        }
        break;
    case 4: {
        std::filesystem::remove(name + ".fifo", ec);
        std::filesystem::remove(name + ".link", ec);
        Check(::mkfifo((name + ".fifo").c_str(), 0600) == 0, "mkfifo");
        const std::string fifo = std::filesystem::path(name + ".fifo").filename().string();
        Check(::symlink(fifo.c_str(), (name + ".link").c_str()) == 0, "symlink");
        Check(::symlink(std::filesystem::path(name + ".link").filename().c_str(), name.c_str()) == 0,
              "symlink");
        break;
    }
    case 5:
        std::filesystem::create_directories(name);
        break;
    case 6: {
        { std::ofstream(name, std::ios::binary).put('x'); }
        Check(::truncate(name.c_str(), static_cast<off_t>(sparseBytes)) == 0, "truncate");
        break;
    }
    case 7:
        Check(::symlink(std::filesystem::path(name).filename().c_str(), name.c_str()) == 0, "symlink");
        break;
    default:
        throw std::runtime_error("no hostile file " + std::to_string(index));
    }
}

}  // namespace ts::test
