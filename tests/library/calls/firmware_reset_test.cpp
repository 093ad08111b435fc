// The firmware reset: after the board accepts it the call pauses 10 s for
// the board to come back; a refused reset returns at once. The pause is the
// device's function pointer, replaced here by a recorder.
#include <vector>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

thread_local std::vector<uint32_t> pauses;

void recordPause(uint32_t milliseconds) { pauses.push_back(milliseconds); }

TEST(ResetFirmware, PausesTenSecondsAfterTheBoardAcceptedIt) {
    OpenBoard board(0x9070);
    ASSERT_NE(board.handle(), nullptr);
    board.handle()->device->pause = recordPause;
    pauses.clear();
    EXPECT_EQ(VELK_resetFirmware(board.handle()), VELK_SUCCESS);
    EXPECT_TRUE(board.sentOnce(proto::kFirmwareReset).empty());
    EXPECT_EQ(pauses, std::vector<uint32_t>{10000});
}

TEST(ResetFirmware, FailedResetReturnsAtOnceWithoutThePause) {
    OpenBoard board(0x7100);
    ASSERT_NE(board.handle(), nullptr);
    board.handle()->device->pause = recordPause;
    for (const FaultCase &f : kFaults) {
        SCOPED_TRACE(f.name);
        pauses.clear();
        board.clearLog();
        board.emulated().failNext(1, f.fault, proto::kFirmwareReset);
        EXPECT_EQ(VELK_resetFirmware(board.handle()), f.status);
        board.sentOnce(proto::kFirmwareReset);
        EXPECT_TRUE(pauses.empty());
    }
}

}  // namespace
