// The chrony feed: the sample's bytes as chronyd reads them, and the sink
// against a real datagram socket where chronyd would listen: samples sent,
// a missing or refusing socket reported once and tried again, and each kind
// of outage a chronyd's restart or stop makes counted sample by sample and
// logged once.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chrony_listener.h"
#include "board_time.h"
#include "chrony_sock_sink.h"
#include "chrony_socket_path.h"
#include "emulator_fixture.h"
#include "recording_log.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using syncwright::testing::ChronyListener;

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

// The conversion holds for any instant a reading can carry: 1700 against
// 2027 is about -1.03e10 s, where a nanosecond difference wraps to +8.1e9.
TEST(ChronySample, TheOffsetOfAnyBoardYearIsRight) {
    Reading r;
    r.hostBefore = r.hostAfter = utc(1'799'094'665, 0);                     // 2027-01-04T20:31:05Z
    r.boardUtc = Instant(sys_days{year{1700} / 1 / 4}.time_since_epoch());  // 1700-01-04T00:00:00Z
    timeval at{};
    double offset = 0;
    ASSERT_TRUE(chronySampleOf(r, at, offset));
    EXPECT_EQ(at.tv_sec, 1'799'094'665);
    EXPECT_DOUBLE_EQ(offset, -8'520'076'800.0 - 1'799'094'665.0);
}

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

using syncwright::testing::RecordingLog;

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
    EXPECT_EQ(sink.sent(), 2u);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ChronyFeed, AMissingOrRefusingSocketIsReportedOnceAndTriedAgainEachReading) {
    ChronySockSink sink(socketPath(), log);
    sink.take(reading(0));
    sink.take(reading(1));
    ASSERT_EQ(log.lines().size(), 1u) << "missing: one report";
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].text.find("No such file or directory"), std::string::npos) << log.lines()[0].text;

    {
        ChronyListener chronyd(socketPath());
        sink.take(reading(2));
        EXPECT_EQ(chronyd.received().size(), 1u) << "tried again at the next reading";
        ASSERT_EQ(log.lines().size(), 2u);
        EXPECT_NE(log.lines()[1].text.find("get through again"), std::string::npos);
    }
    // chronyd gone, its socket file left: refused, reported once again.
    sink.take(reading(3));
    sink.take(reading(4));
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_NE(log.lines()[2].text.find("Connection refused"), std::string::npos) << log.lines()[2].text;
    EXPECT_EQ(sink.sent(), 1u);
    EXPECT_EQ(sink.failed(), 4u);
}

// Something in the socket's place is said as what it is, even when an
// outage was already reported, and never as chronyd not running.
TEST_F(ChronyFeed, AFileOrDirectoryInTheSocketsPlaceIsSaidAsWhatItIs) {
    std::optional<ChronyListener> chronyd(std::in_place, socketPath());
    ChronySockSink sink(socketPath(), log);
    sink.take(reading(0));
    chronyd.reset();
    unlink(socketPath().c_str());
    sink.take(reading(1));  // chronyd gone: the outage told once
    std::ofstream(socketPath()) << "x";
    sink.take(reading(2));
    sink.take(reading(3));
    unlink(socketPath().c_str());
    ASSERT_EQ(mkdir(socketPath().c_str(), 0700), 0);
    sink.take(reading(4));
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_NE(log.lines()[0].text.find("No such file or directory"), std::string::npos) << log.lines()[0].text;
    const char *kinds[] = {"a regular file", "a directory"};
    for (int i = 0; i < 2; ++i) {
        const std::string text = log.lines()[1 + i].text;
        EXPECT_EQ(log.lines()[1 + i].level, LogLevel::Error);
        EXPECT_EQ(text, "chrony socket " + socketPath() + ": it is " + kinds[i] +
                            ", not a socket (chronyd makes its socket there when it starts: something else took its "
                            "place); trying again at each reading");
    }
    EXPECT_EQ(sink.failed(), 4u);
    rmdir(socketPath().c_str());
    chronyd.emplace(socketPath());
    sink.take(reading(5));
    EXPECT_EQ(log.lines().back().text, "chrony socket " + socketPath() + ": samples get through again");
}

// A user who may not write to chronyd's socket is told so, not asked
// whether chronyd runs: a socket root's alone, or a directory closed to it.
TEST_F(ChronyFeed, APermissionRefusalSaysWhoseTheSocketIs) {
    if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    ChronyListener chronyd(socketPath());
    const auto asNobody = [&] {
        int out[2];
        if (pipe(out) != 0) return std::string("no pipe");
        const pid_t child = fork();
        if (child == 0) {
            close(out[0]);
            std::string text = "still root";
            if (setgid(65534) == 0 && setuid(65534) == 0) {
                RecordingLog childLog;
                ChronySockSink sink(socketPath(), childLog);
                sink.take(reading(0));
                text = childLog.lines().empty() ? "nothing said" : childLog.lines()[0].text;
            }
            [[maybe_unused]] const ssize_t n = write(out[1], text.data(), text.size());
            _exit(0);
        }
        close(out[1]);
        std::string text;
        char buffer[512];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        waitpid(child, nullptr, 0);
        return text;
    };
    ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
    EXPECT_EQ(asNobody(), "chrony socket " + socketPath() +
                              ": permission denied: a directory on the way to chronyd's socket is closed to this user "
                              "(uid 65534); run as root, or choose a socket path in a directory uid 65534 may enter; "
                              "trying again at each reading");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(socketPath().c_str(), 0755), 0);
    EXPECT_EQ(asNobody(), "chrony socket " + socketPath() +
                              ": permission denied: chronyd's socket is root's (mode 0755); run as root, or as the "
                              "socket's owner (chronyd makes it anew, as its own user, whenever it starts); trying "
                              "again at each reading");
}

// chronyd's socket as it is during one outage of a kind: `begin` makes it,
// `during` changes it after the first failed sample, `end` ends it.
struct Outage {
    std::string path;
    std::optional<ChronyListener> chronyd;
};

// Fills chronyd's queue from a socket of the test's own, as the samples of
// a chronyd that stopped reading would: datagrams until it takes no more.
void fillQueue(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const char byte = 0;
    int sent = 0;
    while (sent < 100'000 && sendto(fd, &byte, 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 1)
        ++sent;
    EXPECT_EQ(errno, EAGAIN) << "after " << sent;
    close(fd);
}

struct OutageCase {
    const char *name;
    void (*begin)(Outage &);
    void (*during)(Outage &);
    void (*end)(Outage &);
    // In the one warning: the error and the hint after it.
    const char *error;
    const char *hint;
};

void PrintTo(const OutageCase &c, std::ostream *os) { *os << c.name; }

const OutageCase kOutages[] = {
    // chronyd's exit removes its socket; the next one binds a new socket.
    {"Restarted",
     [](Outage &o) {
         o.chronyd.reset();
         unlink(o.path.c_str());
     },
     [](Outage &) {}, [](Outage &o) { o.chronyd.emplace(o.path); }, "No such file or directory",
     "(is chronyd running with `refclock SOCK "},
    // Killed, its socket's file is left with nobody behind it, until the
    // next chronyd removes it and binds its own: two errors, one outage.
    {"KilledAndStartedAgain", [](Outage &o) { o.chronyd.reset(); }, [](Outage &o) { unlink(o.path.c_str()); },
     [](Outage &o) { o.chronyd.emplace(o.path); }, "Connection refused", "(is chronyd running with `refclock SOCK "},
    // Stopped (or too busy), it reads nothing and its queue fills; then it
    // reads again.
    {"StoppedReading", [](Outage &o) { fillQueue(o.path); }, [](Outage &) {},
     [](Outage &o) { EXPECT_FALSE(o.chronyd->received().empty()); }, "Resource temporarily unavailable",
     "(chronyd is not reading its samples)"},
};

class ChronyOutage : public ChronyFeed, public ::testing::WithParamInterface<OutageCase> {};

TEST_P(ChronyOutage, EachSampleIsCountedAndTheOutageLoggedOnceWhenItStartsAndOnceWhenItEnds) {
    const OutageCase &c = GetParam();
    Outage outage{socketPath(), std::nullopt};
    outage.chronyd.emplace(outage.path);
    ChronySockSink sink(socketPath(), log);
    sink.take(reading(0));
    ASSERT_EQ(sink.sent(), 1u);

    c.begin(outage);
    sink.take(reading(1));
    c.during(outage);
    sink.take(reading(2));
    sink.take(reading(3));
    EXPECT_EQ(sink.failed(), 3u);
    EXPECT_EQ(sink.sent(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log.lines()[0].text.find("chrony socket " + socketPath() + ": " + c.error + " " + c.hint),
              std::string::npos)
        << log.lines()[0].text;

    // The next reading after it ends gets through, and says so once.
    c.end(outage);
    sink.take(reading(4));
    sink.take(reading(5));
    EXPECT_EQ(sink.sent(), 3u);
    EXPECT_EQ(sink.failed(), 3u);
    const auto datagrams = outage.chronyd->received();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0], expectedDatagram(1700000004, 10, 0.25));
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1].level, LogLevel::Notice);
    EXPECT_EQ(log.lines()[1].text, "chrony socket " + socketPath() + ": samples get through again");
}

// What lies at the socket's path when the feed begins.
TEST_F(ChronyFeed, BeginsUnlessThePathHoldsSomethingThatIsNoSocket) {
    const std::string path = socketPath();
    const struct {
        const char *what;
        std::function<void()> make;
        const char *problem;  // empty: begins
    } cases[] = {
        {"nothing yet", [] {}, ""},
        {"a socket", [&] { ChronyListener{path}; }, ""},
        {"a link to a socket",
         [&] {
             ChronyListener{path + ".real"};
             ASSERT_EQ(symlink((path + ".real").c_str(), path.c_str()), 0);
         },
         ""},
        {"a regular file", [&] { std::ofstream(path) << "x"; }, "it is a regular file, not a socket"},
        {"a directory", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, "it is a directory, not a socket"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, "it is a FIFO, not a socket"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        log.clear();
        ChronySockSink sink(path, log);
        const bool problem = *c.problem != '\0';
        EXPECT_EQ(sink.begin(), !problem);
        EXPECT_EQ(chronySocketProblem(path), c.problem);
        if (problem) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
            EXPECT_EQ(log.lines()[0].text, "chrony socket " + path + ": " + c.problem +
                                               " (chronyd makes the socket of its `refclock SOCK " + path +
                                               "` line when it starts)");
        } else {
            EXPECT_TRUE(log.lines().empty());
        }
        std::filesystem::remove(path);
        std::filesystem::remove(path + ".real");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ChronyOutage, ::testing::ValuesIn(kOutages),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
