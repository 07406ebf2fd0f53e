#pragma once
// Files that appear whole or not at all: the new content goes to a new file
// beside the old one, is flushed to disk, and only then renamed over the old
// name. On any failure the old file stays as it was and the new one is removed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ts {

// Writes `size` bytes as the new content of `path`. The new file keeps the
// permissions of the one it replaces. Throws FileError naming `path`.
void ReplaceFile(const std::string& path, const uint8_t* data, size_t size);

// Flushes the finished file `temporary` to disk and renames it to `path`
// (the rename made durable too). Throws FileError naming `path`.
void CommitFile(const std::string& temporary, const std::string& path);

// A new, empty file beside `path` under a name no other file has, for a
// writer that fills it itself. Removed when this object goes away, unless
// Commit() has renamed it to `path`. With `keepEnding` its name ends as
// `path` does (a writer that names its own files after it, such as GDAL's
// ".prj" beside an ".asc", then names them after the right stem).
class PendingFile {
public:
    explicit PendingFile(std::string path, bool keepEnding = false);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporary() const { return temporary_; }
    // Writes `size` bytes as the temporary file's content. Throws FileError
    // naming `path` with the system's reason.
    void Fill(const uint8_t* data, size_t size);
    void Commit();

private:
    std::string path_;
    std::string temporary_;
    bool committed_ = false;
};

// A new, empty folder beside `path` under a name no other file has (`path`'s
// name, "-new-" and a number), for a
// writer that makes several files named after `path` (a raster and its
// sidecars): it writes them into folder() under their final names, and
// Commit() moves each one beside `path`, the way CommitFile does. The folder
// and whatever is left in it are removed when this object goes away.
class PendingFolder {
public:
    explicit PendingFolder(std::string path);
    ~PendingFolder();
    PendingFolder(const PendingFolder&) = delete;
    PendingFolder& operator=(const PendingFolder&) = delete;

    const std::string& folder() const { return folder_; }
    // The names of the regular files in folder(), sorted. Throws FileError
    // naming `path` when it holds anything else (a folder, a link).
    std::vector<std::string> Files() const;
    // Moves the files `names` of folder() beside `path`, in this order.
    void Commit(const std::vector<std::string>& names);

private:
    std::string path_;
    std::string folder_;
};

}  // namespace ts
