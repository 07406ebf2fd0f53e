#include "shell/command_line.h"

#ifndef TS_VERSION
#define TS_VERSION "unknown"
#endif

namespace ts {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    auto fail = [&line](std::string text) {
        line.action = CommandLine::Action::UsageError;
        line.error = std::move(text);
        return line;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (arg == "--version") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (arg == "-platform") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return fail("option '-platform' needs a platform name");
            line.platform = args[++i];
            continue;
        }
        std::string folder;
        if (arg == "--data") {
            if (i + 1 >= args.size()) return fail("option '--data' needs a folder");
            folder = args[++i];
        } else if (arg.rfind("--data=", 0) == 0) {
            folder = arg.substr(7);
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option '" + arg + "'");
        } else {
            return fail("unexpected argument '" + arg + "'");
        }
        if (folder.empty()) return fail("option '--data' needs a folder");
        line.dataFolder = folder;
    }
    return line;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program + " [--data DIR] [-platform NAME]\n"
           "Fly over a field of terrain, reshape it, pour water on it and put objects on it.\n"
           "\n"
           "  --data DIR   work in DIR instead of the user's own folder\n"
           "               ($XDG_DATA_HOME/terrain-sandbox, by default\n"
           "               ~/.local/share/terrain-sandbox)\n"
           "  -platform NAME\n"
           "               the Qt platform to run on, named as in QT_QPA_PLATFORM;\n"
           "               the 3D view needs xcb (X11), the default, which also\n"
           "               serves on a Wayland desktop, through Xwayland\n"
           "  -h, --help   show this help and end\n"
           "  --version    show the version and end\n"
           "\n"
           "The working folder is made on the first start and filled with a copy of the\n"
           "bundled data; the field is saved there as \"qw\". See terrain-sandbox(6).\n";
}

std::string VersionText() { return std::string("terrain-sandbox ") + TS_VERSION + "\n"; }

}  // namespace ts
