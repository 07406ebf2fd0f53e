// Child runs of the test program (child_runs.h): every line a child writes
// reaches the parent, in order, the last one too when it is cut short by a
// crash; the child has the parent's environment with its own variables set
// anew; how the child ended (its exit code, or the signal that killed it)
// is told apart; children side by side are kept apart, and one may be
// started again where it ended.
//
// The test starts this same test in children; a child (TS_CHILD_REPORT_FD
// set) does what TS_CHILD_RUNS_DO asks and reports on its pipe.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_runs.h"

namespace ts {
namespace {

constexpr const char* kFilter = "--gtest_filter=ChildRunsTest.LinesAndEndsReachTheParent";

// The child's part: "lines N" writes N lines and exits 0; "exit C" writes a
// line and exits with C; "crash" writes a line, then half a line, and dies of
// SIGSEGV; "echo V" writes the value of the variable V it was given.
void ChildPart(int fd, const std::string& what) {
    if (what.rfind("echo ", 0) == 0) {
        const char* v = std::getenv(what.c_str() + 5);
        child::Report(fd, v != nullptr ? v : "(none)");
        std::_Exit(0);
    }
    if (what.rfind("lines ", 0) == 0) {
        const int n = std::atoi(what.c_str() + 6);
        for (int i = 0; i < n; ++i) child::Report(fd, "line " + std::to_string(i));
        std::_Exit(0);
    }
    if (what.rfind("exit ", 0) == 0) {
        child::Report(fd, "exiting");
        std::_Exit(std::atoi(what.c_str() + 5));
    }
    if (what == "crash") {
        child::Report(fd, "about to crash");
        (void)!write(fd, "cut sh", 6);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    std::_Exit(99);
}

struct ChildRun {
    std::vector<std::string> lines;
    child::End end;
    int starts = 0;
};

// Runs the children asked for side by side; child k's run is `runs[k]`.
// `again` names one child to start once more, with `againDoes`, when it ends.
std::vector<ChildRun> RunChildren(const std::vector<std::string>& does, int again = -1,
                             const std::string& againDoes = "") {
    std::vector<ChildRun> runs(does.size());
    child::RunAll(
        does.size(),
        [&](size_t k, child::Child& c) {
            ++runs[k].starts;
            return c.Start({kFilter, "--gtest_brief=1"}, {"TS_CHILD_RUNS_DO=" + does[k]});
        },
        [&](size_t k, const std::string& line) { runs[k].lines.push_back(line); },
        [&](size_t k, child::Child& c, child::End e) {
            runs[k].end = e;
            if (static_cast<int>(k) != again || runs[k].starts > 1) return false;
            ++runs[k].starts;
            return c.Start({kFilter, "--gtest_brief=1"}, {"TS_CHILD_RUNS_DO=" + againDoes});
        });
    return runs;
}

TEST(ChildRunsTest, LinesAndEndsReachTheParent) {
    if (const int fd = child::ReportFd(); fd >= 0) {
        const char* what = std::getenv("TS_CHILD_RUNS_DO");
        return ChildPart(fd, what != nullptr ? what : "");
    }
    // The parent's own value of the child's task is replaced; its other
    // variables reach the child.
    setenv("TS_CHILD_RUNS_DO", "exit 5", 1);
    setenv("TS_CHILD_RUNS_PARENTS", "kept", 1);
    const std::vector<ChildRun> runs =
        RunChildren({"lines 3000", "exit 7", "crash", "echo TS_CHILD_RUNS_PARENTS"});
    unsetenv("TS_CHILD_RUNS_DO");
    unsetenv("TS_CHILD_RUNS_PARENTS");
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[3].lines, std::vector<std::string>{"kept"});

    // Many lines, more than a pipe holds, in order and whole.
    ASSERT_EQ(runs[0].lines.size(), 3000u);
    for (size_t i = 0; i < runs[0].lines.size(); ++i) EXPECT_EQ(runs[0].lines[i], "line " + std::to_string(i));
    EXPECT_EQ(runs[0].end.code, 0);
    EXPECT_EQ(runs[0].end.signal, 0);

    EXPECT_EQ(runs[1].lines, std::vector<std::string>{"exiting"});
    EXPECT_EQ(runs[1].end.code, 7);
    EXPECT_EQ(runs[1].end.signal, 0);

    // A crash: the signal, and what was written before it, half a line too.
    EXPECT_EQ(runs[2].lines, (std::vector<std::string>{"about to crash", "cut sh"}));
    EXPECT_EQ(runs[2].end.signal, SIGSEGV);
}

TEST(ChildRunsTest, AChildThatEndedStartsAgain) {
    const std::vector<ChildRun> runs = RunChildren({"crash", "lines 2"}, 0, "lines 1");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].starts, 2);
    EXPECT_EQ(runs[0].lines, (std::vector<std::string>{"about to crash", "cut sh", "line 0"}));
    EXPECT_EQ(runs[0].end.code, 0);
    EXPECT_EQ(runs[0].end.signal, 0);
    EXPECT_EQ(runs[1].starts, 1);
    EXPECT_EQ(runs[1].lines, (std::vector<std::string>{"line 0", "line 1"}));
}

}  // namespace
}  // namespace ts
