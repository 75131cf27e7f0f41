/*
 * Starts detached threads that stop at a gate before their entry procedure, and lets handles open
 * the gate, wait and ask for results. The creator, the thread and the handle copies share one
 * ThreadState, whose mutex guards its fields. The thread publishes its id first and then sleeps
 * until Resume, so a Wait before that blocks until another thread opens the gate.
 */
#include "platform/Thread.h"

#include <condition_variable>
#include <thread>

#ifdef __linux__
#include <unistd.h>
#endif

namespace kestrin::platform {

struct ThreadState {
    std::mutex mutex;
    // Serves three different waits (id known, gate opened, entry returned), so wake-ups use
    // notify_all and each waiter rechecks its own flag.
    std::condition_variable changed;
    uint32_t id = 0;
    bool idKnown = false;
    bool resumed = false;
    bool finished = false;
    uint32_t exitCode = StillActive;
};

uint32_t ThreadHandle::Id() const {
    if (!state_)
        return 0;
    std::lock_guard lock(state_->mutex);
    return state_->id;
}

void ThreadHandle::Resume() const {
    // The handle may live in an object the resumed thread frees as soon as it runs: keep the state.
    const std::shared_ptr<ThreadState> state = state_;
    if (!state)
        return;
    std::lock_guard lock(state->mutex);
    if (state->resumed)
        return;
    state->resumed = true;
    state->changed.notify_all();
}

void ThreadHandle::Wait() const {
    if (!state_)
        return;
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [this] { return state_->finished; });
}

bool ThreadHandle::Finished() const {
    if (!state_)
        return true;
    std::lock_guard lock(state_->mutex);
    return state_->finished;
}

uint32_t ThreadHandle::ExitCode() const {
    // An empty handle gives StillActive here although Finished() is true for it; ask Finished()
    // rather than compare exit codes.
    if (!state_)
        return StillActive;
    std::lock_guard lock(state_->mutex);
    return state_->exitCode;
}

ThreadHandle CreateSuspendedThread(ThreadEntryProc entry, void* arg) {
    ThreadHandle handle;
    auto state = std::make_shared<ThreadState>();
    try {
        std::thread thread([state, entry, arg] {
            {
                std::unique_lock lock(state->mutex);
                state->id = CurrentThreadId();
                state->idKnown = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->resumed; });
            }
            const uint32_t code = entry(arg);
            {
                std::lock_guard lock(state->mutex);
                // Code and flag change under one lock, so whoever sees finished also reads the
                // final code.
                state->exitCode = code;
                state->finished = true;
            }
            state->changed.notify_all();
        });
        // The thread may end after its owner is gone (a thread that frees its own object), so nobody
        // joins it; Wait() waits on the state instead.
        thread.detach();
    } catch (const std::system_error&) {
        return handle;
    }
    {
        // Waiting here makes Id() valid on the returned handle even before Resume.
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->idKnown; });
    }
    handle.state_ = std::move(state);
    return handle;
}

uint32_t CurrentThreadId() {
#ifdef __linux__
    return static_cast<uint32_t>(::gettid());
#else
    return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
#endif
}

} // namespace kestrin::platform
