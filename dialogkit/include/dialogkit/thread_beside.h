// A thread for start-up work that runs beside the thread that starts it, on
// another processor from its first instant. A plain new thread is often put
// on its parent's processor and waits there, behind the busy parent, for
// milliseconds before an idle one takes it: the work then adds to the
// start-up instead of hiding in it. Plain C++ without Qt.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <functional>
#include <memory>
#include <utility>

namespace dialogkit {

class ThreadBeside {
public:
    // Starts `work`; when no thread can be made, started() is false and the
    // work is not done.
    explicit ThreadBeside(std::function<void()> work)
        : work_(std::make_unique<std::function<void()>>(std::move(work))) {
        pthread_attr_t attributes;
        if (pthread_attr_init(&attributes) != 0) return;
        cpu_set_t allowed;
        const int current = sched_getcpu();
        if (current >= 0 && sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 1) {
            CPU_CLR(current, &allowed);
            pthread_attr_setaffinity_np(&attributes, sizeof allowed, &allowed);
        }
        started_ = pthread_create(&thread_, &attributes, &ThreadBeside::run, work_.get()) == 0;
        pthread_attr_destroy(&attributes);
    }
    ~ThreadBeside() { join(); }
    ThreadBeside(const ThreadBeside &) = delete;
    ThreadBeside &operator=(const ThreadBeside &) = delete;

    bool started() const { return started_; }
    // Waits for the work to end (at once when it did not start, or again).
    void join() {
        if (started_) pthread_join(thread_, nullptr);
        started_ = false;
    }

private:
    static void *run(void *work) {
        (*static_cast<std::function<void()> *>(work))();
        return nullptr;
    }

    std::unique_ptr<std::function<void()>> work_;
    pthread_t thread_{};
    bool started_ = false;
};

}  // namespace dialogkit
