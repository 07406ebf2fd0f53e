// The sink's helper thread: both parts run, and an exception of either
// reaches the caller once both are done, with the helper ready again.

#include "render/helper_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace ts {
namespace {

TEST(HelperThread, RunsTheHelpersPartOnAnotherThreadBesideTheCallers) {
    HelperThread helper;
    std::thread::id mine, theirs;
    helper.RunBeside([&] { mine = std::this_thread::get_id(); }, [&] { theirs = std::this_thread::get_id(); });
    EXPECT_EQ(mine, std::this_thread::get_id());
    EXPECT_NE(theirs, std::this_thread::get_id());
    EXPECT_NE(theirs, std::thread::id());
    EXPECT_EQ(helper.jobs(), 1u);
}

TEST(HelperThread, AnExceptionOfEitherPartReachesTheCallerOnceBothAreDone) {
    struct Case {
        const char* name;
        bool mineThrows, theirsThrows;
        const char* expected;
    } const cases[] = {
        {"helper's part", false, true, "theirs"},
        {"caller's part", true, false, "mine"},
        {"both: the caller's own", true, true, "mine"},
    };
    HelperThread helper;
    for (const Case& c : cases) {
        std::atomic<bool> theirsDone{false};
        try {
            helper.RunBeside(
                [&] {
                    if (c.mineThrows) throw std::runtime_error("mine");
                },
                [&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    theirsDone = true;
                    if (c.theirsThrows) throw std::runtime_error("theirs");
                });
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.expected) << c.name;
        }
        EXPECT_TRUE(theirsDone) << c.name << ": returned before the helper was done";
        // The helper is ready for the next job, which throws nothing.
        int ran = 0;
        helper.RunBeside([] {}, [&] { ran = 1; });
        EXPECT_EQ(ran, 1) << c.name;
    }
}

}  // namespace
}  // namespace ts
