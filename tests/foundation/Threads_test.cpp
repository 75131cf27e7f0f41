// Threads, the locked list and the pool under concurrent use; run under ThreadSanitizer as well.

#include "TestSupport.h"

#include "foundation/unitObjPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrin {
namespace {

using namespace std::chrono_literals;

// Raised by the constructor and lowered by the destructor of TTestThread. Tests compare it with a
// value they read earlier, not with zero, so they do not depend on what else is alive.
std::atomic<int> g_alive{0};

// A thread whose body is chosen by the test; counts live objects so self-destruction is visible.
class TTestThread : public TThread {
    KESTRIN_CLASS(TTestThread, TThread)
public:
    enum class Body { ReturnAtOnce, Raise, WaitForTerminate };

    explicit TTestThread(Body body = Body::ReturnAtOnce, uint32_t code = 0) : body_(body) {
        // Becomes the exit code of a body that returns: 1234 in the first test. A body that throws
        // exits with 0xFFFFFFFF instead, whatever was set here.
        FReturnCode = code;
        g_alive.fetch_add(1);
    }

    void Run() override {
        // Counted before the switch, so runs == 1 tells a test that the body has begun, even when
        // it then throws or keeps looping.
        runs.fetch_add(1);
        ranOn.store(platform::CurrentThreadId());
        switch (body_) {
        case Body::ReturnAtOnce:
            break;
        case Body::Raise:
            throw std::runtime_error("body failed");
        case Body::WaitForTerminate:
            // Ends once termination is requested, which these tests do through Destroy(). Until
            // then the object stays alive, so its counters can be read from the test's thread.
            while (!Terminated())
                std::this_thread::sleep_for(1ms);
            sawTerminated.store(true);
            break;
        }
    }

    std::atomic<int> runs{0};
    std::atomic<uint32_t> ranOn{0};
    std::atomic<bool> sawTerminated{false};

protected:
    // Protected, so a test cannot delete the object directly: it goes through Destroy(), or the
    // thread frees itself after its body returns.
    ~TTestThread() override { g_alive.fetch_sub(1); }

private:
    Body body_;
};
KESTRIN_DEFINE_CLASS(TTestThread, 0)

bool WaitUntil(const std::function<bool()>& condition) {
    // The limit turns a condition that stays false into a failed test after 10 seconds instead of
    // a hang. The condition is tested before the clock, so one that already holds returns at once.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(Thread, FinishedBodyCallsOnTerminateOnceAndFreesItself) {
    const int aliveBefore = g_alive.load();
    auto* thread = NewItem<TTestThread>(TTestThread::Body::ReturnAtOnce, 1234);
    std::atomic<int> terminateCalls{0};
    std::atomic<uint32_t> terminateThreadId{0};
    thread->SetOnTerminate([&](TThread* t) {
        terminateCalls.fetch_add(1);
        terminateThreadId.store(platform::CurrentThreadId());
        EXPECT_EQ(t, thread);
    });
    // The id and the handle are taken before Resume(), because the object frees itself when its
    // body returns and may be gone right after. From there on the test uses the handle and its own
    // variables, and the thread pointer just for comparison.
    const uint32_t workerId = thread->ID();
    platform::ThreadHandle handle = thread->Handle();
    EXPECT_TRUE(thread->Suspended());
    EXPECT_FALSE(thread->Terminated());
    thread->Resume();
    handle.Wait();
    EXPECT_EQ(handle.ExitCode(), 1234u);
    EXPECT_EQ(terminateCalls.load(), 1);
    EXPECT_EQ(terminateThreadId.load(), workerId) << "OnTerminate runs on the worker";
    EXPECT_NE(workerId, platform::CurrentThreadId());
    EXPECT_EQ(g_alive.load(), aliveBefore) << "the object freed itself";
}

TEST(Thread, RaisingBodyExitsWithMinusOneAndStaysAlive) {
    auto* thread = NewItem<TTestThread>(TTestThread::Body::Raise, 5);
    std::atomic<int> terminateCalls{0};
    thread->SetOnTerminate([&](TThread*) { terminateCalls.fetch_add(1); });
    platform::ThreadHandle handle = thread->Handle();
    thread->Resume();
    handle.Wait();
    EXPECT_EQ(handle.ExitCode(), 0xFFFFFFFFu);
    EXPECT_EQ(terminateCalls.load(), 0);
    // Reading the object after the wait is sound because a body that threw does not free it. That
    // leaves the test to call Destroy() below.
    EXPECT_EQ(thread->runs.load(), 1) << "the object is still there";
    const int aliveBefore = g_alive.load();
    thread->Destroy();
    EXPECT_EQ(g_alive.load(), aliveBefore - 1);
}

// Whoever waits for a thread must hear of a body that failed, or it would wait forever.
TEST(Thread, RaisingBodyIsReportedToOnFailureAndTheDebugLog) {
    test::DebugCapture log;
    auto* thread = NewItem<TTestThread>(TTestThread::Body::Raise);
    std::atomic<int> failures{0};
    std::string what;
    uint32_t failedOn = 0;
    thread->SetOnFailure([&](TThread*, std::string_view text) {
        // Plain variables are enough for the text and the id: the worker writes them before it
        // ends, and the test reads them after handle.Wait().
        what = text;
        failedOn = platform::CurrentThreadId();
        failures.fetch_add(1);
    });
    platform::ThreadHandle handle = thread->Handle();
    const uint32_t workerId = thread->ID();
    thread->Resume();
    handle.Wait();
    EXPECT_EQ(failures.load(), 1);
    EXPECT_EQ(what, "body failed");
    EXPECT_EQ(failedOn, workerId);
    const std::vector<UnicodeString> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const UnicodeString& line) {
        return line.find(u"body failed") != UnicodeString::npos;
    })) << "no debug line names the failure";
    thread->Destroy();
}

TEST(Thread, NeverResumedThreadNeverRunsUntilDestroyedFromOutside) {
    auto* thread = NewItem<TTestThread>(TTestThread::Body::WaitForTerminate);
    std::atomic<int> terminateCalls{0};
    thread->SetOnTerminate([&](TThread*) { terminateCalls.fetch_add(1); });
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(thread->runs.load(), 0);
    // Taken before Destroy(), since the handle has to outlive the object to show that the thread
    // ended.
    platform::ThreadHandle handle = thread->Handle();
    const int aliveBefore = g_alive.load();
    thread->Destroy(); // terminates, resumes and waits: the body runs once and sees the request
    EXPECT_TRUE(handle.Finished());
    EXPECT_EQ(g_alive.load(), aliveBefore - 1);
    EXPECT_EQ(terminateCalls.load(), 1);
}

TEST(Thread, DestroyingARunningThreadWaitsForItsBody) {
    auto* thread = NewItem<TTestThread>(TTestThread::Body::WaitForTerminate);
    thread->Resume();
    // Without this wait, Destroy() could arrive before the body had started, which is the case of
    // the test above and not of this one.
    ASSERT_TRUE(WaitUntil([&] { return thread->runs.load() == 1; }));
    platform::ThreadHandle handle = thread->Handle();
    thread->Destroy();
    EXPECT_TRUE(handle.Finished());
}

TEST(Thread, ResumeTwiceStartsTheBodyOnce) {
    auto* thread = NewItem<TTestThread>(TTestThread::Body::WaitForTerminate);
    thread->Resume();
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread->runs.load() == 1; }));
    // Gives a second start time to show itself in the count. The waiting body is needed here: one
    // that returned at once would free the object before runs is read.
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(thread->runs.load(), 1);
    thread->Destroy();
}

TEST(Thread, OnRunningIsTheDefaultBody) {
    // A plain TThread, with no Run() of its own, so the base class has to call the OnRunning
    // handler. With no return code set, the exit code is 0.
    auto* thread = NewItem<TThread>();
    std::atomic<int> calls{0};
    thread->SetOnRunning([&](TThread*) { calls.fetch_add(1); });
    platform::ThreadHandle handle = thread->Handle();
    thread->Resume();
    handle.Wait();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(handle.ExitCode(), 0u);
}

TEST(Thread, FusedThreadRunsOnTheCaller) {
    auto thread = MakeItem<TTestThread>(TTestThread::Body::ReturnAtOnce);
    auto fused = MakeItem<TThread>(true);
    EXPECT_TRUE(fused->Fuse());
    EXPECT_EQ(fused->ID(), platform::CurrentThreadId());
    EXPECT_FALSE(fused->Handle());
    std::atomic<int> calls{0};
    fused->SetOnRunning([&](TThread*) { calls.fetch_add(1); });
    // Adding 100 keeps the two handlers apart in one counter: 1 means a single run, 2 would mean
    // the body ran twice, and 101 that OnTerminate was called too.
    fused->SetOnTerminate([&](TThread*) { calls.fetch_add(100); });
    fused->FuseRun();
    EXPECT_EQ(calls.load(), 1) << "no OnTerminate for a fused run";
    // A fused thread has no handle and no worker behind it, so these three calls must simply
    // return; a wait for a worker would hang the test.
    fused->Resume();
    fused->Terminate();
    fused->WaitForTerminate();
    EXPECT_TRUE(fused->Terminated());
    thread->FuseRun(); // not fused: nothing happens
    EXPECT_EQ(thread->runs.load(), 0);
}

TEST(LockedList, CountIsNeverTornWhileAnotherThreadAppends) {
    auto list = MakeItem<TCriticalDDLLItem>();
    constexpr int kItems = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kItems; ++i)
            list->AppendItem(NewItem<TDoubleDirLinkListItem>());
        done.store(true);
    });
    int last = 0;
    bool monotonic = true;
    while (!done.load()) {
        const int now = list->Count();
        // The writer just appends, so each count read must lie between the previous one and 2000.
        // A smaller or larger value would mean the count was read in the middle of a change.
        monotonic = monotonic && now >= last && now <= kItems;
        last = now;
    }
    writer.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(list->Count(), kItems);
}

class TShared : public TDoubleDirLinkListItem {
    KESTRIN_CLASS(TShared, TDoubleDirLinkListItem)
public:
    // Number of threads holding the object at this moment. fetch_add returns the value before the
    // addition, so anything but 0 means the pool handed the object to two holders at once.
    std::atomic<int> users{0};
    void Reset() override { resets.fetch_add(1); }
    std::atomic<int> resets{0};
};
KESTRIN_DEFINE_CLASS(TShared, 61101)

// Each thread with a shelf of its own, or all of them at the pool itself.
class ObjPoolThreads : public testing::TestWithParam<bool> {};

TEST_P(ObjPoolThreads, HandOutsFromSeveralThreadsNeverShareAnObject) {
    const bool shelves = GetParam();
    auto pool = MakeItem<TObjPool>();
    pool->RegisterObjClass(&TShared::Meta);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::atomic<bool> shared{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            // Lives inside the thread's function, so it is destroyed before join() returns, and
            // the totals at the end are taken when no shelf is left.
            std::optional<TObjPool::ThreadShelf> shelf;
            if (shelves)
                shelf.emplace(*pool);
            for (int i = 0; i < kRounds; ++i) {
                auto* a = pool->GetObj<TShared>(nullptr);
                auto* b = pool->GetObj<TShared>(nullptr);
                // The third object hangs below b and is not returned by name: giving back b
                // returns it as well, which is why a round counts three returns for two ReturnObj
                // calls.
                b->AppendItem(pool->GetObj<TShared>(nullptr));
                if (a->users.fetch_add(1) != 0 || b->users.fetch_add(1) != 0)
                    shared.store(true);
                // Lowered before the objects go back, because once returned they may be handed to
                // another thread, which would then find users at 1 and report sharing.
                a->users.fetch_sub(1);
                b->users.fetch_sub(1);
                pool->ReturnObj(a, nullptr);
                pool->ReturnObj(b, nullptr);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(shared.load());
    TObjClassInfo* info = pool->ClassInfo(61101);
    ASSERT_NE(info, nullptr);
    if (!shelves) {
        // Three objects a round, 4 threads and 2000 rounds make 24000 requests, and as many
        // returns. These exact totals are checked just for the run without shelves.
        EXPECT_EQ(info->RequestCount(), 3u * kThreads * kRounds);
        EXPECT_EQ(info->ReturnCount(), 3u * kThreads * kRounds);
    }
    // Every object made is back in the pool or freed: a shelf loses none.
    EXPECT_EQ(static_cast<uint32_t>(info->Count()) + info->FreeCount(), info->CreateCount());
}

// Bool() gives false and true, so the test runs once straight at the pool and once with a shelf in
// each thread.
INSTANTIATE_TEST_SUITE_P(AtThePoolAndWithShelves, ObjPoolThreads, testing::Bool());

} // namespace
} // namespace kestrin
