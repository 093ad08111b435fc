// How the worker reports: a message box with an OK button, captioned with
// the program's name, that the worker waits on until it is dismissed. The
// window's thread shows the boxes; the worker only hands the text over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace syncwright {

class WorkerMessages {
public:
    virtual ~WorkerMessages() = default;

    // Shows `text` and returns when it has been dismissed, or at once while
    // released. Called from the worker's thread.
    virtual void show(const std::string &text) = 0;
    // Ends the wait of a show() in progress and makes every later show()
    // return at once, until rearm(). Any thread; how a worker stuck on a
    // message is let go before it is joined.
    virtual void release() = 0;
    // Lets show() wait again; called before a new worker starts.
    virtual void rearm() = 0;
};

// A WorkerMessages for a window that owns the message boxes: show() leaves
// the text pending, tells the window through `notify` (called on the
// worker's thread: it should only post to the window's thread) and waits
// for dismiss(). Thread-safe.
class MessageHandOff final : public WorkerMessages {
public:
    struct Pending {
        uint64_t serial;  // hand it back to dismiss()
        std::string text;
    };

    explicit MessageHandOff(std::function<void()> notify = {});

    void show(const std::string &text) override;
    void release() override;
    void rearm() override;

    // Window's thread: the message waiting to be shown, if any.
    std::optional<Pending> pending() const;
    // Window's thread: the box showing message `serial` was closed. A
    // serial that is no longer pending is ignored.
    void dismiss(uint64_t serial);

private:
    std::function<void()> notify_;
    mutable std::mutex mutex_;
    std::condition_variable dismissed_;
    std::optional<Pending> pending_;
    uint64_t nextSerial_ = 1;
    bool released_ = false;
};

}  // namespace syncwright
