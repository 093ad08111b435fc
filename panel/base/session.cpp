/*
 * Ends a board handle in the way that matches how it was obtained, and gives the session its clock
 * and pauses. open() and adopt() first release what is still held, so a holder has at most one
 * handle at a time.
 */
#include "session.h"

#include <cstdlib>
#include <thread>

namespace velkpanel {

// ---- the board -------------------------------------------------------------

BoardHolder::~BoardHolder() {
    if (held_) release();
}

uint8_t BoardHolder::open(const char *name) {
    if (held_) release();
    // demonstration_ is already false here: adopt() sets it together with held_, and release()
    // clears both.
    held_ = true;
    return VELK_open(&board_, name);
}

VelkBoard *makeDemonstrationBoard() {
    auto *board = static_cast<VelkBoard *>(std::malloc(sizeof(VelkBoard)));
    if (board != nullptr) {
        board->device = nullptr;
        board->model = kDemonstrationModel;
    }
    return board;
}

bool BoardHolder::makeDemonstration() {
    VelkBoard *board = makeDemonstrationBoard();
    // A null board is adopted too; release() then calls free on null, which does nothing.
    adopt(board, true);
    return board != nullptr;
}

void BoardHolder::adopt(VelkBoard *board, bool demonstration) {
    if (held_) release();
    board_ = board;
    demonstration_ = demonstration;
    held_ = true;
}

void BoardHolder::release() {
    if (demonstration_)
        std::free(board_);
    else
        VELK_close(board_);
    board_ = nullptr;
    demonstration_ = false;
    held_ = false;
}

// ---- the session -------------------------------------------------------------

Session::Session() : ownClock_(std::make_unique<hostclock::SystemHostClock>()), clock_(ownClock_.get()) {}

// ownClock_ stays empty, so the caller's clock is not deleted with the session.
Session::Session(hostclock::HostClock &clock, Pause pause) : clock_(&clock), pause_(std::move(pause)) {}

Session::~Session() = default;

void Session::pause(std::chrono::milliseconds length) const {
    if (pause_)
        pause_(length);
    else
        std::this_thread::sleep_for(length);
}

}  // namespace velkpanel
