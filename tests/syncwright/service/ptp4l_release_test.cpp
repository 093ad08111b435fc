// `syncwright --ptp4l-release`: its command line, and what a real ptp4l holds
// after it: clockClass 248 where a killed run left 6; nothing to do without a
// ptp4l; a peer that never answers is a failure.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "grandmaster_settings.h"
#include "headless.h"
#include "ptp4l_client.h"
#include "ptp4l_release.h"
#include "recording_log.h"
#include "temp_dir.h"
#include "test_ptp4l.h"
#include "missing_program.h"

namespace syncwright {
namespace {

using namespace std::chrono_literals;
using syncwright::testing::linuxptpProgram;
using syncwright::testing::RecordingLog;
using syncwright::testing::TestPtp4l;

TEST(Ptp4lReleaseCommandLine, TakesOneSocketOrTheDefault) {
    // On Linux sun_path holds 108 bytes, so the leading "/" added in the last case makes a path of
    // 109, one more than the array can hold even without a terminating zero.
    const std::string tooLong(sizeof(sockaddr_un{}.sun_path), 'x');
    struct Case {
        std::vector<std::string> args;
        std::string socket;  // when accepted
        std::string error;   // a part of the refusal, when refused
    };
    // An empty error marks a row as accepted, and the loop branches on that. The refusals match on
    // a fragment, so the rest of the wording may change freely.
    const Case cases[] = {
        {{}, "/var/run/ptp4l", ""},
        {{"/run/other/ptp4l"}, "/run/other/ptp4l", ""},
        {{"--help"}, "/var/run/ptp4l", ""},
        {{"/a", "/b"}, "", "takes one socket, not also '/b'"},
        {{"--feed"}, "", "unknown option '--feed'"},
        {{"/dev/null"}, "", "/dev/null: not a socket"},
        {{"/" + tooLong}, "", "bytes"},
    };
    for (const Case &c : cases) {
        const ParsedPtp4lRelease parsed = parsePtp4lRelease(c.args);
        if (!c.error.empty()) {
            EXPECT_FALSE(parsed.request) << c.error;
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
            // A refused row has no request, so it must not reach the dereference below.
            continue;
        }
        ASSERT_TRUE(parsed.request) << parsed.error;
        EXPECT_EQ(parsed.request->socket, c.socket);
    }
    // The argument vector is laid out as main receives it, program name and option first.
    // /dev/null exists but is no socket, so the refusal seen in the table must come out as the
    // usage exit code.
    const char *bad[] = {"syncwright", "--ptp4l-release", "/dev/null"};
    EXPECT_EQ(ptp4lReleaseMain(3, const_cast<char **>(bad)), kHeadlessUsage);
}

class Ptp4lRelease : public ::testing::Test {
protected:
    std::string socketPath() const { return dir.path() + "/ptp4l"; }
    velk::testing::TempDir dir;
    RecordingLog log;
};

TEST_F(Ptp4lRelease, WhereAKilledRunLeftClockClass6Leaves248) {
    if (linuxptpProgram("ptp4l").empty() || linuxptpProgram("pmc").empty())
        VELK_SKIP_MISSING("ptp4l or pmc (Debian package linuxptp)");
    TestPtp4l ptp4l{dir.path(), socketPath()};
    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    {
        // What a locked run sets, and a SIGKILL never takes back.
        Ptp4lClient run(socketPath());
        ASSERT_EQ(run.open(), "");
        const auto locked =
            grandmasterSettingsFor(BoardState::Locked, TimeErrorBound::of(10us), kTimeSourceGps, UtcOffset{37, true});
        ASSERT_EQ(run.set(locked, 2s).kind, Ptp4lClient::Outcome::Kind::Confirmed);
        // A fresh ptp4l may already report 248, so the 6 has to be seen in place first; otherwise
        // the check after the release would pass even if it did nothing.
        ASSERT_EQ(ptp4l.settings()->clockClass, 6);
    }

    // The client that set the 6 is out of scope by now, so the release has to reach ptp4l by
    // itself.
    EXPECT_EQ(releasePtp4l({socketPath()}, log), 0);
    const auto held = ptp4l.settings();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->clockClass, 248);
    EXPECT_EQ(held->timeSource, kTimeSourceInternalOscillator);
    EXPECT_FALSE(held->timeTraceable);
    EXPECT_FALSE(held->frequencyTraceable);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "ptp4l at " + socketPath() + ": clockClass 248");
}

TEST_F(Ptp4lRelease, WithoutAPtp4lThereIsNothingToRelease) {
    // Nothing has been bound at this path in the fresh directory. That counts as success and is
    // logged as a notice, unlike the silent peer below.
    EXPECT_EQ(releasePtp4l({socketPath()}, log), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Notice);
    EXPECT_NE(log.lines()[0].text.find("no ptp4l at"), std::string::npos) << log.lines()[0].text;
}

TEST_F(Ptp4lRelease, APeerThatNeverAnswersIsAFailure) {
    const int silent = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte less than the array leaves the last zero from the initialiser as
    // terminator.
    std::strncpy(address.sun_path, socketPath().c_str(), sizeof address.sun_path - 1);
    // Binding makes the path a real socket that takes datagrams, but nothing here reads or answers
    // them. The release therefore finds a peer and can end only by running out of time.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);

    // The short limit of 200 ms keeps the wait for the missing answer brief.
    EXPECT_EQ(releasePtp4l({socketPath()}, log, 200ms), kHeadlessFailed);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find("clockClass 248 could not be set"), std::string::npos) << log.lines()[0].text;
    close(silent);
}

}  // namespace
}  // namespace syncwright
