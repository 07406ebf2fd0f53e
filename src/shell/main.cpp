// Terrain Sandbox: program entry.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "shell/command_line.h"
#include "shell/platform_choice.h"
#include "shell/qt/application.h"
#include "shell/qt/error_report.h"
#include "shell/qt/frm_gl.h"
#include "shell/qt/program.h"
#include "shell/qt/x_display.h"
#include "shell/working_folder.h"
#include "world/world.h"

#ifndef TS_BUNDLED_DATA
#define TS_BUNDLED_DATA "../share/games/terrain-sandbox"
#endif

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::filesystem::path ExecutablePath(const char* argv0) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec && argv0 != nullptr) path = ts::ExecutableFromCommand(argv0, Environment("PATH"));
    return path;
}

// The installed bundled data beside the executable; for the program in the
// build folder, which has none installed, the source tree's data/.
std::filesystem::path FindBundledData(const std::filesystem::path& executable) {
    std::filesystem::path bundled = ts::BundledDataFolder(executable, TS_BUNDLED_DATA);
#if defined(TS_BUILD_FOLDER) && defined(TS_SOURCE_DATA)
    std::error_code ec;
    if (bundled.empty() && std::filesystem::equivalent(executable.parent_path(), TS_BUILD_FOLDER, ec) &&
        std::filesystem::is_directory(TS_SOURCE_DATA, ec)) {
        bundled = TS_SOURCE_DATA;
    }
#endif
    return bundled;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program =
        argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "terrain-sandbox";
    const ts::CommandLine line =
        ts::ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (line.action) {
        case ts::CommandLine::Action::Help: std::cout << ts::UsageText(program); return 0;
        case ts::CommandLine::Action::Version: std::cout << ts::VersionText(); return 0;
        case ts::CommandLine::Action::UsageError:
            std::cerr << program << ": " << line.error << "\nTry '" << program
                      << " --help' for more information.\n";
            return ts::kUsageExitCode;
        case ts::CommandLine::Action::Run: break;
    }

    // The platform and the display are settled before Qt starts: Qt ends the
    // process on a platform or display it cannot open.
    const ts::PlatformChoice platform =
        ts::ChoosePlatform(line.platform, Environment("QT_QPA_PLATFORM"));
    if (!platform.error.empty()) {
        std::cerr << program << ": " << platform.error << "\n";
        return 1;
    }
    setenv("QT_QPA_PLATFORM", platform.platform.c_str(), 1);
    if (const std::string problem = ts::XDisplayProblem(); !problem.empty()) {
        std::cerr << program << ": " << problem << "\n";
        return 1;
    }

    // The one World of the process; it outlives every window.
    auto world = std::make_unique<ts::World>();
    ts::SetProgramSurfaceFormat();
    int code = 0;
    {
        // The options are the program's own: Qt is given none of them.
        int qtArgc = argc > 0 ? 1 : 0;
        ts::TApplication app(qtArgc, argv);
        // Every file is opened relative to the working directory: the
        // working folder becomes it before any window is made.
        try {
            const std::filesystem::path bundled =
                FindBundledData(ExecutablePath(argc > 0 ? argv[0] : nullptr));
            const ts::WorkingFolder folder = ts::PrepareWorkingFolder(
                line.dataFolder, Environment("XDG_DATA_HOME"), Environment("HOME"), bundled);
            std::filesystem::current_path(folder.path);
        } catch (const std::exception& e) {
            std::cerr << program << ": " << e.what() << "\n";
            ts::ReportError(QString::fromUtf8(e.what()));
            return 1;
        }
        ts::TfrmGL* mainWindow = ts::StartProgram(*world);
        code = app.exec();
        delete mainWindow;
    }
    return code;
}
