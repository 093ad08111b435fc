// Driver, firmware and FPGA versions: the caller's blocks are the request
// buffers and are written no further than their size; the FPGA text is
// "%02d-%02d" of bytes 2 and 3 and fits 8 bytes.
#include <array>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

constexpr uint8_t kGuard = 0xEE;

// A caller's block of N bytes with guard bytes on both sides.
template <std::size_t N>
struct Guarded {
    uint8_t before[8];
    uint8_t block[N];
    uint8_t after[16];
    Guarded() { std::memset(static_cast<void *>(this), kGuard, sizeof *this); }
    bool guardsIntact() const {
        for (uint8_t b : before)
            if (b != kGuard) return false;
        for (uint8_t b : after)
            if (b != kGuard) return false;
        return true;
    }
    Bytes contents() const { return Bytes(block, block + N); }
};

TEST(GetDriver, DriverWritesItsTextIntoTheSevenByteBlock) {
    const struct {
        std::string text;
        Bytes block;  // the library neither reads nor terminates the text
    } cases[] = {
        {"2.10.3", {'2', '.', '1', '0', '.', '3', 0}},
        {"V1.2345", {'V', '1', '.', '2', '3', '4', '5'}},
        {"", {0, 0, 0, 0, 0, 0, 0}},
    };
    OpenBoard board(0x9051);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        board.emulated().setDriverText(c.text);
        board.clearLog();
        Guarded<7> g;
        ASSERT_EQ(VELK_getDriver(board.handle(), reinterpret_cast<char *>(g.block)), VELK_SUCCESS);
        // The block goes out as the request's input, as the caller left it.
        EXPECT_EQ(board.sentOnce(proto::kDriverVersion), Bytes(7, kGuard));
        EXPECT_EQ(g.contents(), c.block);
        EXPECT_TRUE(g.guardsIntact());
    }
}

TEST(GetFirmware, DriverWritesTheFourBytes) {
    const std::array<uint8_t, 4> cases[] = {{0x02, 0x10, 0x05, 0x01}, {0, 0, 0, 0}, {0xFF, 0xFE, 0xFD, 0xFC}};
    OpenBoard board(0x9051);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c[0]));
        board.emulated().setFirmware(c);
        board.clearLog();
        Guarded<4> g;
        ASSERT_EQ(VELK_getFirmware(board.handle(), g.block), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kFirmwareVersion), Bytes(4, kGuard));
        EXPECT_EQ(g.contents(), Bytes(c.begin(), c.end()));
        EXPECT_TRUE(g.guardsIntact());
    }
}

TEST(GetFPGA, FormatsBothNumbersWithAtLeastTwoDigitsWithinEightBytes) {
    const struct {
        uint8_t major, minor;
        const char *text;
    } cases[] = {
        {1, 5, "01-05"},    {3, 12, "03-12"},      {0, 0, "00-00"}, {123, 7, "123-07"},
        {7, 123, "07-123"}, {255, 255, "255-255"},  // the longest: seven characters and the terminating zero
    };
    OpenBoard board(0x7000);
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        board.emulated().setFpga(c.major, c.minor);
        board.clearLog();
        Guarded<16> g;  // only the first 8 bytes are the caller's buffer
        ASSERT_EQ(VELK_getFPGA(board.handle(), reinterpret_cast<char *>(g.block)), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kFpgaVersion).size(), 4u);
        const std::size_t length = std::strlen(c.text);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(g.block)), c.text);
        for (std::size_t i = length + 1; i < 16; ++i) EXPECT_EQ(g.block[i], kGuard) << "byte " << i;
        EXPECT_TRUE(g.guardsIntact());
    }
}

TEST(GetFPGA, RefusedModelsLeaveTheTextAlone) {
    for (const uint16_t model : {0x9070, 0x9051, 0x9054, 0x1234}) {
        SCOPED_TRACE(hex16(model));
        OpenBoard board(model);
        ASSERT_NE(board.handle(), nullptr);
        Guarded<8> g;
        EXPECT_EQ(VELK_getFPGA(board.handle(), reinterpret_cast<char *>(g.block)), VELK_NOT_SUPPORTED);
        EXPECT_EQ(g.contents(), Bytes(8, kGuard));
        EXPECT_TRUE(board.nothingSent());
    }
}

}  // namespace
