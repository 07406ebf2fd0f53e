#include "persist/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "persist/field_file_detail.h"
#include "persist/file_descriptor.h"
#include "world/errors.h"
#include "world/file_bytes.h"

namespace ts {

namespace detail {

FieldSaveCalls& FieldSaveOps() {
    static FieldSaveCalls calls{::write, ::fsync, ::rename};
    return calls;
}

}  // namespace detail

namespace {

std::string Reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

using detail::Fd;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The file a write replaces: `path` itself or, when it is a symbolic link,
// the file the chain of links ends at (which need not exist yet), so that the
// link stays and its target gets the new content. A target relative to its
// link is taken from the link's folder. A link that ends at anything but a
// regular file (a device, a FIFO, a socket) is refused: the rename would put
// the new file in place of that node (as root, of /dev/zero itself). A name
// that is such a node itself, not a link, is replaced as any file is.
std::string ReplacedFile(const std::string& path) {
    std::string file = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) return file;
        if (!S_ISLNK(st.st_mode)) {
            if (hop > 0 && !S_ISREG(st.st_mode))
                throw FileError(path, "cannot be replaced: the file its link ends at " + NotRegular(st.st_mode));
            return file;
        }
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            throw FileError(path, Reason("cannot be replaced: its link cannot be read",
                                         n < 0 ? errno : ENAMETOOLONG));
        target.resize(static_cast<size_t>(n));
        const auto slash = file.rfind('/');
        file = target.front() == '/' || slash == std::string::npos ? target
                                                                    : file.substr(0, slash + 1) + target;
    }
    throw FileError(path, Reason("cannot be replaced", ELOOP));
}

// Creates a new file next to `beside`, never one that exists already; errors
// name `path`. With `keepEnding` the new name ends as `beside` does (".tif"),
// for writers that name files of their own after it.
Fd CreateTemporary(const std::string& beside, const std::string& path, std::string& temporary,
                   bool keepEnding = false) {
    static std::atomic<unsigned> counter{0};
    const auto slash = beside.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? beside : beside.substr(slash + 1);
    std::string ending;
    const auto dot = name.rfind('.');
    if (keepEnding && dot != std::string::npos && dot > 0) {
        ending = name.substr(dot);
        name.resize(dot);
    }
    for (int attempt = 0;; ++attempt) {
        temporary = folder + "." + name + ".new-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter++) + ending;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return Fd(fd);
        const int error = errno;
        if (error != EEXIST || attempt >= 100)
            throw FileError(path, Reason("cannot be created", error));
    }
}

// The new file keeps the permissions of the one it replaces.
void KeepPermissions(int fd, const std::string& path) {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);
}

void WriteAll(int fd, const uint8_t* data, size_t size, const std::string& path) {
    auto& ops = detail::FieldSaveOps();
    while (size > 0) {
        const ssize_t n = ops.write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError(path, Reason("cannot be written", errno));
        }
        if (n == 0) throw FileError(path, "cannot be written: no space was taken");
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Makes the rename itself durable; a folder that cannot be synced is no error.
void SyncFolder(const std::string& path) {
    const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Messages name `path`, the name the user knows; `target` is the file replaced.
void SyncCloseRename(Fd& fd, const std::string& temporary, const std::string& target,
                     const std::string& path) {
    if (detail::FieldSaveOps().fsync(fd.get()) != 0)
        throw FileError(path, Reason("cannot be written to disk", errno));
    if (::close(fd.release()) != 0) throw FileError(path, Reason("cannot be written", errno));
    if (detail::FieldSaveOps().rename(temporary.c_str(), target.c_str()) != 0)
        throw FileError(path, Reason("cannot be replaced", errno));
}

}  // namespace

void ReplaceFile(const std::string& path, const uint8_t* data, size_t size) {
    const std::string target = ReplacedFile(path);
    std::string temporary;
    Fd fd = CreateTemporary(target, path, temporary);
    try {
        KeepPermissions(fd.get(), target);
        WriteAll(fd.get(), data, size, path);
        SyncCloseRename(fd, temporary, target, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncFolder(target);
}

void CommitFile(const std::string& temporary, const std::string& path) {
    const std::string target = ReplacedFile(path);
    Fd fd(::open(temporary.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(path, Reason("cannot be written", errno));
    SyncCloseRename(fd, temporary, target, path);
    SyncFolder(target);
}

PendingFile::PendingFile(std::string path, bool keepEnding) : path_(std::move(path)) {
    const std::string target = ReplacedFile(path_);
    Fd fd = CreateTemporary(target, path_, temporary_, keepEnding);
    KeepPermissions(fd.get(), target);
}

void PendingFile::Fill(const uint8_t* data, size_t size) {
    Fd fd(::open(temporary_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0) throw FileError(path_, Reason("cannot be written", errno));
    WriteAll(fd.get(), data, size, path_);
    if (::close(fd.release()) != 0) throw FileError(path_, Reason("cannot be written", errno));
}

PendingFile::~PendingFile() {
    if (!committed_) ::unlink(temporary_.c_str());
}

void PendingFile::Commit() {
    CommitFile(temporary_, path_);
    committed_ = true;
}

PendingFolder::PendingFolder(std::string path) : path_(std::move(path)) {
    static std::atomic<unsigned> counter{0};
    const auto slash = path_.rfind('/');
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    const std::string prefix = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    for (int attempt = 0;; ++attempt) {
        // No dot but those of `path`'s own name: a writer that takes a name's
        // ending from its last dot finds the file's, never the folder's.
        folder_ = prefix + name + "-new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        if (::mkdir(folder_.c_str(), 0777) == 0) return;
        const int error = errno;
        if (error != EEXIST || attempt >= 100) {
            folder_.clear();
            throw FileError(path_, Reason("cannot be created", error));
        }
    }
}

PendingFolder::~PendingFolder() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> PendingFolder::Files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec)) {
        std::error_code te;
        if (!e.is_regular_file(te) || e.is_symlink(te))
            throw FileError(path_, "cannot be written: it would be made as \"" + e.path().filename().string() +
                                       "\", which is not a file but a folder or a link");
        names.push_back(e.path().filename().string());
    }
    if (ec) throw FileError(path_, Reason("cannot be written", ec.value()));
    std::sort(names.begin(), names.end());
    return names;
}

void PendingFolder::Commit(const std::vector<std::string>& names) {
    const auto slash = path_.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    for (const std::string& name : names) CommitFile(folder_ + "/" + name, prefix + name);
}

}  // namespace ts
