#pragma once
// The files a command writes, checked before anything is written: never one
// of its inputs by any name (a path, a symbolic or a hard link), never a
// folder, never one of GDAL's virtual files. Every check throws UsageError
// (exit status 2) or FileError naming the file.

#include <string>
#include <vector>

namespace ts::fieldtool {

// Whether two names are one file: the same name once links are followed, or
// the same file on the same device (a hard link).
bool SameFile(const std::string& a, const std::string& b);

// Refuses to write `output` (`what`, e.g. "the field file") over any of `inputs`.
void NotOver(const std::string& command, const std::string& what, const std::string& output,
             const std::vector<std::string>& inputs);

// Refuses an output that is a folder.
void NotAFolder(const std::string& path);

// Refuses an output named in one of GDAL's virtual file systems (/vsimem/,
// /vsizip/, ...): the tool writes real files only.
void NotVirtual(const std::string& command, const std::string& what, const std::string& output);

// The real files behind a name: the name itself, or for a GDAL virtual path
// (/vsizip/d.zip/x.tif, /vsigzip/{d.gz}, /vsitar/...) the local archive or
// file it reads from, when there is one (none for /vsicurl/ and the like).
std::vector<std::string> RealFilesBehind(const std::string& path);

}  // namespace ts::fieldtool
