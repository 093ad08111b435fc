// Reading and setting the board's time of year, its year and its date: the
// conversions of the time reply, the order of the range checks, the model
// flag and year of the set-time request, and the year block sent unchanged.
#include <gtest/gtest.h>

#include "calendar.h"
#include "library_test_support.h"

namespace {

using namespace velk::libtest;
namespace proto = velk::protocol;
namespace emu = velk::emu;

// The 16 bytes of a set-time request; bytes the board ignores are zero.
Bytes setTimeRequest(uint8_t flag, uint8_t seconds, uint8_t minutes, uint8_t hours, uint16_t days, uint16_t year = 0) {
    Bytes b(16, 0);
    b[0] = flag;
    b[4] = seconds;
    b[8] = minutes;
    b[9] = hours;
    proto::putU16(&b[10], days);
    proto::putU16(&b[12], year);
    return b;
}

TEST(GetTime, ConvertsTheReplyAndLeavesTheYearAlone) {
    const struct {
        uint16_t day;
        uint8_t hours, minutes;
        uint32_t micros;
        bool reference;  // the emulated board reports synchronization in byte 14
        double secsDouble;
        uint8_t seconds;
        uint16_t extra;
    } cases[] = {
        {61, 12, 34, 56123456, true, 56.123456, 56, 1},
        {366, 23, 59, 59999999, true, 59.999999, 59, 1},
        {1, 0, 0, 0, false, 0.0, 0, 0},
        {200, 7, 5, 999999, false, 0.999999, 0, 0},
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.day);
        board.emulated().setBoardTime(emu::fromTimeOfYear(2024, c.day, c.hours, c.minutes, c.micros));
        board.emulated().setReference(c.reference);
        board.clearLog();

        VelkTime t;
        fillSentinel(t);
        t.year = 0xBEEF;
        ASSERT_EQ(VELK_getTime(board.handle(), &t), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kTime).size(), 16u);
        EXPECT_DOUBLE_EQ(t.secsDouble, c.secsDouble);
        EXPECT_EQ(t.seconds, c.seconds);
        EXPECT_EQ(t.minutes, c.minutes);
        EXPECT_EQ(t.hours, c.hours);
        EXPECT_EQ(t.days, c.day);
        EXPECT_EQ(t.extra, c.extra);
        EXPECT_EQ(t.year, 0xBEEF);
    }
}

TEST(SetTime, ChecksInOrderAndSendsTheModelsLayout) {
    const struct {
        const char *what;
        uint16_t model;
        VelkTime time;  // secsDouble, seconds, minutes, hours, days, year, extra
        VelkStatus status;
        Bytes sent;  // empty when refused
    } cases[] = {
        {"latest time of year", 0x9070, {0, 59, 59, 23, 366, 0, 0}, VELK_SUCCESS, setTimeRequest(0, 59, 59, 23, 366)},
        {"day 0 is not tested", 0x9070, {0, 0, 0, 0, 0, 0, 0}, VELK_SUCCESS, setTimeRequest(0, 0, 0, 0, 0)},
        {"only whole seconds are sent", 0x9070, {42.7, 5, 1, 2, 3, 0, 0}, VELK_SUCCESS, setTimeRequest(0, 5, 1, 2, 3)},
        {"days before hours", 0x9070, {0, 0, 0, 30, 367, 0, 0}, VELK_BAD_DAY, {}},
        {"days up to 65535", 0x9070, {0, 0, 0, 0, 0xFFFF, 0, 0}, VELK_BAD_DAY, {}},
        {"hours before minutes", 0x9070, {0, 60, 60, 24, 366, 0, 0}, VELK_BAD_HOUR, {}},
        {"minutes before seconds", 0x9070, {0, 60, 60, 23, 366, 0, 0}, VELK_BAD_MINUTE, {}},
        {"seconds", 0x9070, {0, 60, 59, 23, 366, 0, 0}, VELK_BAD_SECOND, {}},
        {"seconds before year", 0x7000, {0, 60, 0, 0, 1, 1989, 0}, VELK_BAD_SECOND, {}},
        {"year 1989", 0x7000, {0, 1, 2, 3, 4, 1989, 0}, VELK_BAD_YEAR, {}},
        {"year 3000", 0x7000, {0, 1, 2, 3, 4, 3000, 0}, VELK_BAD_YEAR, {}},
        {"year 0", 0x7100, {0, 1, 2, 3, 4, 0, 0}, VELK_BAD_YEAR, {}},
        {"year 1990 sent", 0x7000, {0, 1, 2, 3, 4, 1990, 0}, VELK_SUCCESS, setTimeRequest(0, 1, 2, 3, 4, 1990)},
        {"year 2999 sent", 0x7100, {0, 1, 2, 3, 4, 2999, 0}, VELK_SUCCESS, setTimeRequest(0, 1, 2, 3, 4, 2999)},
        {"other models neither test nor send the year",
         0x9051,
         {0, 1, 2, 3, 4, 65535, 0},
         VELK_SUCCESS,
         setTimeRequest(1, 1, 2, 3, 4)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBoard board(c.model);
        ASSERT_NE(board.handle(), nullptr);
        EXPECT_EQ(VELK_setTime(board.handle(), &c.time), c.status);
        if (c.status == VELK_SUCCESS)
            EXPECT_EQ(board.sentOnce(proto::kSetTime), c.sent);
        else
            EXPECT_TRUE(board.nothingSent());
    }
}

TEST(SetTime, TheBoardTakesTheTimeSent) {
    OpenBoard board(0x7000);
    ASSERT_NE(board.handle(), nullptr);
    const VelkTime set{0, 7, 8, 9, 123, 2031, 0};
    ASSERT_EQ(VELK_setTime(board.handle(), &set), VELK_SUCCESS);
    VelkTime got{};
    ASSERT_EQ(VELK_getTime(board.handle(), &got), VELK_SUCCESS);
    EXPECT_EQ(got.days, 123);
    EXPECT_EQ(got.hours, 9);
    EXPECT_EQ(got.minutes, 8);
    EXPECT_EQ(got.seconds, 7);
    EXPECT_DOUBLE_EQ(got.secsDouble, 7.0);
    VelkDate date{};
    ASSERT_EQ(VELK_getDate(board.handle(), &date), VELK_SUCCESS);
    EXPECT_EQ(date.year, 2031);
}

TEST(SetYear, SendsTheCallersBlockUnchangedWithinTheRange) {
    const struct {
        uint16_t year;
        VelkStatus status;
    } cases[] = {
        {1990, VELK_SUCCESS},  {2999, VELK_SUCCESS}, {2024, VELK_SUCCESS},   {1989, VELK_BAD_YEAR},
        {3000, VELK_BAD_YEAR}, {0, VELK_BAD_YEAR},   {65535, VELK_BAD_YEAR},
    };
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year);
        board.clearLog();
        // Bytes 2..3 are the caller's and go to the board as they are.
        uint8_t block[4] = {0, 0, 0x5A, 0xC3};
        proto::putU16(block, c.year);
        EXPECT_EQ(VELK_setYear(board.handle(), block), c.status);
        if (c.status != VELK_SUCCESS) {
            EXPECT_TRUE(board.nothingSent());
            continue;
        }
        EXPECT_EQ(board.sentOnce(proto::kSetYear), Bytes(block, block + 4));
        // The emulated board counts time in 64-bit nanoseconds since 1970 and
        // cannot hold years after 2262; the round trip is checked below that.
        if (c.year > 2262) continue;
        VelkDate date{};
        ASSERT_EQ(VELK_getDate(board.handle(), &date), VELK_SUCCESS);
        EXPECT_EQ(date.year, c.year);
    }
}

TEST(GetDate, CopiesYearMonthAndDay) {
    const struct {
        int32_t year;
        uint16_t dayOfYear;
        uint8_t month, day;
    } cases[] = {{2024, 61, 3, 1}, {2025, 365, 12, 31}, {1990, 1, 1, 1}, {2262, 60, 3, 1}};
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.year);
        board.emulated().setBoardTime(emu::fromTimeOfYear(c.year, c.dayOfYear, 12, 0, 0));
        board.clearLog();
        VelkDate date;
        fillSentinel(date);
        ASSERT_EQ(VELK_getDate(board.handle(), &date), VELK_SUCCESS);
        EXPECT_EQ(board.sentOnce(proto::kDate).size(), 4u);
        EXPECT_EQ(date.year, c.year);
        EXPECT_EQ(date.month, c.month);
        EXPECT_EQ(date.day, c.day);
    }
}

}  // namespace
