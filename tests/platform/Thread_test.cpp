/*
 * Checks threads that start suspended and a lock that its owner may take twice. CountRun counts
 * its runs in g_runs and hands back the number behind its argument, so a test can tell from
 * counter and exit code whether, and how often, the thread body ran. The argument is a local of
 * the test, so the test has to wait for the thread before it returns.
 */
#include "platform/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kestrin::platform {
namespace {

std::atomic<int> g_runs{0};

uint32_t CountRun(void* arg) {
    g_runs.fetch_add(1);
    return *static_cast<uint32_t*>(arg);
}

TEST(PlatformThread, WaitsAtTheGateUntilResumedOnce) {
    g_runs = 0;
    uint32_t code = 42;
    ThreadHandle handle = CreateSuspendedThread(&CountRun, &code);
    ASSERT_TRUE(handle);
    EXPECT_NE(handle.Id(), 0u);
    EXPECT_NE(handle.Id(), CurrentThreadId());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(g_runs.load(), 0);
    EXPECT_EQ(handle.ExitCode(), StillActive);
    EXPECT_FALSE(handle.Finished());

    handle.Resume();
    // The second call must change nothing: g_runs ends at 1, not 2.
    handle.Resume();
    handle.Wait();
    EXPECT_TRUE(handle.Finished());
    EXPECT_EQ(handle.ExitCode(), 42u);
    EXPECT_EQ(g_runs.load(), 1);
}

TEST(PlatformThread, ExitCodeOutlivesEveryOtherReference) {
    uint32_t code = 7;
    ThreadHandle copy;
    {
        ThreadHandle handle = CreateSuspendedThread(&CountRun, &code);
        copy = handle;
        handle.Resume();
    }
    copy.Wait();
    EXPECT_EQ(copy.ExitCode(), 7u);
}

TEST(PlatformThread, RecursiveLockCanBeEnteredAgainByItsOwner) {
    RecursiveLock lock;
    lock.Enter();
    EXPECT_TRUE(lock.TryEnter());
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = lock.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    // Two leaves match the two entries; after only one the lock would still be held.
    lock.Leave();
    lock.Leave();
    std::thread again([&] {
        otherGotIt = lock.TryEnter();
        if (otherGotIt)
            lock.Leave();
    });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

} // namespace
} // namespace kestrin::platform
