#pragma once
// Files that appear whole or not at all: the new content goes to a new file
// beside the old one, is flushed to disk, and only then renamed over the old
// name. On any failure the old file stays as it was and the new one is removed.

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace ts
