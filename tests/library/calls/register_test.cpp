// Register access: poke writes offset and value, peek sends its marker value
// and reads the register back; a failed peek still reports the buffer.
#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

// offset in bytes 0..1, two bytes the board ignores, value in bytes 4..7
Bytes registerRequest(uint16_t offset, uint32_t value) {
    Bytes b(8, 0);
    proto::putU16(&b[0], offset);
    proto::putU32(&b[4], value);
    return b;
}

TEST(PokeAndPeek, WriteAndReadBackEachRegister) {
    const VelkRegister cases[] = {{0x0000, 0}, {0x1234, 0xDEADBEEF}, {0xFFFF, 0xFFFFFFFF}, {0x0010, 0x0000BADF}};
    OpenBoard board(0x9052);
    ASSERT_NE(board.handle(), nullptr);
    for (const VelkRegister &r : cases) {
        SCOPED_TRACE(r.offset);
        board.clearLog();
        EXPECT_EQ(VELK_poke(board.handle(), &r), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kPoke), registerRequest(r.offset, r.value));

        board.clearLog();
        VelkRegister read{r.offset, 0x11111111};
        EXPECT_EQ(VELK_peek(board.handle(), &read), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kPeek), registerRequest(r.offset, 0x0000BADF));
        EXPECT_EQ(read.offset, r.offset);
        EXPECT_EQ(read.value, r.value);
    }
}

TEST(Peek, UnwrittenRegisterReadsZero) {
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    VelkRegister r{0x0042, 0x11111111};
    EXPECT_EQ(VELK_peek(board.handle(), &r), VELK_SUCCESS);
    EXPECT_EQ(r.value, 0u);
}

TEST(Peek, FailedPeekLeavesTheMarkerInValue) {
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    board.emulated().setRegister(0x0042, 0x12345678);
    for (const FaultCase &f : kFaults) {
        SCOPED_TRACE(f.name);
        board.clearLog();
        board.emulated().failNext(1, f.fault, proto::kPeek);
        VelkRegister r{0x0042, 0x11111111};
        EXPECT_EQ(VELK_peek(board.handle(), &r), f.status);
        EXPECT_EQ(board.sentOnce(proto::kPeek), registerRequest(0x0042, 0x0000BADF));
        EXPECT_EQ(r.offset, 0x0042);
        EXPECT_EQ(r.value, 0x0000BADFu);
    }
}

}  // namespace
