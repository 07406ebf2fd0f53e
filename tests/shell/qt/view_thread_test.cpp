// The render thread runs its jobs one at a time in the order given, and a
// failure of a job handed over reaches the giver at its next wait, once.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "shell/qt/view_thread.h"

namespace ts {
namespace {

TEST(ViewThreadTest, RunsJobsInOrderOnItsOwnThread) {
    ViewThread thread;
    std::vector<int> order;  // written only by the thread's jobs
    std::atomic<bool> elsewhere{true};
    const auto self = std::this_thread::get_id();
    for (int i = 0; i < 200; ++i)
        thread.Post([&, i] {
            if (std::this_thread::get_id() == self) elsewhere = false;
            order.push_back(i);
        });
    int seen = -1;
    thread.Run([&] { seen = static_cast<int>(order.size()); });
    EXPECT_EQ(seen, 200);  // after every job given before it
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_TRUE(elsewhere);
    EXPECT_TRUE(thread.Idle());
}

TEST(ViewThreadTest, AFailureHandedOverIsThrownAtTheNextWaitOnce) {
    struct Case {
        const char* name;
        bool failRun;
    };
    for (const Case c : {Case{"posted job fails", false}, Case{"run job fails too", true}}) {
        SCOPED_TRACE(c.name);
        ViewThread thread;
        bool later = false;
        thread.Post([] { throw std::runtime_error("first"); });
        thread.Post([&] { later = true; });  // the jobs after it still run
        try {
            thread.Run([&] {
                if (c.failRun) throw std::runtime_error("second");
            });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "first");
        }
        EXPECT_TRUE(later);
        EXPECT_NO_THROW(thread.Wait());  // thrown once
        EXPECT_THROW(thread.Run([] { throw std::logic_error("own"); }), std::logic_error);
    }
}

TEST(ViewThreadTest, EndingRunsWhatWasGiven) {
    std::atomic<int> ran{0};
    {
        ViewThread thread;
        for (int i = 0; i < 50; ++i) thread.Post([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace ts
