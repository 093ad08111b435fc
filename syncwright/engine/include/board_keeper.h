// The board handle of a run, in shared.board: opened under
// shared.deviceName, closed so that none is left open, and opened again
// while a worker runs when the board stops answering. The library does not
// say whether a device went away or only refused a request; either way no
// time is served, and a close and an open are cheap, so a reading the board
// did not answer closes the handle and the board is opened again, after
// 1 s, 2 s, 4 s, 8 s, 16 s and from then on every 30 s (never sooner than
// the interval), until a reading has its answer again.
//
// Used by one thread at a time: the owner's while no worker runs, the
// worker's while one does.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "board_reading.h"
#include "daemon_shared.h"
#include "log.h"

namespace syncwright {

inline constexpr std::chrono::milliseconds kFirstReopenWait{1000};
inline constexpr std::chrono::milliseconds kLongestReopenWait{30000};

// The pause after the `misses`th reading in a row (1 for the first) that the
// board did not answer: 1 s doubling up to 30 s, or `interval` when longer.
std::chrono::milliseconds reopenWait(int misses, std::chrono::milliseconds interval);

class BoardKeeper {
public:
    // `log` is told once when the board goes and once when it is back.
    BoardKeeper(DaemonShared &shared, Log &log) : shared_(shared), log_(log) {}
    // close().
    ~BoardKeeper();
    BoardKeeper(const BoardKeeper &) = delete;
    BoardKeeper &operator=(const BoardKeeper &) = delete;

    // Closes what is open (close()), then opens shared.deviceName into
    // shared.board, which stays null when VELK_open fails; its status.
    VelkStatus open();
    // Closes shared.board, then null, and asks again every earlier board
    // that refused its close. A board that refuses (14) stays open and is
    // asked again at the next open or close, so none is left open for good.
    // Returns shared.board's VELK_close status, 0 when there was none.
    VelkStatus close();

    // The worker's, before a reading: a board whose handle was closed
    // because it stopped answering is opened again.
    void reopenIfGone();
    // The worker's, after `reading`, taken at `at` on the pause clock: the
    // pause before the next reading. `interval` while the board answers.
    // A reading it did not answer (no board, or a failed status, time or
    // date request) closes the handle; the pause is then reopenWait.
    std::chrono::milliseconds pauseAfter(const Reading &reading, std::chrono::nanoseconds at,
                                         std::chrono::milliseconds interval);

private:
    std::string deviceName() const;

    DaemonShared &shared_;
    Log &log_;
    // Boards whose close the board refused: closed again at the next open
    // or close.
    std::vector<VelkBoard *> refusedClose_;
    // Readings without an answer since the last that had one.
    int misses_ = 0;
    std::chrono::nanoseconds goneAt_{};
};

}  // namespace syncwright
