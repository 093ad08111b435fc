// The board's clock: setting time and year, the date reply, stalling, and
// the synchronization state the time and status replies report.
#include <cerrno>
#include <cstdio>

#include <gtest/gtest.h>

#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
namespace proto = velk::protocol;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The date reply decoded for comparison. The defaulted operator== lets a test match the whole date
// in one EXPECT_EQ.
struct Date {
    uint16_t year;
    uint8_t month, day;
    bool operator==(const Date &) const = default;
};

// Lets gtest print a failed comparison as a readable date. The int casts matter because a uint8_t
// would be streamed as a character.
std::ostream &operator<<(std::ostream &out, const Date &d) {
    return out << d.year << '-' << int(d.month) << '-' << int(d.day);
}

// Reads the four-byte reply: a little-endian year, then month and day. On another size it returns
// 0-0-0 instead of indexing past the data; client.call has by then already failed the test.
Date dateOf(WireClient &client) {
    const RawReply r = client.call(proto::kDate);
    EXPECT_EQ(r.error, 0u);
    if (r.data.size() != 4) return {};
    return Date{proto::getU16(r.data.data()), r.data[2], r.data[3]};
}

ReplyTime timeOf(WireClient &client) {
    const RawReply r = client.call(proto::kTime);
    EXPECT_EQ(r.error, 0u);
    return replyTime(r);
}

// ReplyTime lists micros, minutes, hours, day, year, so the start is 12:34:56 on day 61 of 2024.
// In a leap year day 61 is 31 + 29 + 1, hence 1 March. Adding 4.5 s to second 56 gives 60.5 s,
// which carries into minute 35 and leaves 500000 us.
TEST(BoardTime, StartsAtTheClockAndTicksWithIt) {
    Session s;
    EXPECT_EQ(timeOf(s.client), (ReplyTime{56000000, 34, 12, 61, 2024}));
    EXPECT_EQ(dateOf(s.client), (Date{2024, 3, 1}));
    s.emulator.clock().advance(milliseconds(4500));
    EXPECT_EQ(timeOf(s.client), (ReplyTime{500000, 35, 12, 61, 2024}));
}

TEST(BoardTime, SetTimeSetsDayAndTimeWithinTheBoardsYear) {
    // These models ignore the year bytes; the board stays in 2024.
    for (uint16_t model : {0x9070, 0x9054, 0x9172}) {
        SCOPED_TRACE(model);
        Session s(model);
        ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(100, 1, 2, 3, 1999)).error, 0u);
        EXPECT_EQ(timeOf(s.client), (ReplyTime{3000000, 2, 1, 100, 2024}));
        // January to March of a leap year hold 31 + 29 + 31 = 91 days, so day 100 is 9 April. In a
        // common year it would be 10 April, so this also shows that the 1999 sent above was not
        // used.
        EXPECT_EQ(dateOf(s.client), (Date{2024, 4, 9}));
        s.emulator.clock().advance(milliseconds(1500));
        EXPECT_EQ(timeOf(s.client), (ReplyTime{4500000, 2, 1, 100, 2024}));
    }
}

TEST(BoardTime, ModelsWithAYearFieldTakeTheYearFromSetTime) {
    for (uint16_t model : {0x7000, 0x7100}) {
        SCOPED_TRACE(model);
        Session s(model);
        ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(60, 23, 59, 58, 2023)).error, 0u);
        EXPECT_EQ(timeOf(s.client), (ReplyTime{58000000, 59, 23, 60, 2023}));
        // Day 60 tells the years apart: it is 1 March in 2023 but 29 February in 2024, the year
        // the session starts in.
        EXPECT_EQ(dateOf(s.client), (Date{2023, 3, 1}));
    }
}

TEST(BoardTime, SetYearKeepsDayAndTime) {
    Session s;
    // A fraction of a second is added first, so the check below shows that setting the year keeps
    // the 250000 us too and does not round to whole seconds.
    s.emulator.clock().advance(milliseconds(250));
    ASSERT_EQ(s.client.call(proto::kSetYear, u16le(2023)).error, 0u);
    EXPECT_EQ(timeOf(s.client), (ReplyTime{56250000, 34, 12, 61, 2023}));
    EXPECT_EQ(dateOf(s.client), (Date{2023, 3, 2}));  // day 61 of a common year
}

TEST(BoardTime, DateReplyFollowsLeapYears) {
    // The rows sit around the end of February and the end of the year. 2000, 2400 and 2800 divide
    // by 400 and are leap years, while 2100 divides by 100 but not by 400, so its day 60 is
    // already 1 March. Day 366 is used with leap years alone.
    struct Case {
        uint16_t year, dayOfYear;
        Date date;
    } cases[] = {
        {2024, 59, {2024, 2, 28}}, {2024, 60, {2024, 2, 29}},   {2024, 366, {2024, 12, 31}},
        {2023, 59, {2023, 2, 28}}, {2023, 60, {2023, 3, 1}},    {2023, 365, {2023, 12, 31}},
        {2000, 60, {2000, 2, 29}}, {2100, 60, {2100, 3, 1}},    {1990, 1, {1990, 1, 1}},
        {2400, 60, {2400, 2, 29}}, {2999, 365, {2999, 12, 31}}, {2800, 366, {2800, 12, 31}},
    };
    // This model takes the year from set-time, so one request per row sets both year and day, and
    // a single session can serve the whole table.
    Session s(0x7100);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << " day " << c.dayOfYear);
        ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(c.dayOfYear, 6, 30, 0, c.year)).error, 0u);
        EXPECT_EQ(dateOf(s.client), c.date);
        EXPECT_EQ(timeOf(s.client), (ReplyTime{0, 30, 6, c.dayOfYear, c.year}));
    }
}

TEST(BoardTime, EveryYearTheWireCanCarryIsKeptAndKeepsTicking) {
    // The library sends 1990 to 2999; raw clients may send any 16-bit year.
    for (uint16_t year :
         {uint16_t{1990}, uint16_t{2261}, uint16_t{2262}, uint16_t{2999}, uint16_t{0}, uint16_t{1}, uint16_t{65535}}) {
        SCOPED_TRACE(year);
        // A fresh session per year puts the board back at its start time, so the one-second tick
        // below gives second 57 whichever year came before.
        Session s;
        ASSERT_EQ(s.client.call(proto::kSetYear, u16le(year)).error, 0u);
        // 2261 and 2262 lie on either side of a known limit: a signed 64-bit count of nanoseconds
        // from 1970 runs out during 2262. The years 0, 1 and 65535 cover the ends of the 16-bit
        // field.
        EXPECT_EQ(timeOf(s.client).year, year);
        s.emulator.clock().advance(seconds(1));
        const ReplyTime t = timeOf(s.client);
        EXPECT_EQ(t, (ReplyTime{57000000, 34, 12, 61, year}));
        EXPECT_EQ(dateOf(s.client).year, year);
        // Events and status carry the same time.
        ASSERT_EQ(s.client.call(proto::kSimEvent).error, 0u);
        // The clock has not moved since t was read, so the event must carry exactly that time. Its
        // tag is already queued, so a zero time-out is enough.
        EXPECT_EQ(replyTime(s.client.call(proto::kWaitEvent, timeoutInput(0))), t);
        char expected[16];
        // The prefix stops after the month because day 61 is 1 March in a leap year and 2 March in
        // a common one. The widest case, 65535-03-, is nine characters and fits the buffer.
        std::snprintf(expected, sizeof expected, "%04u-03-", unsigned{year});
        EXPECT_EQ(statusField(s.emulator.board(), "time").rfind(expected, 0), 0u) << s.emulator.board().status();
    }
}

// Guards against state left by set-year: a full instant given to the board must bring back its own
// year, 2024, and not stay shifted to 2999.
TEST(BoardTime, SettingAnInstantAfterAFarYearShowsThatInstant) {
    Session s;
    ASSERT_EQ(s.client.call(proto::kSetYear, u16le(2999)).error, 0u);
    s.emulator.board().setBoardTime(velk::testing::kStartTime);
    EXPECT_EQ(timeOf(s.client), (ReplyTime{56000000, 34, 12, 61, 2024}));
}

TEST(BoardTime, FarYearsStillMatchAndNeverCrashOnWildFields) {
    Session s(0x7000);
    ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(365, 23, 59, 58, 2999)).error, 0u);
    // The match is 59000000 us into minute 23:59, one second after the time just set. The
    // one-second advance reaches it before the 2000 ms time-out, so the wait ends with error 0.
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(365, 23, 59, 59000000)).error, 0u);
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 2000, seconds(1)), 0u);
    // Set-time fields out of every range spill over without harm.
    ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(0xFFFF, 0xFF, 0xFF, 0xFFFFFFFF, 0xFFFF)).error, 0u);
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(0xFFFF, 0xFF, 0xFF, 0xFFFFFFFF)).error, 0u);
    // Here the advance equals the time-out exactly, 1000 ms, and the wait has to end with
    // ETIMEDOUT, so the wild match time must not count as reached.
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 1000, seconds(1)), uint32_t{ETIMEDOUT});
    // With such fields no particular time is expected; it is enough that both requests still
    // answer without error.
    EXPECT_EQ(s.client.call(proto::kTime).error, 0u);
    EXPECT_EQ(s.client.call(proto::kDate).error, 0u);
}

TEST(BoardTime, StallFreezesTheBoardAndResumeGoesOnFromThere) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("stall"), "ok");
    s.emulator.clock().advance(seconds(5));
    EXPECT_EQ(timeOf(s.client), (ReplyTime{56000000, 34, 12, 61, 2024}));
    EXPECT_EQ(statusField(s.emulator.board(), "stalled"), "1");
    // Time set while stalled stays put too.
    ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(62, 0, 0, 0)).error, 0u);
    s.emulator.clock().advance(seconds(5));
    // The year argument was left at its default 0, and the year stays 2024 because this model
    // ignores those bytes.
    EXPECT_EQ(timeOf(s.client), (ReplyTime{0, 0, 0, 62, 2024}));
    ASSERT_EQ(s.emulator.endpoint().command("resume"), "ok");
    s.emulator.clock().advance(seconds(1));
    // One second after the resume the board shows one second more than the time set. The five
    // seconds that passed while stalled are not caught up.
    EXPECT_EQ(timeOf(s.client), (ReplyTime{1000000, 0, 0, 62, 2024}));
    EXPECT_EQ(statusField(s.emulator.board(), "stalled"), "0");
}

// Sync status bytes 0..2 (synchronized, mode, reference) and time byte 14.
struct SyncState {
    uint8_t synchronized, mode, reference, timeFlag;
    bool operator==(const SyncState &) const = default;
};

std::ostream &operator<<(std::ostream &out, const SyncState &s) {
    return out << int(s.synchronized) << int(s.mode) << int(s.reference) << '/' << int(s.timeFlag);
}

// Joins two replies into one value so a test can compare them together: the status bytes and the
// time reply's flag must agree. Unexpected sizes give all zeros, and client.call has then already
// failed the test.
SyncState syncOf(WireClient &client) {
    const RawReply status = client.call(proto::kSyncStatus);
    const RawReply time = client.call(proto::kTime);
    if (status.data.size() != 4 || time.data.size() != 16) return {};
    return SyncState{status.data[0], status.data[1], status.data[2], time.data[14]};
}

// Walks through the combinations one change at a time. The flag is 1 while the mode is 1 and the
// reference is on; losing either clears it in both replies, while the other input keeps its own
// value.
TEST(Synchronization, ReferenceAndModeDecideTheSynchronizedFlag) {
    Session s;
    EXPECT_EQ(syncOf(s.client), (SyncState{1, 1, 1, 1}));

    ASSERT_EQ(s.emulator.endpoint().command("reference off"), "ok");
    EXPECT_EQ(syncOf(s.client), (SyncState{0, 1, 0, 0}));
    ASSERT_EQ(s.emulator.endpoint().command("reference on"), "ok");
    EXPECT_EQ(syncOf(s.client), (SyncState{1, 1, 1, 1}));

    // Sync control: byte 0 picks the mode; the reply echoes the block.
    const RawReply freewheel = s.client.call(proto::kSyncControl, Bytes{0, 7, 8, 9});
    ASSERT_EQ(freewheel.error, 0u);
    EXPECT_EQ(freewheel.data, (Bytes{0, 7, 8, 9}));
    EXPECT_EQ(syncOf(s.client), (SyncState{0, 0, 1, 0}));
    EXPECT_EQ(statusField(s.emulator.board(), "mode"), "freewheel");

    const RawReply synchronize = s.client.call(proto::kSyncControl, Bytes{5, 0, 0, 0});
    // A nonzero mode byte is stored as 1, so the 5 sent comes back as 1. The echo is therefore the
    // block as the board took it, not a plain copy of the input.
    EXPECT_EQ(synchronize.data, (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(syncOf(s.client), (SyncState{1, 1, 1, 1}));
}

}  // namespace
