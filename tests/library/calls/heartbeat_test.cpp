// The heartbeat divider of each model family: the strict range tests, the
// truncation toward zero and the low 16 bits, zero and non-numeric
// frequencies, the wrap of the selectable clock, and the request bytes.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

// Every ordered comparison with NaN is false, so a range test that looks for values outside the
// limits lets it through. What happens next depends on the family: the resulting divider 0 fails
// the minimum of 2 but counts as a multiple of 3.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// In refused rows divider is only a filler 0; the test leaves the row before comparing it.
struct DividerCase {
    const char *what;
    uint16_t model;
    uint8_t clockSelect;
    double frequency;
    VelkStatus status;
    uint16_t divider;  // sent when the status is 0
};

// Quotients are truncated before further tests: 3,000,000 / 400,000 = 7.5 becomes 7, which 3 does
// not divide. For the selectable clock at 100 Hz, 65536 - 100,000 = -34464, whose low 16 bits are
// 31072. In the 2^31 rows the .5 keeps floating-point rounding from changing the truncated
// integer. There 2^31 + 65535 has low bits 0xFFFF, so the expected 0 shows that the 32-bit range
// is applied before the low bits are taken.
const DividerCase kCases[] = {
    // 1 kHz family: 1000 / f; f in [0.0152593, 500], divider at least 2.
    {"1k: 500 Hz passes", 0x9052, 0, 500.0, VELK_SUCCESS, 2},
    {"1k: lowest frequency passes", 0x9052, 0, 0.0152593, VELK_SUCCESS, 65533},
    {"1k: above 500", 0x9052, 0, 500.0001, VELK_BAD_VALUE, 0},
    {"1k: below the lowest", 0x9052, 0, 0.01525, VELK_BAD_VALUE, 0},
    {"1k: truncated toward zero", 0x9153, 0, 400.0, VELK_SUCCESS, 2},
    {"1k: 1 Hz", 0x9172, 0, 1.0, VELK_SUCCESS, 1000},
    {"1k: zero", 0x9072, 0, 0.0, VELK_BAD_VALUE, 0},
    {"1k: not a number gives divider 0, below 2", 0x9152, 0, kNaN, VELK_BAD_VALUE, 0},
    {"1k: infinity", 0x9053, 0, kInf, VELK_BAD_VALUE, 0},
    // 3 MHz family: 3,000,000 / f; f in [45.7771, 1e6], divider a multiple of 3.
    {"3M: 1000 Hz", 0x9070, 0, 1000.0, VELK_SUCCESS, 3000},
    {"3M: 1 MHz passes", 0x9070, 0, 1000000.0, VELK_SUCCESS, 3},
    {"3M: above 1 MHz", 0x9070, 0, 1000000.001, VELK_BAD_VALUE, 0},
    {"3M: 7.5 truncates to 7, not a multiple of 3", 0x9070, 0, 400000.0, VELK_BAD_VALUE, 0},
    {"3M: 3003.003 truncates to 3003", 0x9151, 0, 999.0, VELK_SUCCESS, 3003},
    {"3M: lowest passes the range, 65534 is no multiple", 0x9070, 0, 45.7771, VELK_BAD_VALUE, 0},
    {"3M: below the lowest", 0x9070, 0, 45.777, VELK_BAD_VALUE, 0},
    {"3M: 60000", 0x9150, 0, 50.0, VELK_SUCCESS, 60000},
    {"3M: zero", 0x9170, 0, 0.0, VELK_BAD_VALUE, 0},
    {"3M: negative", 0x9051, 0, -1000.0, VELK_BAD_VALUE, 0},
    {"3M: infinity", 0x9070, 0, kInf, VELK_BAD_VALUE, 0},
    {"3M: not a number passes the range and gives 0", 0x9070, 0, kNaN, VELK_SUCCESS, 0},
    {"3M: unknown model", 0x1234, 0, 1000.0, VELK_SUCCESS, 3000},
    {"3M: clock select is not tested", 0x9070, 9, 1000.0, VELK_SUCCESS, 3000},
    // 1.28 MHz: 1,280,000 / f, no test; the low 16 bits of the truncated quotient.
    {"1.28M: 1000 Hz", 0x9054, 0, 1000.0, VELK_SUCCESS, 1280},
    {"1.28M: zero gives 0", 0x9054, 0, 0.0, VELK_SUCCESS, 0},
    {"1.28M: 1280000 keeps its low 16 bits", 0x9054, 0, 1.0, VELK_SUCCESS, 1280000 & 0xFFFF},
    {"1.28M: -1280 in two's complement", 0x9054, 0, -1000.0, VELK_SUCCESS, 0xFB00},
    {"1.28M: 2^31 - 1 is the last in range", 0x9054, 0, 1280000.0 / 2147483647.5, VELK_SUCCESS, 0xFFFF},
    {"1.28M: 2^31 + 65535 is out of range, 0", 0x9054, 0, 1280000.0 / 2147549183.5, VELK_SUCCESS, 0},
    {"1.28M: -(2^31 - 1) keeps its low bits", 0x9054, 0, -1280000.0 / 2147483647.5, VELK_SUCCESS, 1},
    {"1.28M: below -2^31 is out of range, 0", 0x9054, 0, -1280000.0 / 2147614719.5, VELK_SUCCESS, 0},
    {"1.28M: not a number gives 0", 0x9054, 0, kNaN, VELK_SUCCESS, 0},
    // Selectable clock: 65536 - clock / f.
    {"sel 10M: 1000 Hz", 0x7000, 0, 1000.0, VELK_SUCCESS, 55536},
    {"sel 10M: 65535 refused", 0x7000, 0, 10000000.0, VELK_BAD_VALUE, 0},
    {"sel 10M: -34464 wraps to 31072", 0x7000, 0, 100.0, VELK_SUCCESS, 31072},
    {"sel 10M: zero gives 0", 0x7000, 0, 0.0, VELK_SUCCESS, 0},
    {"sel 10M: not a number gives 0", 0x7100, 0, kNaN, VELK_SUCCESS, 0},
    {"sel 3M: 62536 is no multiple of 3", 0x7000, 1, 1000.0, VELK_BAD_VALUE, 0},
    {"sel 3M: 62532.997 truncates to 62532", 0x7000, 1, 999.0, VELK_SUCCESS, 62532},
    {"sel 3M: 65535 is above 65532", 0x7000, 1, 3000000.0, VELK_BAD_VALUE, 0},
    {"sel 3M: 0 is below 3", 0x7000, 1, 3000000.0 / 65536.0, VELK_BAD_VALUE, 0},
    {"sel 3M: -84464 wraps to 46608 and passes", 0x7100, 1, 20.0, VELK_SUCCESS, 46608},
    {"sel 3M: zero frequency gives 0, below 3", 0x7000, 1, 0.0, VELK_BAD_VALUE, 0},
    {"sel 3M: not a number gives 0, below 3", 0x7000, 1, kNaN, VELK_BAD_VALUE, 0},
    {"sel 1M: 1000 Hz", 0x7100, 2, 1000.0, VELK_SUCCESS, 64536},
    {"sel 1k: 65535 refused", 0x7000, 3, 1000.0, VELK_BAD_VALUE, 0},
    {"sel 1k: 500 Hz", 0x7000, 3, 500.0, VELK_SUCCESS, 65534},
    {"sel: clock select 4", 0x7000, 4, 1000.0, VELK_BAD_VALUE, 0},
    {"sel: clock select 255", 0x7100, 255, 1000.0, VELK_BAD_VALUE, 0},
};

TEST(SetHeartbeat, DividerFollowsTheRuleOfTheModelFamily) {
    for (const DividerCase &c : kCases) {
        SCOPED_TRACE(c.what);
        // The model is fixed when a board is opened, so every row needs its own board, which also
        // starts it with a fresh log.
        OpenBoard board(c.model);
        ASSERT_NE(board.handle(), nullptr);
        // Start option and type stay constant here, leaving the divider and clock select as the
        // only bytes that vary between rows.
        const VelkHeartbeat hb{1, 0xE7, c.clockSelect, c.frequency};
        EXPECT_EQ(VELK_setHeartbeat(board.handle(), &hb), c.status);
        if (c.status != VELK_SUCCESS) {
            // The status alone is not enough: a refused value must be stopped in the library,
            // before any request reaches the board.
            EXPECT_TRUE(board.nothingSent());
            continue;
        }
        // start option, type, divider, clock select, one byte the board ignores
        const Bytes expected{
            1, 0xE7, static_cast<uint8_t>(c.divider), static_cast<uint8_t>(c.divider >> 8), c.clockSelect, 0};
        // The divider travels low byte first, so 3000, which is 0x0BB8, is expected as 0xB8, 0x0B.
        EXPECT_EQ(board.sentOnce(proto::kHeartbeat), expected);
    }
}

// A start option of 0xFF and a type of 4 go through as they are, which shows that the library
// applies no range test to these values.
TEST(SetHeartbeat, StartOptionAndTypeArePassedUnchanged) {
    OpenBoard board(0x9070);
    ASSERT_NE(board.handle(), nullptr);
    const struct { uint8_t start, type; } cases[] = {{0, 0xE5}, {1, 0xE7}, {0xFF, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        // All rows share one board, so the log is emptied first; otherwise sentOnce would also see
        // the requests of earlier rows.
        board.clearLog();
        const VelkHeartbeat hb{c.start, c.type, 0, 1000.0};
        ASSERT_EQ(VELK_setHeartbeat(board.handle(), &hb), VELK_SUCCESS);
        // The frequency is 1000 Hz in every row, so the divider bytes stay those of 3000 and only
        // the first two bytes change.
        EXPECT_EQ(board.sentOnce(proto::kHeartbeat), (Bytes{c.start, c.type, 0xB8, 0x0B, 0, 0}));
    }
}

}  // namespace
