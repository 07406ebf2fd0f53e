#pragma once
// The tool's commands, run on what ParseCommandLine gave.

#include <iosfwd>
#include <string>
#include <vector>

namespace ts::fieldtool {

// Runs the command line `args` (without the program's name), printing to
// `out` and `err`. Returns the exit status: 0 done, 1 failed, 2 usage error.
int RunFieldTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ts::fieldtool
