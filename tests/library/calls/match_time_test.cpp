// Programming the match time: the order of the range checks, seconds rounded
// to the nearest microsecond, and the request layout.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The 12 bytes of a match request; bytes the board ignores are zero.
Bytes matchRequest(uint8_t type, uint32_t micros, uint8_t minutes, uint8_t hours, uint16_t days) {
    Bytes b(12, 0);
    b[0] = type;
    proto::putU32(&b[4], micros);
    b[8] = minutes;
    b[9] = hours;
    proto::putU16(&b[10], days);
    return b;
}

TEST(SetMatchTime, RefusesInOrderWithoutARequest) {
    const struct {
        const char *what;
        VelkMatch match;  // matchType, secsDouble, minutes, hours, days
        VelkStatus status;
    } cases[] = {
        {"days before everything", {0, 60.0, 60, 24, 367}, VELK_BAD_DAY},
        {"days 65535", {0, 0.0, 0, 0, 0xFFFF}, VELK_BAD_DAY},
        {"hours before minutes", {0, 60.0, 60, 24, 366}, VELK_BAD_HOUR},
        {"minutes before seconds", {0, -1.0, 60, 23, 366}, VELK_BAD_MINUTE},
        {"negative seconds", {0, -0.1, 59, 23, 366}, VELK_BAD_SECOND},
        {"60 seconds", {0, 60.0, 59, 23, 366}, VELK_BAD_SECOND},
        {"huge seconds", {0, 1e300, 0, 0, 1}, VELK_BAD_SECOND},
        {"plus infinity", {0, kInf, 0, 0, 1}, VELK_BAD_SECOND},
        {"minus infinity", {0, -kInf, 0, 0, 1}, VELK_BAD_SECOND},
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        board.clearLog();
        EXPECT_EQ(VELK_setMatchTime(board.handle(), &c.match), c.status);
        EXPECT_TRUE(board.nothingSent());
    }
}

TEST(SetMatchTime, RoundsSecondsToTheNearestMicrosecond) {
    const struct {
        double seconds;
        uint32_t micros;
    } cases[] = {
        {59.9999996, 60000000},  // rounds up to a full minute's worth, still sent
        {59.9999994, 59999999}, {30.0000004, 30000000}, {30.0000006, 30000001}, {0.0, 0},  {-0.0, 0},  // not below zero
        {0.0000004, 0},         {0.5, 500000},          {12.345678, 12345678},  {kNaN, 0},  // passes the range tests;
                                                                                            // sent as 0
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        board.clearLog();
        const VelkMatch m{1, c.seconds, 59, 23, 366};
        EXPECT_EQ(VELK_setMatchTime(board.handle(), &m), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kMatchTime), matchRequest(1, c.micros, 59, 23, 366));
    }
}

TEST(SetMatchTime, TypeAndTimeOfYearArePassedUnchanged) {
    const VelkMatch cases[] = {
        {0, 1.0, 2, 3, 4},
        {1, 0.0, 0, 0, 0},  // day 0 is not tested
        {0xAB, 45.25, 59, 23, 366},
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const VelkMatch &m : cases) {
        SCOPED_TRACE(int(m.matchType));
        board.clearLog();
        EXPECT_EQ(VELK_setMatchTime(board.handle(), &m), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kMatchTime),
                  matchRequest(m.matchType, static_cast<uint32_t>(m.secsDouble * 1000000), m.minutes, m.hours, m.days));
    }
}

}  // namespace
