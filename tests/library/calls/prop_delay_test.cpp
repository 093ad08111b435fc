// The propagation delay correction: the range of each model family, both
// ends included, and the signed value sent as it is.
#include <limits>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

TEST(SetPropDelayCorr, RangeOfTheModelBothEndsIncluded) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    const struct {
        uint16_t model;
        int32_t correction;
        VelkStatus status;
        Bytes sent;  // little-endian two's complement
    } cases[] = {
        {0x7000, 999, VELK_SUCCESS, {0xE7, 0x03, 0x00, 0x00}},
        {0x7000, -999, VELK_SUCCESS, {0x19, 0xFC, 0xFF, 0xFF}},
        {0x7000, 0, VELK_SUCCESS, {0, 0, 0, 0}},
        {0x7000, 1000, VELK_BAD_CORRECTION, {}},
        {0x7000, -1000, VELK_BAD_CORRECTION, {}},
        {0x7100, 8999, VELK_BAD_CORRECTION, {}},
        {0x9070, -1000, VELK_SUCCESS, {0x18, 0xFC, 0xFF, 0xFF}},
        {0x9070, 8999, VELK_SUCCESS, {0x27, 0x23, 0x00, 0x00}},
        {0x9070, -1001, VELK_BAD_CORRECTION, {}},
        {0x9070, 9000, VELK_BAD_CORRECTION, {}},
        {0x9151, kMin, VELK_BAD_CORRECTION, {}},
        {0x9151, kMax, VELK_BAD_CORRECTION, {}},
        {0x1234, -1000, VELK_SUCCESS, {0x18, 0xFC, 0xFF, 0xFF}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex16(c.model) + " " + std::to_string(c.correction));
        OpenBoard board(c.model);
        ASSERT_NE(board.handle(), nullptr);
        EXPECT_EQ(VELK_setPropDelayCorr(board.handle(), &c.correction), c.status);
        if (c.status == VELK_SUCCESS)
            EXPECT_EQ(board.sentOnce(proto::kPropDelay), c.sent);
        else
            EXPECT_TRUE(board.nothingSent());
    }
}

}  // namespace
