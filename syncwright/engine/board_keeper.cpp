#include "board_keeper.h"

#include <algorithm>
#include <cstring>

#include "board_health.h"

namespace syncwright {
namespace {

std::string secondsText(std::chrono::nanoseconds d) {
    return std::to_string(std::chrono::floor<std::chrono::seconds>(d).count()) + " s";
}

}  // namespace

std::chrono::milliseconds reopenWait(int misses, std::chrono::milliseconds interval) {
    std::chrono::milliseconds wait = kFirstReopenWait;
    for (int i = 1; i < misses && wait < kLongestReopenWait; ++i) wait *= 2;
    return std::max(std::min(wait, kLongestReopenWait), interval);
}

BoardKeeper::~BoardKeeper() { close(); }

VelkStatus BoardKeeper::open() {
    close();
    const VelkStatus status = VELK_open(&shared_.board, shared_.deviceName);
    if (status != VELK_SUCCESS) shared_.board = nullptr;
    return status;
}

VelkStatus BoardKeeper::close() {
    // A board that refused an earlier close is still open, and its handle
    // still valid: it is asked again now. A board whose device is gone is
    // released by VELK_close itself (status 0), so nothing is freed twice.
    std::erase_if(refusedClose_, [](VelkBoard *board) { return VELK_close(board) != VELK_REQUEST_FAILED; });
    if (shared_.board == nullptr) return VELK_SUCCESS;
    const VelkStatus status = VELK_close(shared_.board);
    if (status == VELK_REQUEST_FAILED) refusedClose_.push_back(shared_.board);
    // Any other failure (3) has already let go of the descriptor; this
    // handle is never used again either way.
    shared_.board = nullptr;
    return status;
}

void BoardKeeper::reopenIfGone() {
    if (misses_ > 0 && shared_.board == nullptr) open();
}

std::chrono::milliseconds BoardKeeper::pauseAfter(const Reading &reading, std::chrono::nanoseconds at,
                                                  std::chrono::milliseconds interval) {
    if (reportOf(reading) != BoardReport::NoAnswer) {
        if (misses_ > 0)
            log_.notice("board " + deviceName() + ": opened again, answering after " + secondsText(at - goneAt_));
        misses_ = 0;
        return interval;
    }
    if (++misses_ == 1) {
        goneAt_ = at;
        log_.warning("board " + deviceName() + ": no answer; its handle is closed and the board opened again after " +
                     secondsText(kFirstReopenWait) + ", doubling up to every " + secondsText(kLongestReopenWait) +
                     " (or the interval, when longer)");
    }
    close();
    return reopenWait(misses_, interval);
}

std::string BoardKeeper::deviceName() const {
    return std::string(shared_.deviceName, strnlen(shared_.deviceName, sizeof shared_.deviceName));
}

}  // namespace syncwright
