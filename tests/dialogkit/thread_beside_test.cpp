// The start-up's helper thread: its work runs, kept off the processor that
// started it, and joining waits for the work however often it is asked.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "dialogkit/thread_beside.h"

namespace {

using dialogkit::ThreadBeside;

TEST(ThreadBeside, TheWorkMayRunOnEveryProcessorButTheStarters) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "this process may run on one processor only";
    cpu_set_t workers{};
    int ranOn = -1;
    {
        ThreadBeside beside([&] {
            sched_getaffinity(0, sizeof workers, &workers);
            ranOn = sched_getcpu();
        });
        ASSERT_TRUE(beside.started());
    }
    // One processor left out, the one the starter was on; the work ran on
    // one of the others.
    EXPECT_EQ(CPU_COUNT(&workers), CPU_COUNT(&allowed) - 1);
    cpu_set_t leftOut;
    CPU_XOR(&leftOut, &allowed, &workers);
    EXPECT_EQ(CPU_COUNT(&leftOut), 1);
    ASSERT_GE(ranOn, 0);
    EXPECT_TRUE(CPU_ISSET(ranOn, &workers));
}

TEST(ThreadBeside, JoiningWaitsForTheWorkAndCanBeAskedAgain) {
    std::atomic<bool> done{false};
    ThreadBeside beside([&done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
    });
    beside.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(beside.started());
    beside.join();  // nothing left to wait for
}

}  // namespace
