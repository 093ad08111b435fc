// What velkpanel keeps for one run of the program, handed to the main window
// and through it to every dialog: the board (with the way to release it),
// whether this is demonstration mode, the demonstration generator and
// alternation flags, the host clock, the pause of demonstration waits and
// where message boxes go. Nothing of it is global, so each test has its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "demo_random.h"
#include "hostclock/host_clock.h"
#include "velk_api.h"

namespace dialogkit {
class Messages;
}

namespace velkpanel {

// The demonstration board handle's model.
inline constexpr uint16_t kDemonstrationModel = 0x9070;

// A demonstration handle: model 0x9070, no device, allocated with malloc
// (nullptr when there is no memory) and released with free.
VelkBoard *makeDemonstrationBoard();

// The board the program controls. Either one that VELK_open gave, ended with
// VELK_close, or the demonstration handle (model 0x9070, no device) that the
// holder makes with malloc and ends with free, never with VELK_close.
class BoardHolder {
public:
    BoardHolder() = default;
    ~BoardHolder();
    BoardHolder(const BoardHolder &) = delete;
    BoardHolder &operator=(const BoardHolder &) = delete;

    // Opens the device by name; VELK_open's status. On a failure the holder
    // keeps the (null) handle, still in live mode, so release() closes it.
    uint8_t open(const char *name);
    // Makes the demonstration handle; false when there is no memory for it
    // (the holder is still in demonstration mode, with no handle).
    bool makeDemonstration();
    // Takes a handle made elsewhere: opened, or a demonstration handle
    // allocated with malloc.
    void adopt(VelkBoard *board, bool demonstration);
    // Ends the handle the right way: free for the demonstration handle (if
    // any), VELK_close otherwise with its status ignored, also for a null
    // handle. The holder is empty and in live mode after.
    void release();

    VelkBoard *get() const { return board_; }
    bool isDemonstration() const { return demonstration_; }

private:
    VelkBoard *board_ = nullptr;
    bool demonstration_ = false;
    bool held_ = false;  // something to end: a handle, or a live mode to close
};

// The demonstration answers that alternate across a whole run: each check
// dialog flips its own flag, whichever instance of it is open.
struct DemoAlternation {
    bool heartbeat = false;
    bool match = false;
    bool event = false;
    bool synch = false;
};

class Session {
public:
    // Waits the given time; demonstration waits go through it.
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // The real host clock and real pauses.
    Session();
    // A clock (and pause) of the caller's: tests fix the date and make the
    // pauses instant. The clock must outlive the session.
    explicit Session(hostclock::HostClock &clock, Pause pause = {});
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    BoardHolder &board() { return board_; }
    const BoardHolder &board() const { return board_; }
    // True in demonstration mode: set with the demonstration handle, and
    // cleared again when the board is released.
    bool demoMode() const { return board_.isDemonstration(); }

    // Demonstration values come from here; seeded when demonstration mode starts.
    DemoRandom &random() { return random_; }
    DemoAlternation &alternation() { return alternation_; }

    hostclock::HostClock &clock() { return *clock_; }
    void pause(std::chrono::milliseconds length) const;

    // Where the message boxes of the run's windows go; nullptr for real boxes.
    dialogkit::Messages *messages() const { return messages_; }
    void setMessages(dialogkit::Messages *messages) { messages_ = messages; }

private:
    std::unique_ptr<hostclock::HostClock> ownClock_;
    hostclock::HostClock *clock_;
    Pause pause_;
    BoardHolder board_;
    DemoRandom random_;
    DemoAlternation alternation_;
    dialogkit::Messages *messages_ = nullptr;
};

}  // namespace velkpanel
