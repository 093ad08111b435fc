// Synchronization control and status: the caller's 4-byte block is the
// request and receives the reply.
#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

TEST(SynchControl, SendsTheBlockAndTakesTheReplyIntoIt) {
    const struct {
        const char *what;
        Bytes block;
        Bytes reply;  // the emulated board echoes the block with byte 0 as the mode it took
        uint8_t synchronized;
    } cases[] = {
        {"freewheel", {0, 0xAA, 0xBB, 0xCC}, {0, 0xAA, 0xBB, 0xCC}, 0},
        {"synchronize", {1, 0x11, 0x22, 0x33}, {1, 0x11, 0x22, 0x33}, 1},
        {"any non-zero mode synchronizes", {0x80, 0, 0, 0}, {1, 0, 0, 0}, 1},
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        board.clearLog();
        Bytes block = c.block;
        ASSERT_EQ(VELK_synchControl(board.handle(), block.data()), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kSyncControl), c.block);
        EXPECT_EQ(block, c.reply);

        uint8_t status[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        ASSERT_EQ(VELK_synchStatus(board.handle(), status), VELK_SUCCESS);
        EXPECT_EQ(status[0], c.synchronized);
    }
}

TEST(SynchStatus, SendsTheBlockAndReportsSynchronizationInByteZero) {
    const struct {
        const char *what;
        bool synchronize, reference;
        uint8_t byte0;
    } cases[] = {
        {"synchronized", true, true, 1},
        {"reference lost", true, false, 0},
        {"freewheeling", false, true, 0},
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t mode[4] = {static_cast<uint8_t>(c.synchronize ? 1 : 0), 0, 0, 0};
        ASSERT_EQ(VELK_synchControl(board.handle(), mode), VELK_SUCCESS);
        board.emulated().setReference(c.reference);
        board.clearLog();

        uint8_t block[4] = {0, 0x11, 0x22, 0x33};
        ASSERT_EQ(VELK_synchStatus(board.handle(), block), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kSyncStatus), (Bytes{0, 0x11, 0x22, 0x33}));
        EXPECT_EQ(block[0], c.byte0);
    }
}

}  // namespace
