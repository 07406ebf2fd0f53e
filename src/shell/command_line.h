#pragma once
// The program's command line: which folder to work in, or a question
// (--help, --version) answered on standard output without opening a window.

#include <string>
#include <vector>

namespace ts {

struct CommandLine {
    enum class Action {
        Run,         // open the windows and work in the chosen folder
        Help,        // print UsageText() and end with 0
        Version,     // print VersionText() and end with 0
        UsageError,  // print `error` and a hint on standard error, end with 2
    };
    Action action = Action::Run;
    // The folder named by --data; empty when none was named (the user's own
    // folder is used then).
    std::string dataFolder;
    // The Qt platform named by -platform, as Qt programs take it; empty when
    // none was named.
    std::string platform;
    std::string error;
};

// `args` are the arguments after the program name. Takes "--data DIR",
// "--data=DIR", "-platform NAME", "--help" ("-h"), "--version"; anything else
// is a usage error.
// The first question asked wins over what follows it.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// What --help prints; `program` is the name the program was started by.
std::string UsageText(const std::string& program);

// What --version prints.
std::string VersionText();

// The exit code of a usage error, as command-line programs use it.
inline constexpr int kUsageExitCode = 2;

}  // namespace ts
