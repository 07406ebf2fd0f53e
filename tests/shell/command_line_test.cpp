// The command line: the working folder option, the questions answered
// without a window, and the usage errors.

#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace ts {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string> args;
    Action action;
    std::string folder;
    std::string error;  // a part of the error text
    std::string platform = "";
};

TEST(CommandLine, Cases) {
    const Case cases[] = {
        {{}, Action::Run, "", ""},
        {{"--data", "some/dir"}, Action::Run, "some/dir", ""},
        {{"--data=/abs/dir"}, Action::Run, "/abs/dir", ""},
        {{"--data", "a", "--data", "b"}, Action::Run, "b", ""},
        // A folder whose name looks like an option is still a folder.
        {{"--data", "--help"}, Action::Run, "--help", ""},
        {{"--help"}, Action::Help, "", ""},
        {{"-h"}, Action::Help, "", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--data", "d", "--version"}, Action::Version, "", ""},
        {{"--help", "--bogus"}, Action::Help, "", ""},
        {{"--bogus"}, Action::UsageError, "", "unknown option '--bogus'"},
        {{"--bogus", "--help"}, Action::UsageError, "", "unknown option '--bogus'"},
        // Qt's own option for the platform, and only that one of Qt's.
        {{"-platform", "xcb"}, Action::Run, "", "", "xcb"},
        {{"-platform", "wayland", "--data", "d"}, Action::Run, "d", "", "wayland"},
        {{"-platform", "xcb", "-platform", "xcb:nomitshm"}, Action::Run, "", "", "xcb:nomitshm"},
        {{"-platform"}, Action::UsageError, "", "'-platform' needs a platform name"},
        {{"-platform", ""}, Action::UsageError, "", "'-platform' needs a platform name"},
        {{"-platform=xcb"}, Action::UsageError, "", "unknown option '-platform=xcb'"},
        {{"-display", ":1"}, Action::UsageError, "", "unknown option '-display'"},
        {{"--data"}, Action::UsageError, "", "'--data' needs a folder"},
        {{"--data="}, Action::UsageError, "", "'--data' needs a folder"},
        {{"--data", ""}, Action::UsageError, "", "'--data' needs a folder"},
        {{"--datafolder"}, Action::UsageError, "", "unknown option '--datafolder'"},
        {{"qw"}, Action::UsageError, "", "unexpected argument 'qw'"},
        {{"-"}, Action::UsageError, "", "unknown option '-'"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        if (c.action == Action::Run) {
            EXPECT_EQ(line.dataFolder, c.folder);
            EXPECT_EQ(line.platform, c.platform);
        }
        if (c.error.empty()) {
            EXPECT_EQ(line.error, "");
        } else {
            EXPECT_NE(line.error.find(c.error), std::string::npos) << line.error;
        }
    }
}

TEST(CommandLine, HelpNamesTheProgramAndEveryOption) {
    const std::string text = UsageText("terrain-sandbox");
    EXPECT_EQ(text.rfind("Usage: terrain-sandbox ", 0), 0u) << text;
    for (const char* option : {"--data DIR", "-platform NAME", "--help", "--version", "XDG_DATA_HOME",
                               "~/.local/share/terrain-sandbox"})
        EXPECT_NE(text.find(option), std::string::npos) << option;
}

TEST(CommandLine, VersionIsOneLineWithTheProgramsName) {
    const std::string text = VersionText();
    EXPECT_EQ(text.rfind("terrain-sandbox ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    EXPECT_EQ(text.find("unknown"), std::string::npos) << "the build gives the version";
}

}  // namespace
}  // namespace ts
