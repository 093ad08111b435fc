// The oscillator setting: only the selectable-clock models take it, the
// model is checked before the value, and the caller's block goes out as is.
#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

TEST(SetOscillator, ModelFirstThenSettingThenTheBlockAsItIs) {
    const struct {
        uint16_t model;
        Bytes block;
        VelkStatus status;
    } cases[] = {
        {0x7000, {0, 0, 0, 0}, VELK_SUCCESS},
        {0x7000, {4, 0x12, 0x34, 0x56}, VELK_SUCCESS},  // bytes 1..3 pass through
        {0x7100, {3, 0xFF, 0xFF, 0xFF}, VELK_SUCCESS},
        {0x7000, {5, 0, 0, 0}, VELK_BAD_VALUE},
        {0x7100, {255, 0, 0, 0}, VELK_BAD_VALUE},
        {0x9070, {0, 0, 0, 0}, VELK_NOT_SUPPORTED},
        {0x9070, {5, 0, 0, 0}, VELK_NOT_SUPPORTED},  // the model is tested first
        {0x9170, {1, 0, 0, 0}, VELK_NOT_SUPPORTED},
        {0x1234, {1, 0, 0, 0}, VELK_NOT_SUPPORTED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(hex16(c.model) + " " + std::to_string(c.block[0]));
        OpenBoard board(c.model);
        ASSERT_NE(board.handle(), nullptr);
        EXPECT_EQ(VELK_setOscillator(board.handle(), c.block.data()), c.status);
        if (c.status == VELK_SUCCESS)
            EXPECT_EQ(board.sentOnce(proto::kOscillator), c.block);
        else
            EXPECT_TRUE(board.nothingSent());
    }
}

}  // namespace
