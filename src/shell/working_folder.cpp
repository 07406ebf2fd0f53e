#include "shell/working_folder.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "persist/replace_file.h"
#include "render/bmp_header.h"
#include "world/errors.h"
#include "world/names.h"

namespace ts {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "terrain-sandbox";

// Every bundled file is one the program reads, and none it reads may be
// larger than a bitmap. A user's file larger than that is no copy of a
// bundled one: it is kept as the user's without being read through (a huge
// or sparse file would otherwise hold the start for seconds).
constexpr uint64_t kLargestBundledFile = kBitmapFileKind.maxBytes;

// FNV-1a over the file's bytes: tells whether a file still holds what was
// copied. Returns false when the file cannot be read.
bool HashFile(const fs::path& path, uint64_t& hash) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    hash = 0xcbf29ce484222325ull;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            hash ^= static_cast<unsigned char>(buffer[i]);
            hash *= 0x100000001b3ull;
        }
    }
    return in.eof();
}

void MakeFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        throw FileError(folder.string(), "cannot be made: " + (ec ? ec.message() : "not a folder"));
}

using Record = std::map<std::string, uint64_t>;  // relative path -> hash

// Lines "<16 hex digits> <relative path>"; a damaged line is skipped (its
// file then counts as the user's own and is kept).
Record ReadRecord(const fs::path& file) {
    Record record;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 18 || line[16] != ' ') continue;
        uint64_t hash = 0;
        std::istringstream hex(line.substr(0, 16));
        if (!(hex >> std::hex >> hash)) continue;
        record[line.substr(17)] = hash;
    }
    return record;
}

// Writes `target` anew through a file beside it, renamed over it only once
// complete, so that a reader never sees half a file.
template <typename Write>
void WriteAnew(const fs::path& target, Write write) {
    PendingFile pending(target.string());
    write(fs::path(pending.temporary()));
    pending.Commit();
}

void CopyBundled(const fs::path& from, const fs::path& to) {
    WriteAnew(to, [&](const fs::path& temporary) {
        std::error_code ec;
        fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec)
            fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::add, ec);
        if (ec)
            throw FileError(to.string(), "cannot be copied from " + from.string() + ": " +
                                             ec.message());
    });
}

void WriteRecord(const fs::path& file, const Record& record) {
    WriteAnew(file, [&](const fs::path& temporary) {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        char hex[17];
        for (const auto& [path, hash] : record) {
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
            out << hex << ' ' << path << '\n';
        }
        out.close();
        if (!out) throw FileError(file.string(), "cannot be written");
    });
}

// Whether `inner` is `outer` or lies inside it, links and ".." resolved as
// far as the folders exist.
bool WithinFolder(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(inner, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(outer, ec);
    if (ec) return false;
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty() && std::next(bi) == b.end()) break;  // "dir/" is "dir"
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

}  // namespace

fs::path UserDataFolder(const std::string& xdgDataHome, const std::string& home) {
    if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute())
        return fs::path(xdgDataHome) / kFolderName;
    if (!home.empty()) return fs::path(home) / ".local" / "share" / kFolderName;
    return {};
}

fs::path BundledDataFolder(const fs::path& executable, const fs::path& relative) {
    std::error_code ec;
    const fs::path folder = (executable.parent_path() / relative).lexically_normal();
    if (!fs::is_directory(folder, ec)) return {};
    return folder;
}

fs::path ExecutableFromCommand(const std::string& argv0, const std::string& searchPath) {
    std::error_code ec;
    if (argv0.empty()) return {};
    if (argv0.find('/') != std::string::npos) return fs::absolute(argv0, ec).lexically_normal();
    std::string::size_type start = 0;
    while (start <= searchPath.size()) {
        std::string::size_type end = searchPath.find(':', start);
        if (end == std::string::npos) end = searchPath.size();
        const std::string entry = searchPath.substr(start, end - start);
        const fs::path candidate = fs::absolute(fs::path(entry.empty() ? "." : entry) / argv0, ec);
        if (!ec && fs::is_regular_file(candidate, ec) &&
            (fs::status(candidate, ec).permissions() &
             (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
                fs::perms::none)
            return candidate.lexically_normal();
        start = end + 1;
    }
    return {};
}

SeedReport SeedWorkingFolder(const fs::path& bundled, const fs::path& folder) {
    SeedReport report;
    MakeFolder(folder);
    std::error_code ec;
    if (fs::equivalent(bundled, folder, ec)) return report;

    const fs::path recordFile = folder / kSeedRecord;
    const Record before = ReadRecord(recordFile);
    Record after = before;

    fs::recursive_directory_iterator it(bundled, ec);
    if (ec) throw FileError(bundled.string(), "cannot be read: " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw FileError(bundled.string(), "cannot be read: " + ec.message());
        const fs::path relative = it->path().lexically_relative(bundled);
        const fs::path target = folder / relative;
        const std::string key = relative.generic_string();
        if (it->is_directory()) {
            MakeFolder(target);
            continue;
        }
        if (!it->is_regular_file()) continue;

        uint64_t fresh = 0;
        if (!HashFile(it->path(), fresh)) throw FileError(it->path().string(), "cannot be read");
        const fs::file_status status = fs::symlink_status(target, ec);
        if (!fs::exists(status)) {
            CopyBundled(it->path(), target);
            after[key] = fresh;
            report.added.push_back(key);
            continue;
        }
        uint64_t current = 0;
        const bool readable = fs::is_regular_file(status) &&
                              fs::file_size(target, ec) <= kLargestBundledFile && !ec &&
                              HashFile(target, current);
        const auto copied = before.find(key);
        if (readable && current == fresh) {
            after[key] = fresh;  // the same as bundled, whatever its history
        } else if (readable && copied != before.end() && copied->second == current) {
            CopyBundled(it->path(), target);  // untouched since copied: take the new version
            after[key] = fresh;
            report.updated.push_back(key);
        } else {
            report.kept.push_back(key);
        }
    }
    if (after != before || !fs::exists(recordFile)) WriteRecord(recordFile, after);
    return report;
}

WorkingFolder PrepareWorkingFolder(const std::string& dataFolder, const std::string& xdgDataHome,
                                   const std::string& home, const fs::path& bundled) {
    WorkingFolder result;
    fs::path folder = dataFolder.empty() ? UserDataFolder(xdgDataHome, home) : fs::path(dataFolder);
    if (folder.empty())
        throw FileError(kFolderName, "has no place: neither XDG_DATA_HOME nor HOME is set");
    std::error_code ec;
    folder = fs::absolute(folder, ec).lexically_normal();
    if (ec) throw FileError(folder.string(), "cannot be found: " + ec.message());
    if (!folder.has_filename()) folder = folder.parent_path();  // "dir/" is "dir"
    result.path = folder;
    result.bundled = bundled;
    if (!bundled.empty() && WithinFolder(folder, bundled))
        throw FileError(folder.string(),
                        "holds the program's bundled data (" + bundled.string() +
                            "), which is never written: work in another folder (--data DIR)");
    if (!bundled.empty()) {
        result.seeded = SeedWorkingFolder(bundled, folder);
    } else {
        MakeFolder(folder);
    }
    return result;
}

std::string InFolder(const std::string& error, const fs::path& folder) {
    return error + "\n(looked for in the folder " + ShownMessage(folder.string()) + ")";
}

std::string InWorkingDirectory(const std::string& error) {
    std::error_code ec;
    return InFolder(error, fs::current_path(ec));
}

}  // namespace ts
