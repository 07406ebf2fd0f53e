#pragma once
// The program's working folder. Every file is opened relative to the working
// directory, so the program works in a folder of the user's own: made on the
// first start and filled with a copy of the bundled data, which itself is
// never written. The field "qw" and any object or texture the user adds or
// edits live there.

#include <filesystem>
#include <string>
#include <vector>

namespace ts {

// The user's own folder: $XDG_DATA_HOME/terrain-sandbox when XDG_DATA_HOME is
// an absolute path, else $HOME/.local/share/terrain-sandbox; empty when
// neither gives one. Empty strings stand for unset variables.
std::filesystem::path UserDataFolder(const std::string& xdgDataHome, const std::string& home);

// The bundled data of an installed program, `relative` to the folder of the
// executable; empty when there is no such folder (as in the build tree).
std::filesystem::path BundledDataFolder(const std::filesystem::path& executable,
                                        const std::filesystem::path& relative);

// The program's file found from its argv[0] as the shell ran it, for when
// the system does not say (no /proc): a name with a slash is taken from the
// current folder, a bare name is looked for along `searchPath` (PATH, its
// empty entries the current folder), the first executable file found.
// Empty when there is none.
std::filesystem::path ExecutableFromCommand(const std::string& argv0,
                                            const std::string& searchPath);

// The file in a working folder that remembers what each bundled file held
// when it was last copied there.
inline constexpr const char* kSeedRecord = ".terrain-sandbox-bundled";

// What seeding did, by paths relative to the folders.
struct SeedReport {
    std::vector<std::string> added;    // missing in the folder: copied
    std::vector<std::string> updated;  // unchanged since copied, the bundled file is newer: replaced
    std::vector<std::string> kept;     // the user's own version: left alone
};

// Makes `folder` (and its parents) and brings the bundled files into it:
// a missing file is copied; a file the user has changed since it was copied,
// or that was there before, is kept; a file still as it was copied is
// replaced when the bundled one has changed (an upgrade). Copies are
// writable by the user. Nothing in `bundled` is written. When the two are the
// same folder nothing is copied.
// Throws FileError naming the file that could not be made or copied.
SeedReport SeedWorkingFolder(const std::filesystem::path& bundled,
                             const std::filesystem::path& folder);

// Where the program works, and how it got there.
struct WorkingFolder {
    std::filesystem::path path;     // absolute
    std::filesystem::path bundled;  // empty when no bundled data was found
    SeedReport seeded;
};

// Chooses the working folder (`dataFolder` when not empty, else the user's
// own folder), makes it, and seeds it from the bundled data when there is
// any. Throws FileError when the folder cannot be found, made or filled, and
// when it is the bundled data folder or lies inside it: the field and the
// user's edits are never written among the bundled files.
WorkingFolder PrepareWorkingFolder(const std::string& dataFolder, const std::string& xdgDataHome,
                                   const std::string& home,
                                   const std::filesystem::path& bundled);

// An error text of the start-up with the folder the file was looked for in
// (shown as names are: escaped where it cannot be shown, but whole).
std::string InFolder(const std::string& error, const std::filesystem::path& folder);

// InFolder with the working directory, which start-up files are named from.
std::string InWorkingDirectory(const std::string& error);

}  // namespace ts
