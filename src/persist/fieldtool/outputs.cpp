#include "persist/fieldtool/outputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "persist/fieldtool/command_line.h"
#include "world/errors.h"

namespace ts::fieldtool {

bool SameFile(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea), cb = fs::weakly_canonical(b, eb);
    if (!ea && !eb && ca == cb) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

void NotOver(const std::string& command, const std::string& what, const std::string& output,
             const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (SameFile(output, input))
            throw UsageError(command + ": " + what + " \"" + output + "\" is the input \"" + input +
                             "\" itself; give another name (nothing was written)");
}

void NotAFolder(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw FileError(path, "is a folder, not a file");
}

namespace {

bool IsVirtual(const std::string& path) { return path.rfind("/vsi", 0) == 0; }

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

void NotVirtual(const std::string& command, const std::string& what, const std::string& output) {
    if (IsVirtual(output))
        throw UsageError(command + ": " + what + " \"" + output +
                         "\" is one of GDAL's virtual files; the tool writes only real files "
                         "(nothing was written)");
}

std::vector<std::string> RealFilesBehind(const std::string& path) {
    std::string rest = path;
    // "/vsizip//vsicurl/..." chains one file system on another: peel them all.
    while (IsVirtual(rest)) {
        const auto slash = rest.find('/', 1);
        if (slash == std::string::npos) return {};
        rest = rest.substr(slash + 1);
        // "/vsizip/{d.zip}/x.tif": the archive's name in braces.
        if (!rest.empty() && rest.front() == '{') {
            const auto close = rest.find('}');
            if (close == std::string::npos) return {};
            const std::string inner = rest.substr(1, close - 1);
            return IsVirtual(inner) ? RealFilesBehind(inner) : std::vector<std::string>{inner};
        }
        if (!IsVirtual(rest) && !rest.empty() && rest.front() != '/' && rest.rfind("./", 0) != 0 &&
            rest.find("://") != std::string::npos)
            return {};  // a URL: nothing local behind it
    }
    if (rest == path) return {path};
    // The longest leading part of the name that is a file: the archive.
    for (auto end = rest.size(); end != std::string::npos && end > 0; end = rest.rfind('/', end - 1)) {
        const std::string part = rest.substr(0, end);
        if (IsFile(part)) return {part};
        if (end == 0) break;
    }
    return {};
}

}  // namespace ts::fieldtool
