// The shared-memory feed: the segment's layout as ntpd and chronyd declare
// it, a sample's fields (truncated microseconds, precision), the write
// protocol against a reader copying as ntpd does, the segments that are
// attached, made or refused, and the sink on a real segment. Each test has
// its own unit (170 to 179, 184), removed before and after.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board_time.h"
#include "recording_log.h"
#include "scratch_shm_unit.h"
#include "shm_sink.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

static_assert(sizeof(time_t) == 8, "the offsets below are those of 64-bit Linux");
// ntpd's and chronyd's struct shmTime on this machine, field by field.
static_assert(offsetof(ShmTime, mode) == 0);
static_assert(offsetof(ShmTime, count) == 4);
static_assert(offsetof(ShmTime, clockTimeStampSec) == 8);
static_assert(offsetof(ShmTime, clockTimeStampUSec) == 16);
static_assert(offsetof(ShmTime, receiveTimeStampSec) == 24);
static_assert(offsetof(ShmTime, receiveTimeStampUSec) == 32);
static_assert(offsetof(ShmTime, leap) == 36);
static_assert(offsetof(ShmTime, precision) == 40);
static_assert(offsetof(ShmTime, nsamples) == 44);
static_assert(offsetof(ShmTime, valid) == 48);
static_assert(offsetof(ShmTime, clockTimeStampNSec) == 52);
static_assert(offsetof(ShmTime, receiveTimeStampNSec) == 56);
static_assert(sizeof(ShmTime) == 96);

using syncwright::testing::madeReading;
using syncwright::testing::RecordingLog;
const auto utc = syncwright::testing::unixInstant;

TEST(ShmSample, MicrosecondsAreTheTruncatedNanosecondsOfBoardAndHost) {
    // The host midpoint at .999999999: rounding would give 1000000 us.
    const Reading r = madeReading(utc(1700000000, 999'999'000), utc(1700000001, 998), utc(1700000000, 250'123'000));
    const auto sample = shmSampleOf(r);
    ASSERT_TRUE(sample);
    ShmTime t{};
    fillShmFields(t, *sample);
    EXPECT_EQ(t.mode, 1);
    EXPECT_EQ(t.clockTimeStampSec, 1700000000);
    EXPECT_EQ(t.clockTimeStampNSec, 250'123'000u);
    EXPECT_EQ(t.clockTimeStampUSec, 250'123);
    EXPECT_EQ(t.receiveTimeStampSec, 1700000000);
    EXPECT_EQ(t.receiveTimeStampNSec, 999'999'999u);
    EXPECT_EQ(t.receiveTimeStampUSec, 999'999);
    EXPECT_EQ(t.leap, 0);
    EXPECT_EQ(t.precision, -18) << "a delay of 1.998 us is within 2^-18 s, not 2^-19";
}

TEST(ShmSample, PrecisionIsTheDelayRoundedUpToAPowerOfTwo) {
    const struct {
        nanoseconds delay;
        int precision;
    } cases[] = {
        {nanoseconds(0), -30},   {nanoseconds(1), -30},     {nanoseconds(953), -20},   {nanoseconds(954), -19},
        {microseconds(20), -15}, {nanoseconds(30517), -15}, {nanoseconds(30518), -14}, {milliseconds(1500), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(shmPrecisionOf(c.delay), c.precision) << c.delay.count() << " ns";
}

TEST(ShmSample, OnlyReadingsATimeServerMayTakeGiveASample) {
    const Reading made = madeReading(utc(100, 0), utc(100, 2000), utc(100, 500'000));
    EXPECT_TRUE(shmSampleOf(made));
    Reading holdover = made;
    holdover.state = BoardState::Holdover;
    holdover.boardSynchronized = false;
    EXPECT_TRUE(shmSampleOf(holdover)) << "holdover still serves time";
    Reading unlocked = made;
    unlocked.state = BoardState::Unlocked;
    Reading notMade = made;
    notMade.result = ReadingResult::NotSynchronized;
    Reading noInstant = made;
    noInstant.boardUtc.reset();
    for (const Reading &r : {unlocked, notMade, noInstant}) EXPECT_FALSE(shmSampleOf(r));
}

// Units' segments, gone before and after the test.
class ShmUnit : public ::testing::Test {
protected:
    int unit(int u) { return used.emplace_back(std::make_unique<syncwright::testing::ScratchShmUnit>(u))->unit(); }
    // A segment at the unit's key as another program would leave it.
    int make(int u, std::size_t size, int mode) {
        const int id = shmget(shmKeyOf(u), size, IPC_CREAT | IPC_EXCL | mode);
        EXPECT_GE(id, 0) << std::strerror(errno);
        return id;
    }
    shmid_ds stat(int id) {
        shmid_ds s{};
        EXPECT_EQ(shmctl(id, IPC_STAT, &s), 0);
        return s;
    }
    std::vector<std::unique_ptr<syncwright::testing::ScratchShmUnit>> used;
};

TEST_F(ShmUnit, ASegmentIsMadeAsTheReadersMakeItOrAttachedWhenThere) {
    const int u = unit(170);
    std::string problem;
    auto made = ShmSegment::attach(u, problem);
    ASSERT_TRUE(made) << problem;
    EXPECT_TRUE(made->made());
    EXPECT_EQ(made->mode(), 0666u) << "units from 2 on are public";
    const int id = shmget(shmKeyOf(u), 0, 0);
    ASSERT_GE(id, 0);
    EXPECT_EQ(stat(id).shm_segsz, sizeof(ShmTime));
    made.reset();
    EXPECT_GE(shmget(shmKeyOf(u), 0, 0), 0) << "never removed: a reader may hold it";

    // A reader's segment, bigger than the struct and private to its owner.
    const int v = unit(171);
    const int readers = make(v, 4096, 0600);
    auto attached = ShmSegment::attach(v, problem);
    ASSERT_TRUE(attached) << problem;
    EXPECT_FALSE(attached->made());
    EXPECT_EQ(attached->mode(), 0600u);
    EXPECT_EQ(stat(readers).shm_segsz, 4096u);
}

TEST_F(ShmUnit, UnfitSegmentsAndUnitsAreRefusedWithTheReasonAndLeftAlone) {
    std::string problem;
    for (const int bad : {-1, 256}) {
        EXPECT_FALSE(ShmSegment::attach(bad, problem));
        EXPECT_NE(problem.find("no such unit: units are 0 to 255"), std::string::npos) << problem;
    }

    const int small = unit(172);
    const int smallId = make(small, 16, 0666);
    EXPECT_FALSE(ShmSegment::attach(small, problem));
    EXPECT_EQ(problem,
              "shared memory unit 172 (key 0x4e5450dc): refused: the segment there has 16 bytes, fewer "
              "than the 96 of an NTP sample (another program's segment?)");
    EXPECT_EQ(stat(smallId).shm_segsz, 16u);
    EXPECT_EQ(stat(smallId).shm_nattch, 0u);

    if (geteuid() != 0) GTEST_SKIP() << "giving a segment to another user needs root";
    const int foreign = unit(173);
    const int foreignId = make(foreign, sizeof(ShmTime), 0666);
    shmid_ds s = stat(foreignId);
    s.shm_perm.uid = 65534;
    ASSERT_EQ(shmctl(foreignId, IPC_SET, &s), 0);
    EXPECT_FALSE(ShmSegment::attach(foreign, problem));
    EXPECT_NE(problem.find("refused: the segment there belongs to uid 65534, not to root or this user (uid 0)"),
              std::string::npos)
        << problem;
}

TEST_F(ShmUnit, AUserWhoMayNotAttachIsToldWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
    const int u = unit(174);
    make(u, sizeof(ShmTime), 0600);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(out[0]);
        std::string problem = "became no other user";
        if (setgid(65534) == 0 && setuid(65534) == 0 && !ShmSegment::attach(u, problem)) {}
        [[maybe_unused]] const ssize_t n = write(out[1], problem.data(), problem.size());
        _exit(0);
    }
    close(out[1]);
    std::string problem;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(problem,
              "shared memory unit 174 (key 0x4e5450de): cannot attach: Permission denied (its owner made it "
              "private)");
}

// A reader copies the segment as ntpd does (count, fence, copy, fence, count
// again) while the writer writes: every copy it keeps is one whole sample.
TEST_F(ShmUnit, AReaderNeverKeepsAHalfWrittenSample) {
    std::string problem;
    auto writer = ShmSegment::attach(unit(175), problem);
    ASSERT_TRUE(writer) << problem;
    auto reader = ShmSegment::attach(175, problem);
    ASSERT_TRUE(reader) << problem;

    std::atomic<bool> done{false};
    std::atomic<int> kept{0};
    int torn = 0;
    std::thread copier([&] {
        while (!done.load()) {
            ShmTime copy;
            if (!reader->readWhole(copy)) continue;  // none yet, or a clash: dropped
            ++kept;
            // Every sample below has the board 0.25 s ahead and equal fractions.
            const bool whole = copy.clockTimeStampSec == copy.receiveTimeStampSec &&
                               copy.clockTimeStampNSec == copy.receiveTimeStampNSec + 250'000'000u &&
                               copy.clockTimeStampUSec == static_cast<int>(copy.clockTimeStampNSec / 1000) &&
                               copy.receiveTimeStampUSec == static_cast<int>(copy.receiveTimeStampNSec / 1000);
            if (!whole) ++torn;
        }
    });
    // A million writes at least, and on until the reader has kept a few
    // hundred copies: a reader started late must not leave nothing tested.
    int writes = 0;
    for (; writes < 1'000'000 || (kept.load() < 200 && writes < 100'000'000); ++writes) {
        ShmSample s;
        s.receive = {1700000000 + writes, (static_cast<long>(writes) * 997) % 700'000'000};
        s.clock = {s.receive.tv_sec, s.receive.tv_nsec + 250'000'000};
        writer->write(s);
    }
    done.store(true);
    copier.join();
    EXPECT_GT(kept.load(), 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(writer->fields().count, 2 * writes) << "bumped before and after each write";
    EXPECT_EQ(writer->fields().mode, 1);
}

// What the write protocol cannot promise, a reader of ours must check: an
// odd count (a write under way) is refused even when it is the same before
// and after the copy, which is what a copy made inside one write sees.
TEST_F(ShmUnit, AReaderRefusesACopyTakenInsideAWrite) {
    std::string problem;
    auto writer = ShmSegment::attach(unit(179), problem);
    ASSERT_TRUE(writer) << problem;
    ShmTime copy;
    EXPECT_FALSE(writer->readWhole(copy)) << "nothing valid yet";
    ShmSample s;
    s.clock = {1700000000, 250'000'000};
    s.receive = {1700000000, 0};
    writer->write(s);
    ASSERT_TRUE(writer->readWhole(copy));
    EXPECT_EQ(copy.clockTimeStampNSec, 250'000'000u);
    auto &fields = const_cast<ShmTime &>(writer->fields());
    ++fields.count;  // as a writer leaves it between its two bumps
    EXPECT_FALSE(writer->readWhole(copy));
    ++fields.count;
    EXPECT_TRUE(writer->readWhole(copy));
}

// A sample left valid after the run would be taken for a current one.
TEST_F(ShmUnit, ValidIsClearedWhenTheWriterLetsTheSegmentGo) {
    RecordingLog log;
    const int u = unit(184);
    std::string problem;
    auto reader = ShmSegment::attach(u, problem);
    ASSERT_TRUE(reader) << problem;
    {
        ShmSink sink(u, log);
        ASSERT_TRUE(sink.begin());
        sink.take(madeReading(utc(300, 0), utc(300, 2000), utc(300, 250'001'000)));
        EXPECT_EQ(reader->fields().valid, 1);
    }
    EXPECT_EQ(reader->fields().valid, 0);
    EXPECT_EQ(reader->fields().count, 2) << "the sample itself left as it was";
    {
        ShmSink idle(u, log);
        ASSERT_TRUE(idle.begin());
        const_cast<ShmTime &>(reader->fields()).valid = 1;  // another writer's sample
    }
    EXPECT_EQ(reader->fields().valid, 1) << "a writer that wrote nothing leaves the flag alone";
}

TEST_F(ShmUnit, TheSinkWritesServedReadingsAndCountsThem) {
    RecordingLog log;
    const int u = unit(176);
    ShmSink sink(u, log);
    const Reading early = madeReading(utc(100, 0), utc(100, 2000), utc(100, 500'000));
    sink.take(early);  // before begin: no segment yet
    EXPECT_EQ(sink.failed(), 1u);
    ASSERT_TRUE(sink.begin());
    ASSERT_TRUE(sink.begin()) << "a second begin keeps the segment";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "shared memory unit 176 (key 0x4e5450e0): made, mode 0666, owner uid " + std::to_string(geteuid()));

    std::string problem;
    auto reader = ShmSegment::attach(u, problem);
    ASSERT_TRUE(reader) << problem;
    Reading unlocked = madeReading(utc(200, 0), utc(200, 2000), utc(200, 250'001'000));
    unlocked.state = BoardState::Unlocked;
    sink.take(unlocked);
    EXPECT_EQ(reader->fields().count, 0) << "nothing written outside locked and holdover";
    sink.take(madeReading(utc(300, 0), utc(300, 2000), utc(300, 250'001'000)));
    EXPECT_EQ(reader->fields().count, 2);
    EXPECT_EQ(reader->fields().valid, 1);
    EXPECT_EQ(reader->fields().clockTimeStampNSec, 250'001'000u);
    EXPECT_EQ(reader->fields().receiveTimeStampNSec, 1000u);
    EXPECT_EQ(sink.sent(), 1u);
    EXPECT_EQ(sink.failed(), 1u);
}

// ipcrm under a run: once the key is looked at again (10 s on the readings'
// clock), the readings go to the segment at the key, made anew; one that is
// unfit there is told once and counted as failed.
TEST_F(ShmUnit, TheSinkFollowsTheSegmentAtItsKey) {
    RecordingLog log;
    const int u = unit(178);
    ShmSink sink(u, log);
    ASSERT_TRUE(sink.begin());
    const auto at = [](int64_t s) { return madeReading(utc(s, 0), utc(s, 2000), utc(s, 250'001'000)); };
    sink.take(at(300));
    const int first = shmget(shmKeyOf(u), 0, 0);
    ASSERT_EQ(shmctl(first, IPC_RMID, nullptr), 0);
    sink.take(at(305));
    EXPECT_LT(shmget(shmKeyOf(u), 0, 0), 0) << "not looked at before 10 s";
    sink.take(at(311));
    const int second = shmget(shmKeyOf(u), 0, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, first);
    std::string problem;
    auto reader = ShmSegment::attach(u, problem);
    ASSERT_TRUE(reader) << problem;
    EXPECT_EQ(reader->fields().count, 2) << "the sample went to the new segment";
    EXPECT_EQ(sink.sent(), 3u);
    EXPECT_EQ(log.count("shared memory unit 178 (key 0x4e5450e2): the segment was removed; taking the one there now"),
              1)
        << log.all();

    reader.reset();
    ASSERT_EQ(shmctl(second, IPC_RMID, nullptr), 0);
    make(u, 8, 0666);
    for (int i = 0; i < 3; ++i) sink.take(at(330 + 10 * i));
    EXPECT_EQ(sink.sent(), 3u);
    EXPECT_EQ(sink.failed(), 3u);
    EXPECT_EQ(log.count("has 8 bytes"), 1) << "told once";
}

TEST_F(ShmUnit, ASinkWhoseSegmentIsUnfitRefusesToBegin) {
    RecordingLog log;
    const int u = unit(177);
    make(u, 8, 0666);
    ShmSink sink(u, log);
    EXPECT_FALSE(sink.begin());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("refused: the segment there has 8 bytes"), std::string::npos) << log.all();
}

}  // namespace
