#pragma once
// Posted messages between threads and the thread that owns a window: workers post, the owner
// handles them one at a time on its own thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace kestrin::platform {

// Something that receives posted messages, as a window does. Posting never blocks and may happen on
// any thread; the receiver handles the messages on its own thread, in posting order.
class MessageWindow {
public:
    virtual ~MessageWindow() = default;
    virtual void PostMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) = 0;
};

struct PostedMessage {
    uint32_t Msg = 0;
    uintptr_t WParam = 0;
    intptr_t LParam = 0;
};

// A message window without a window: a queue its owner waits on.
class MessageQueue : public MessageWindow {
public:
    void PostMessage(uint32_t Msg, uintptr_t WParam, intptr_t LParam) override {
        // Signalled under the lock: once the owner has seen the last message it may destroy the queue.
        std::lock_guard lock(mutex_);
        queue_.push_back({Msg, WParam, LParam});
        posted_.notify_one();
    }

    // The oldest message, waiting at most Timeout for one; false when none came.
    bool Wait(PostedMessage& Message, std::chrono::milliseconds Timeout) {
        std::unique_lock lock(mutex_);
        if (!posted_.wait_for(lock, Timeout, [this] { return !queue_.empty(); }))
            return false;
        Message = queue_.front();
        queue_.pop_front();
        return true;
    }

    // Takes a message without waiting; false when the queue is empty.
    bool Peek(PostedMessage& Message) { return Wait(Message, std::chrono::milliseconds(0)); }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<PostedMessage> queue_;
};

} // namespace kestrin::platform
