// What is done with each reading, the way a servo takes each measurement:
// step the host clock, feed chrony, write a log line, and whatever else joins
// them (metrics, a service manager's keep-alive). The worker's loop only
// takes readings and hands them on.
#pragma once

#include <vector>

#include "board_reading.h"

namespace syncwright {

class ReadingSink {
public:
    virtual ~ReadingSink() = default;

    // On the worker's thread, before its first pause. false ends the worker
    // at once; the sink has said why.
    virtual bool begin() { return true; }
    // Every reading the worker takes, made or not, in order, on its thread.
    virtual void take(const Reading &reading) = 0;
};

// Several sinks as one, each in the order given.
class ReadingSinks final : public ReadingSink {
public:
    explicit ReadingSinks(std::vector<ReadingSink *> sinks) : sinks_(std::move(sinks)) {}

    // Begins each in turn; the first that refuses ends it, and the later
    // ones are not begun.
    bool begin() override {
        for (ReadingSink *s : sinks_)
            if (!s->begin()) return false;
        return true;
    }
    void take(const Reading &reading) override {
        for (ReadingSink *s : sinks_) s->take(reading);
    }

private:
    std::vector<ReadingSink *> sinks_;
};

}  // namespace syncwright
