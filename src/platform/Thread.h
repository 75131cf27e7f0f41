#pragma once
// Operating-system threads that start suspended, and the re-entrant lock.

#include <cstdint>
#include <memory>
#include <mutex>

namespace kestrin::platform {

using ThreadEntryProc = uint32_t (*)(void* arg);

// The exit code a thread reports while its entry procedure still runs.
inline constexpr uint32_t StillActive = 259;

struct ThreadState;

// A shared reference to one thread, like a kernel handle: copies refer to the same thread, and the
// thread's exit code stays readable as long as one copy exists, also after the thread has ended.
class ThreadHandle {
public:
    ThreadHandle() = default;
    explicit operator bool() const { return state_ != nullptr; }

    uint32_t Id() const;
    // Opens the start gate; later calls do nothing.
    void Resume() const;
    // Blocks until the entry procedure has returned.
    void Wait() const;
    bool Finished() const;
    // The entry procedure's result once it has returned, StillActive before.
    uint32_t ExitCode() const;

private:
    friend ThreadHandle CreateSuspendedThread(ThreadEntryProc entry, void* arg);
    std::shared_ptr<ThreadState> state_;
};

// A thread that waits at its start gate until Resume. An empty handle when no thread can be made.
ThreadHandle CreateSuspendedThread(ThreadEntryProc entry, void* arg);

uint32_t CurrentThreadId();

// Mutual exclusion that the owning thread may enter again.
class RecursiveLock {
public:
    // What it guards is short (a list's head taken or put back): a few tries before sleeping spare
    // the system calls of a sleep and a wake-up when the owner is about to leave.
    void Enter() {
        for (int i = 0; i < SpinTries; ++i) {
            if (mutex_.try_lock())
                return;
            Pause();
        }
        mutex_.lock();
    }
    void Leave() { mutex_.unlock(); }
    bool TryEnter() { return mutex_.try_lock(); }

private:
    static constexpr int SpinTries = 100;
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::recursive_mutex mutex_;
};

} // namespace kestrin::platform
