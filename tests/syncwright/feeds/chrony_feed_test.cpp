// The chrony feed: the sample's bytes as chronyd reads them, and the sink
// against a real datagram socket where chronyd would listen: samples sent,
// a missing or refusing socket reported once and tried again.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_time.h"
#include "chrony_sock_sink.h"
#include "emulator_fixture.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

// The bytes chronyd's struct holds on this machine, put together field by
// field at the offsets of its layout.
std::vector<std::byte> expectedDatagram(int64_t sec, int64_t usec, double offset) {
    std::vector<std::byte> bytes(40, std::byte{0});
    auto put = [&](std::size_t at, const auto &value) { std::memcpy(bytes.data() + at, &value, sizeof value); };
    put(0, sec);                   // tv.tv_sec
    put(8, usec);                  // tv.tv_usec
    put(16, offset);               // offset
    put(24, int32_t{0});           // pulse
    put(28, int32_t{0});           // leap: normal
    put(32, int32_t{0});           // padding
    put(36, int32_t{0x534f434b});  // magic "SOCK"
    return bytes;
}

static_assert(sizeof(timeval) == 16, "the layout below is that of 64-bit Linux");

TEST(ChronySample, HasTheLayoutChronydReads) {
    const ChronyDatagram d = encodeChronySample(timeval{1700000000, 123456}, -0.25);
    EXPECT_EQ(std::vector<std::byte>(d.begin(), d.end()), expectedDatagram(1700000000, 123456, -0.25));
    const ChronyDatagram magicBytes = encodeChronySample(timeval{0, 0}, 0);
    // The magic number reads "SOCK" backwards in memory on a little-endian host.
    EXPECT_EQ(std::memcmp(magicBytes.data() + 36, "KCOS", 4), 0);
}

using syncwright::testing::madeReading;
const auto utc = syncwright::testing::unixInstant;

TEST(ChronySample, IsTakenAtTheMidpointToTheMicrosecondWithTheOffsetFromThere) {
    // Midpoint 1700000000.000100700: sent as .000101, and the offset from
    // that microsecond, not from the midpoint.
    const Reading r = madeReading(utc(1700000000, 95'000), utc(1700000000, 106'400), utc(1700000000, 250'101'000));
    timeval at{};
    double offset = 0;
    ASSERT_TRUE(chronySampleOf(r, at, offset));
    EXPECT_EQ(at.tv_sec, 1700000000);
    EXPECT_EQ(at.tv_usec, 101);
    EXPECT_DOUBLE_EQ(offset, 0.25);

    Reading none = r;
    none.boardUtc.reset();
    EXPECT_FALSE(chronySampleOf(none, at, offset)) << "no instant, no sample";
    none = r;
    none.result = ReadingResult::NotSynchronized;
    EXPECT_FALSE(chronySampleOf(none, at, offset));
}

class RecordingLog final : public Log {
public:
    void write(LogLevel level, std::string_view message) override { lines.push_back({level, std::string(message)}); }
    struct Line {
        LogLevel level;
        std::string text;
    };
    std::vector<Line> lines;
};

// Where chronyd would listen: a bound datagram socket.
class ChronyListener {
public:
    explicit ChronyListener(const std::string &path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        if (bind(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << path;
    }
    ~ChronyListener() { close(fd_); }
    // The datagrams waiting, each whole.
    std::vector<std::vector<std::byte>> received() {
        std::vector<std::vector<std::byte>> all;
        std::byte buffer[256];
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return all;
            all.emplace_back(buffer, buffer + n);
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

class ChronyFeed : public ::testing::Test {
protected:
    std::string socketPath() const { return dir.path() + "/velk.sock"; }
    Reading reading(int64_t n) {
        return madeReading(utc(1700000000 + n, 0), utc(1700000000 + n, 20'000), utc(1700000000 + n, 250'010'000));
    }

    velk::testing::TempDir dir;
    RecordingLog log;
};

TEST_F(ChronyFeed, SendsOneSampleForEachReadingWithAnInstant) {
    ChronyListener chronyd(socketPath());
    ChronySockSink sink(socketPath(), log);
    sink.take(reading(0));
    Reading notSynchronized;
    notSynchronized.result = ReadingResult::NotSynchronized;
    sink.take(notSynchronized);
    sink.take(reading(1));

    const auto datagrams = chronyd.received();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0], expectedDatagram(1700000000, 10, 0.25));
    EXPECT_EQ(datagrams[1], expectedDatagram(1700000001, 10, 0.25));
    EXPECT_EQ(sink.samplesSent(), 2u);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ChronyFeed, AMissingOrRefusingSocketIsReportedOnceAndTriedAgainEachReading) {
    ChronySockSink sink(socketPath(), log);
    sink.take(reading(0));
    sink.take(reading(1));
    ASSERT_EQ(log.lines.size(), 1u) << "missing: one report";
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines[0].text.find("No such file or directory"), std::string::npos) << log.lines[0].text;

    {
        ChronyListener chronyd(socketPath());
        sink.take(reading(2));
        EXPECT_EQ(chronyd.received().size(), 1u) << "tried again at the next reading";
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_NE(log.lines[1].text.find("get through again"), std::string::npos);
    }
    // chronyd gone, its socket file left: refused, reported once again.
    sink.take(reading(3));
    sink.take(reading(4));
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_NE(log.lines[2].text.find("Connection refused"), std::string::npos) << log.lines[2].text;
    EXPECT_EQ(sink.samplesSent(), 1u);
}

}  // namespace
