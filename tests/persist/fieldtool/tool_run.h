/*
 * Runs the field tool inside the test process, catching its status and both streams, and reads
 * back file bytes and folder listings for comparing the state before and after.
 */
#pragma once
// Running the field tool in a test, and looking at what it left.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "persist/fieldtool/gdal/tool.h"

namespace ts::fieldtool::test {

struct Result {
    int status = -1;
    std::string out, err;
};

inline Result Tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Result r;
    r.status = RunFieldTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string Bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::set<std::string> Entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace ts::fieldtool::test
