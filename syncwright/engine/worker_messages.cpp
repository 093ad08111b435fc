/*
 * Passes one message at a time from the worker to the window: show() parks the text under a fresh
 * serial and sleeps until dismiss() or release() clears it.
 */
#include "worker_messages.h"

namespace syncwright {

MessageHandOff::MessageHandOff(std::function<void()> notify) : notify_(std::move(notify)) {}

void MessageHandOff::show(const std::string &text) {
    uint64_t serial = 0;
    {
        std::lock_guard guard(mutex_);
        if (released_) return;
        serial = nextSerial_++;
        pending_ = Pending{serial, text};
    }
    // Called with the mutex free, so a notify that reaches pending() or dismiss() cannot deadlock.
    if (notify_) notify_();
    std::unique_lock lock(mutex_);
    // A dismissal that came before this wait is seen at once, since pending_ is already empty.
    dismissed_.wait(lock, [&] { return released_ || !pending_ || pending_->serial != serial; });
    if (pending_ && pending_->serial == serial) pending_.reset();
}

void MessageHandOff::release() {
    std::lock_guard guard(mutex_);
    released_ = true;
    pending_.reset();
    dismissed_.notify_all();
}

void MessageHandOff::rearm() {
    std::lock_guard guard(mutex_);
    released_ = false;
}

std::optional<MessageHandOff::Pending> MessageHandOff::pending() const {
    std::lock_guard guard(mutex_);
    return pending_;
}

void MessageHandOff::dismiss(uint64_t serial) {
    std::lock_guard guard(mutex_);
    if (!pending_ || pending_->serial != serial) return;
    pending_.reset();
    dismissed_.notify_all();
}

}  // namespace syncwright
